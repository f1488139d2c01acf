#include "calibration/correction_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <opencv2/imgproc.hpp>
#include <sstream>

#include "calibration/grid_detection.h"
#include "calibration/spatial_calibration.h"
#include "fakes/temp_home.h"
#include "grid_photo.h"

namespace orvelle::testing {
namespace {

// Crossings of a straight grid, as integer points.
std::vector<cv::Point2f> lattice(cv::Point origin, int spacing, int columns, int rows) {
    std::vector<cv::Point2f> points;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c)
            points.emplace_back(origin.x + c * spacing, origin.y + r * spacing);
    }
    return points;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(CoarseStep, HalfTheSpacingButAtLeastTwenty) {
    const std::pair<double, int> cases[] = {{100, 50}, {30, 20},   {41, 20},
                                            {45, 22},  {45.9, 22}, {1000, 500}};
    for (const auto& [spacing, step] : cases) EXPECT_EQ(coarse_step(spacing), step) << spacing;
}

TEST(CorrectionMap, PrintsEveryStepAndKeepsTheOutsideUnmoved) {
    const cv::Mat image(300, 400, CV_8UC3);
    // A 4 x 4 patch of crossings in the middle, one of them 6 pixels off.
    std::vector<cv::Point2f> points = lattice({160, 100}, 40, 4, 4);
    points[5] += cv::Point2f(6, -4);
    CorrectionMaps maps;
    std::vector<std::string> printed;
    {
        StdoutCapture out;
        maps = create_correction_map(image, points, 0.5, 80);
        printed = lines_of(out.take());
    }
    const auto& [map_x, map_y] = maps;
    ASSERT_TRUE(map_x && map_y);

    const std::vector<std::string> expected = {
        "",
        "=== Creating Correction Map ===",
        "Image size: 400 × 300",
        "Detected points: 16",
        "Ideal spacing: 40.0 px",
        "Grid bounds: (160.0, 100.0) to (280.0, 220.0)",
        "Estimated grid: 4 × 4",
        "Matched 16 point pairs",
        "Building correction map with piecewise affine transformation...",
        "Building correction map using optimized approach...",
        "Computing corrections for 300 grid points...",
        "  Processing point 0/300...",
        "Interpolating to full resolution...",
        "Correction map complete!",
        std::string(40, '='),
    };
    EXPECT_EQ(printed, expected);

    EXPECT_EQ(map_x->size(), image.size());
    EXPECT_EQ(map_x->type(), CV_32F);
    // Far from the patch the tables follow the patch's straight grid, which
    // the one stray crossing does not bend: the identity.
    for (const cv::Point p :
         {cv::Point(0, 0), cv::Point(399, 299), cv::Point(20, 150), cv::Point(380, 40)}) {
        EXPECT_NEAR(map_x->at<float>(p), static_cast<float>(p.x), 1e-3) << p;
        EXPECT_NEAR(map_y->at<float>(p), static_cast<float>(p.y), 1e-3) << p;
    }
    // At the perfect position of the moved crossing, the tables point to
    // where the photograph shows it.
    EXPECT_NEAR(map_x->at<float>(140, 200), 206.0f, 1e-3);
    EXPECT_NEAR(map_y->at<float>(140, 200), 136.0f, 1e-3);
    // And half way to the next perfect crossing, half the displacement.
    EXPECT_NEAR(map_x->at<float>(140, 220), 223.0f, 1e-3);
    EXPECT_NEAR(map_y->at<float>(140, 220), 138.0f, 1e-3);
}

// Crossings photographed through a smooth distortion `seen` (a leaning
// camera and a barrel lens) over most of an 800 x 600 picture; the picture's
// margins hold no crossing.
struct DistortedLattice {
    cv::Size size{800, 600};
    cv::Point2d origin{30, 25};
    double spacing = 40;
    ToSheet seen = leaning(size, barrel(size, 3.0), 6.0);
    std::vector<cv::Point2f> points;
    cv::Point2d top_left{std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};

