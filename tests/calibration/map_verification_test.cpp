/*
 * Checks how a correction map for a printed grid is judged, by measuring how far the grid's
 * crossings lie from a perfect grid before and after the map is applied. The first test feeds
 * computed points straight to the residual. The others render grid photographs with known
 * distortions; some run detection, map building and verification in turn through calibrate(),
 * others hand purpose-made tables to the verification alone. Both directions are covered: good
 * maps must be accepted, and maps that bend, lose or misread the grid must be refused. Residuals
 * are in pixels.
 */
#include "calibration/map_verification.h"

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "calibration/correction_map.h"
#include "calibration/grid_detection.h"
#include "fakes/temp_home.h"
#include "grid_photo.h"

namespace orvelle::testing {
namespace {

// Row by row, so the point in column c of row r has the index r * columns + c. The shaken grid
// below relies on this order.
std::vector<cv::Point2f> lattice(cv::Point2d origin, double spacing, int columns, int rows) {
    std::vector<cv::Point2f> points;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c)
            points.emplace_back(static_cast<float>(origin.x + c * spacing),
                                static_cast<float>(origin.y + r * spacing));
    }
    return points;
}

TEST(GridResidual, DistanceFromTheBestPlacedPerfectGrid) {
    // Placement does not count, also where it wraps at half a spacing.
    for (const cv::Point2d origin : {cv::Point2d(7.3, -2.1), cv::Point2d(29.9, 30.1)}) {
        // The second origin lies on both sides of half the spacing: with 60 px, 29.9 is 29.9 past
        // a line and 30.1 is 29.9 short of the next. Averaging plain remainders would go wrong
        // there.
        EXPECT_NEAR(grid_residual(lattice(origin, 60, 8, 6), 60), 0.0, 1e-4) << origin;
    }
    // Every other crossing 0.4 px right, the rest 0.4 px left: 0.4 px RMS.
    std::vector<cv::Point2f> shaken = lattice({10, 10}, 50, 6, 6);
    // Rows have six points, an even number, so odd indexes are the same columns in each row. The
    // shifts cancel on average, which leaves each point 0.4 px off the best placed grid.
    for (std::size_t i = 0; i < shaken.size(); ++i) shaken[i].x += (i % 2 ? 0.4f : -0.4f);
    EXPECT_NEAR(grid_residual(shaken, 50), 0.4, 1e-4);
    // A grid wider than the one measured against lies off it.
    EXPECT_GT(grid_residual(lattice({10, 10}, 52, 10, 10), 50), 3.0);
    // So does a perfect grid turned by half a degree: the map must make the
    // grid upright, not merely straight.
    std::vector<cv::Point2f> turned = lattice({0, 0}, 60, 20, 15);
    // Half a degree is small but adds up: over the 19 × 60 = 1140 px of a row the lines drift by
    // about 10 px.
    const double c = std::cos(0.5 * CV_PI / 180), s = std::sin(0.5 * CV_PI / 180);
    for (cv::Point2f& p : turned)
        p = cv::Point2f(static_cast<float>(c * p.x - s * p.y + 40),
                        static_cast<float>(s * p.x + c * p.y + 30));
    EXPECT_GT(grid_residual(turned, 60), 2.0);
    // No points give 0, just like a perfect grid, so a residual means something only together with
    // the number of crossings.
    EXPECT_EQ(grid_residual({}, 50), 0.0);
}

// What the steps left behind, to be read in this order: the maps are there only after a detection,
// and the check is filled only once there are maps.
struct Built {
    bool detected = false;
    CorrectionMaps maps;
    MapVerification check;
};

// The wizard's steps: detect, build, verify.
Built calibrate(const cv::Mat& photo, double spacing_inches, double pixels_per_inch) {
    StdoutCapture quiet;
    Built built;
    // Detection is told the spacing to expect in pixels: 1 inch at 60 px/in is 60.
    const auto points = detect_grid_intersections(photo, spacing_inches * pixels_per_inch);
    // Fewer than four crossings count as no grid, and the later steps are skipped.
    built.detected = points && points->size() >= 4;
    if (!built.detected) return built;
    built.maps = create_correction_map(photo, *points, spacing_inches, pixels_per_inch);
    // The two tables come as a pair, so testing the first answers for both.
    if (built.maps.first) {
        built.check = verify_correction_map(photo, *built.maps.first, *built.maps.second,
                                            spacing_inches, pixels_per_inch);
    }
    return built;
}

struct DistortedCase {
    const char* what;
    // The grids have a pitch of 1 inch, so this is also their pitch in pixels and is passed to the
    // renderer as such.
    double pixels_per_inch;
    ToSheet to_sheet;
};