    DistortedLattice() {
        for (int r = 0; r < 14; ++r) {
            for (int c = 0; c < 19; ++c) {
                const cv::Point2d p = seen(origin + cv::Point2d(c, r) * spacing);
                points.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
                top_left = {std::min(top_left.x, double(points.back().x)),
                            std::min(top_left.y, double(points.back().y))};
            }
        }
    }
    // Where the tables should look for output pixel p: the perfect grid is
    // laid at the crossings' top-left, the photographed one at `origin`.
    cv::Point2d source(const cv::Point2d& p) const { return seen(p - top_left + origin); }
};

TEST(CorrectionMap, MarginsFollowTheGridWithoutASeamAtTheLastCrossings) {
    const DistortedLattice grid;
    CorrectionMaps maps;
    {
        StdoutCapture quiet;
        maps = create_correction_map(cv::Mat(grid.size, CV_8UC3), grid.points, 1.0, grid.spacing);
    }
    ASSERT_TRUE(maps.first && maps.second);
    const cv::Mat& map_x = *maps.first;
    const cv::Mat& map_y = *maps.second;
    // The crossings' hull, in the corrected picture.
    cv::Rect2d hull(grid.top_left, cv::Size2d(18 * grid.spacing, 13 * grid.spacing));
    ASSERT_GT(hull.x, 10);
    ASSERT_LT(hull.br().x, grid.size.width - 10);

    double worst_inside = 0, worst_outside = 0, worst_step = 0;
    for (int y = 0; y < grid.size.height; ++y) {
        for (int x = 0; x < grid.size.width; ++x) {
            const cv::Point2d want = grid.source({double(x), double(y)});
            const double error =
                std::hypot(map_x.at<float>(y, x) - want.x, map_y.at<float>(y, x) - want.y);
            double& worst = hull.contains({double(x), double(y)}) ? worst_inside : worst_outside;
            worst = std::max(worst, error);
            if (x == 0) continue;
            // From one pixel to the next the tables move as the distortion
            // does, also where they cross the hull: no seam, no kink.
            const cv::Point2d want_before = grid.source({double(x - 1), double(y)});
            const double step = std::hypot(
                map_x.at<float>(y, x) - map_x.at<float>(y, x - 1) - (want - want_before).x,
                map_y.at<float>(y, x) - map_y.at<float>(y, x - 1) - (want - want_before).y);
            worst_step = std::max(worst_step, step);
        }
    }
    EXPECT_LT(worst_inside, 0.1);
    EXPECT_LT(worst_outside, 0.15);
    EXPECT_LT(worst_step, 0.01);
}

TEST(CorrectionMap, FailuresGiveNoTables) {
    const cv::Mat image(300, 400, CV_8UC3);
    struct Case {
        const char* what;
        std::vector<cv::Point2f> points;
        double spacing_inches;
        std::string error;
    };
    const Case cases[] = {
        {"three points",
         {{10, 10}, {50, 10}, {10, 50}},
         0.5,
         "ERROR: Need at least 4 points for correction"},
        // 100 / 40 = 2.5 and 60 / 40 = 1.5 both round to 2: a 3 x 3 grid.
        {"nothing near the perfect grid",
         {{0, 0}, {100, 0}, {17, 60}, {55, 23}},
         0.5,
         "ERROR: Only 1 matched points (need 4+)"},
        {"all on one line", lattice({50, 100}, 40, 6, 1), 0.5,
         "ERROR: Matched points lie on one line; cannot triangulate"},
        {"zero spacing", lattice({50, 50}, 40, 3, 3), 0.0,
         "ERROR: Grid spacing must be a positive number"},
        {"negative spacing", lattice({50, 50}, 40, 3, 3), -1.0,
         "ERROR: Grid spacing must be a positive number"},
        {"no number", lattice({50, 50}, 40, 3, 3), std::nan(""),
         "ERROR: Grid spacing must be a positive number"},
        {"absurdly small spacing", lattice({50, 50}, 40, 3, 3), 1e-9,
         "ERROR: Grid spacing of 0.0 px is far too small for the detected grid"},
    };
    for (const Case& c : cases) {
        CorrectionMaps maps;
        std::vector<std::string> printed;
        {
            StdoutCapture out;
            maps = create_correction_map(image, c.points, c.spacing_inches, 80);
            printed = lines_of(out.take());
        }
        EXPECT_FALSE(maps.first) << c.what;
        EXPECT_FALSE(maps.second) << c.what;
        ASSERT_FALSE(printed.empty());
        EXPECT_EQ(printed.back(), c.error) << c.what;
        if (c.points.size() == 4 && c.spacing_inches == 0.5) {
            EXPECT_NE(std::find(printed.begin(), printed.end(), "Estimated grid: 3 × 3"),
                      printed.end());
        }
    }
}

// Positions of the dark vertical lines of a picture, row by row: for each
// line expected near `near_x`, the darkest column within 15 pixels, at rows
// [top, bottom) every 10 pixels.
std::vector<std::vector<int>> vertical_line_positions(const cv::Mat& picture,
                                                      const std::vector<double>& near_x, int top,
                                                      int bottom) {
    cv::Mat grey;
    cv::cvtColor(picture, grey, cv::COLOR_BGR2GRAY);
    std::vector<std::vector<int>> lines;
    for (const double x0 : near_x) {
        std::vector<int> positions;
        for (int y = top; y < bottom; y += 10) {
            int best = static_cast<int>(x0);
            for (int x = static_cast<int>(x0) - 15; x <= static_cast<int>(x0) + 15; ++x) {
                if (grey.at<uchar>(y, x) < grey.at<uchar>(y, best)) best = x;
            }
            positions.push_back(best);
        }
        lines.push_back(positions);
    }
    return lines;
}

// The largest sideways wander of any of the lines.
int largest_wander(const std::vector<std::vector<int>>& lines) {
    int wander = 0;
    for (const auto& line : lines) {
        wander = std::max(wander, *std::max_element(line.begin(), line.end()) -
                                      *std::min_element(line.begin(), line.end()));
    }
    return wander;
}

TEST(CorrectionMap, StraightensAPhotographedGrid) {
    TempDir dir;
    const cv::Size size(1200, 900);
    const double pixels_per_inch = 60;  // a one-inch grid
    const cv::Point2d origin(45, 38);
    const ToSheet to_sheet = bulge(size, 16.0);
    const cv::Mat photo = grid_photo(size, pixels_per_inch, origin, to_sheet, 1);

    SpatialCalibration engine(dir.path());
    const auto points = engine.detect_grid_intersections(photo, pixels_per_inch);
    ASSERT_TRUE(points);
    CorrectionMaps maps;
    {
        StdoutCapture quiet;
        maps = engine.create_correction_map(photo, *points, 1.0, pixels_per_inch);
    }
    ASSERT_TRUE(maps.first && maps.second);
    const cv::Mat& map_x = *maps.first;
    const cv::Mat& map_y = *maps.second;

    // Where each corrected pixel looks on the sheet, minus the pixel itself:
    // a constant for a perfect correction, the distortion itself before.
    const auto spread = [&](bool corrected) {
        std::vector<cv::Point2d> offsets;
        cv::Point2d mean;
        for (int y = 120; y < size.height - 120; y += 10) {
            for (int x = 120; x < size.width - 120; x += 10) {
                const cv::Point2d seen =
                    corrected ? cv::Point2d(map_x.at<float>(y, x), map_y.at<float>(y, x))
                              : cv::Point2d(x, y);
                offsets.push_back(to_sheet(seen) - cv::Point2d(x, y));
                mean += offsets.back();
            }
        }
        mean /= static_cast<double>(offsets.size());
        double sum = 0;
        for (const cv::Point2d& o : offsets) sum += (o - mean).dot(o - mean);
        return std::make_pair(std::sqrt(sum / static_cast<double>(offsets.size())), mean);
    };
    const auto [before, unused] = spread(false);
    const auto [after, shift] = spread(true);
    EXPECT_GT(before, 3.5);
    // The crossing detector places each crossing within a pixel or two.
    EXPECT_LT(after, 0.45 * before) << "before " << before;

    // The corrected picture itself: the grid's vertical lines run straight.
    engine.map_x = map_x;
    engine.map_y = map_y;
    engine.is_calibrated_flag = true;
    const cv::Mat corrected = engine.apply_correction(photo);
    std::vector<double> photo_x, corrected_x;
    for (double x = origin.x + 3 * pixels_per_inch; x < size.width - 150; x += pixels_per_inch) {
        photo_x.push_back(x - to_sheet(cv::Point2d(x, size.height / 2.0)).x + x);
        corrected_x.push_back(x - shift.x);
    }
    const int wander_before =
        largest_wander(vertical_line_positions(photo, photo_x, 150, size.height - 150));
    const auto lines_after =
        vertical_line_positions(corrected, corrected_x, 150, size.height - 150);
    const int wander_after = largest_wander(lines_after);
    EXPECT_GE(wander_before, 8);
    EXPECT_LE(wander_after, 4) << "before " << wander_before;
    // And evenly spaced at the ideal spacing.
    for (std::size_t k = 1; k < lines_after.size(); ++k) {
        EXPECT_NEAR(lines_after[k][lines_after[k].size() / 2] -
                        lines_after[k - 1][lines_after[k].size() / 2],
                    pixels_per_inch, 3.0);
    }
}

}  // namespace
}  // namespace orvelle::testing

namespace orvelle::testing {
namespace {

// A timing, not a check: run with --gtest_also_run_disabled_tests.
TEST(CorrectionMap, DISABLED_TimesAFullSizeGridPhotograph) {
    const cv::Size size(4608, 3456);
    const double pixels_per_inch = 150;
    const cv::Mat photo = grid_photo(size, pixels_per_inch, {70, 60}, bulge(size, 30.0), 3);
    const auto start = std::chrono::steady_clock::now();
    const auto points = detect_grid_intersections(photo, pixels_per_inch);
    const auto detected = std::chrono::steady_clock::now();
    ASSERT_TRUE(points);
    CorrectionMaps maps;
    {
        StdoutCapture quiet;
        maps = create_correction_map(photo, *points, 1.0, pixels_per_inch);
    }
    const auto built = std::chrono::steady_clock::now();
    ASSERT_TRUE(maps.first);
    const auto ms = [](auto d) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    };
    std::printf("%zu crossings; detection %lld ms, map %lld ms\n", points->size(),
                static_cast<long long>(ms(detected - start)),
                static_cast<long long>(ms(built - detected)));
}

}  // namespace
}  // namespace orvelle::testing