TEST(MapVerification, NoisyDistortedGridsAreCorrectedToAFractionOfAPixel) {
    const cv::Size size(1200, 900);
    const DistortedCase cases[] = {
        {"bulging paper", 60, bulge(size, 16.0)},
        {"gentler bulge, finer pitch", 48, bulge(size, 8.0)},
    };
    for (const DistortedCase& c : cases) {
        const cv::Mat photo = realistic_grid_photo(size, c.pixels_per_inch, {45, 38}, c.to_sheet);
        const Built built = calibrate(photo, 1.0, c.pixels_per_inch);
        ASSERT_TRUE(built.detected && built.maps.first) << c.what;
        EXPECT_TRUE(built.check.accepted) << c.what;
        // Makes sure that the photograph really was distorted, so that the small residual below is
        // the map's doing.
        EXPECT_GT(built.check.residual_before, 1.0) << c.what;
        EXPECT_LT(built.check.residual_after, 0.3) << c.what;
        // A tenth of the crossings may be lost at the margins: of 200, at least 180 must be found
        // again.
        EXPECT_GE(built.check.crossings_after, built.check.crossings_before * 9 / 10) << c.what;
    }
}

// Seen through a camera that leans and is turned a little, with the small
// barrel a lens leaves after its own correction.
ToSheet leaning_camera(cv::Size size) {
    return leaning(size, tilted(size, barrel(size, 1.0), 0.5), 8.0);
}

TEST(MapVerification, LeaningAndBarrelGridsAreCorrectedToTheirEdges) {
    const cv::Size size(1200, 900);
    const DistortedCase cases[] = {
        {"leaning camera", 60, leaning_camera(size)},
        {"barrel lens", 60, barrel(size, 6.0)},
        {"barrel lens, finer pitch", 45, barrel(size, 5.0)},
    };
    for (const DistortedCase& c : cases) {
        const cv::Mat photo = realistic_grid_photo(size, c.pixels_per_inch, {37, 29}, c.to_sheet);
        const Built built = calibrate(photo, 1.0, c.pixels_per_inch);
        ASSERT_TRUE(built.detected && built.maps.first) << c.what;
        const MapVerification& check = built.check;
        EXPECT_TRUE(check.accepted)
            << c.what << ": " << check.residual_before << " -> " << check.residual_after;
        EXPECT_GT(check.residual_before, 1.0) << c.what;
        EXPECT_LT(check.residual_after, 0.3) << c.what;
        // The residual is a mean and can hide a single bad crossing: among 300, one that is 3 px
        // off adds only about 0.17 px. The worst one therefore has its own limit.
        EXPECT_LT(check.largest_after, 1.0) << c.what;
        // The margins count too: the corrected photo shows as many crossings.
        EXPECT_GE(check.crossings_after, check.crossings_before) << c.what;
    }
}

// With nothing to correct, the residual is at the level of the noise already, so acceptance cannot
// depend on a clear improvement. Three seeds make sure that this does not rest on one lucky
// picture.
TEST(MapVerification, AStraightCameraKeepsItsNearIdentityMap) {
    const cv::Size size(1000, 800);
    for (const unsigned seed : {1u, 2u, 3u}) {
        PhotoLook look;
        look.seed = seed;
        const cv::Mat photo = realistic_grid_photo(size, 50, {33, 41}, undistorted, 3, look);
        const Built built = calibrate(photo, 1.0, 50);
        ASSERT_TRUE(built.detected && built.maps.first) << seed;
        const MapVerification& check = built.check;
        EXPECT_LT(check.residual_before, 0.3) << seed;
        EXPECT_TRUE(check.accepted)
            << seed << ": " << check.residual_before << " -> " << check.residual_after;
        // The map moves nothing by more than the crossings' own noise.
        cv::Mat ramp_x(size, CV_32F), ramp_y(size, CV_32F);
        // The table that leaves the picture alone: each pixel is fetched from its own place.
        // Subtracted from the built map, it leaves the distance each pixel is moved.
        for (int y = 0; y < size.height; ++y) {
            for (int x = 0; x < size.width; ++x) {
                ramp_x.at<float>(y, x) = static_cast<float>(x);
                ramp_y.at<float>(y, x) = static_cast<float>(y);
            }
        }
        double moved_x = 0, moved_y = 0;
        cv::minMaxLoc(cv::abs(*built.maps.first - ramp_x), nullptr, &moved_x);
        cv::minMaxLoc(cv::abs(*built.maps.second - ramp_y), nullptr, &moved_y);
        EXPECT_LT(std::max(moved_x, moved_y), 0.6) << seed;
    }
}

TEST(MapVerification, ResidualThatRisesBeyondTheNoiseMarginIsRefused) {
    const cv::Size size(900, 700);
    const cv::Mat photo = realistic_grid_photo(size, 50, {40, 33}, undistorted);
    // Tables that move every crossing a little, each its own way, as a map
    // built from bad crossings would: still under the ceiling, but worse.
    struct Case {
        double amplitude;
        bool accepted;
    };
    // Amplitude 0 gives the table that changes nothing, which must be accepted; 0.35 shifts
    // crossings by up to 0.35 px along each axis.
    for (const Case c : {Case{0.0, true}, Case{0.35, false}}) {
        cv::Mat map_x(size, CV_32F), map_y(size, CV_32F);
        for (int y = 0; y < size.height; ++y) {
            for (int x = 0; x < size.width; ++x) {
                // The waves are about 144 px long across and 107 px down, against a pitch of 50
                // px, so neighbouring crossings are shifted by different amounts and no placement
                // of the grid can absorb it.
                const double wobble = c.amplitude * std::sin(x / 23.0) * std::cos(y / 17.0);
                map_x.at<float>(y, x) = static_cast<float>(x + wobble);
                map_y.at<float>(y, x) = static_cast<float>(y - wobble);
            }
        }
        const MapVerification check = verify_correction_map(photo, map_x, map_y, 1.0, 50);
        EXPECT_EQ(check.accepted, c.accepted)
            << c.amplitude << ": " << check.residual_before << " -> " << check.residual_after;
        // Both cases stay under the fixed ceiling, so the refusal has to come from comparing the
        // residual with the one before.
        EXPECT_LT(check.residual_after, kMaxCorrectedResidual) << c.amplitude;
    }
}

TEST(MapVerification, AMapThatAddsDistortionIsRefusedWithBothResiduals) {
    const cv::Size size(900, 700);
    const cv::Mat photo = realistic_grid_photo(size, 60, {40, 33}, barrel(size, 4.0));
    // Tables that bend the picture instead of straightening it.
    cv::Mat map_x(size, CV_32F), map_y(size, CV_32F);
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            // The sideways shift, up to 3 px, changes with the height and so bends the upright
            // lines; the other table bends the level ones by up to 2 px.
            map_x.at<float>(y, x) = static_cast<float>(x + 3.0 * std::sin(y / 40.0));
            map_y.at<float>(y, x) = static_cast<float>(y + 2.0 * std::cos(x / 55.0));
        }
    }
    const MapVerification check = verify_correction_map(photo, map_x, map_y, 1.0, 60);
    EXPECT_FALSE(check.accepted);
    EXPECT_GT(check.residual_after, check.residual_before);
    EXPECT_GT(check.residual_after, 1.0);
    // The grid was clearly found before the map was applied, so the refusal is about the
    // distortion and not about a missing grid.
    EXPECT_GT(check.crossings_before, 100u);
}

TEST(MapVerification, AMapThatLosesTheGridIsRefused) {
    const cv::Size size(900, 700);
    const cv::Mat photo = realistic_grid_photo(size, 60, {40, 33}, bulge(size, 10.0));
    // Everything taken from one corner: hardly any grid left to measure.
    cv::Mat map_x(size, CV_32F), map_y(size, CV_32F);
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            // Only the top left 150×150 px keep their picture; -10 lies outside the photograph. At
            // a pitch of 60 px that leaves a handful of crossings.
            map_x.at<float>(y, x) = static_cast<float>(x < 150 && y < 150 ? x : -10);
            map_y.at<float>(y, x) = static_cast<float>(x < 150 && y < 150 ? y : -10);
        }
    }
    const MapVerification check = verify_correction_map(photo, map_x, map_y, 1.0, 60);
    EXPECT_FALSE(check.accepted);
    // Fewer than half are left, written as a product so that no integer division rounds the limit.
    EXPECT_LT(check.crossings_after * 2, check.crossings_before);
}

TEST(MapVerification, NoGridOrAGridOfAnotherPitchIsRefused) {
    const cv::Size size(1000, 750);
    const double ppi = 60;
    struct Case {
        const char* what;
        double printed_pitch;  // pixels
    };
    // The steps expect 60 px. At 5000 at most one crossing fits the picture. At 30 there is a
    // crossing at each expected place and more between them, at 120 every other line is missing,
    // and at 40 the lines agree with the expected ones only every 120 px.
    const Case cases[] = {{"no grid", 5000},
                          {"twice the pitch", 120},
                          {"half the pitch", 30},
                          {"two thirds of the pitch", 40}};
    for (const Case& c : cases) {
        const cv::Mat photo = realistic_grid_photo(size, c.printed_pitch, {41, 36}, bulge(size, 9));
        const Built built = calibrate(photo, 1.0, ppi);
        // It does not matter which of the three steps turns the grid down, as long as one does.
        const bool refused = !built.detected || !built.maps.first || !built.check.accepted;
        EXPECT_TRUE(refused) << c.what << ": " << built.check.residual_before << " -> "
                             << built.check.residual_after;
    }
}

}  // namespace
}  // namespace orvelle::testing
