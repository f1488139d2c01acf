#include "calibration/grid_detection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <opencv2/imgproc.hpp>
#include <random>

#include "grid_photo.h"

namespace orvelle::testing {
namespace {

struct CrossingCase {
    const char* what;
    cv::Vec4i first, second;
    std::optional<cv::Point> expected;
};

TEST(LineCrossing, TableOfCases) {
    const CrossingCase cases[] = {
        {"parallel horizontals", {0, 10, 50, 10}, {0, 20, 50, 20}, std::nullopt},
        {"parallel slanted", {0, 0, 10, 5}, {3, 0, 23, 10}, std::nullopt},
        {"touching", {0, 10, 100, 10}, {40, 0, 40, 100}, cv::Point(40, 10)},
        {"apart: crossing of the extended lines",
         {0, 10, 10, 10},
         {50, 0, 50, 5},
         cv::Point(50, 10)},
        {"outside the picture", {0, -30, 10, -30}, {-70, 0, -70, 5}, cv::Point(-70, -30)},
        // y = x / 4 meets x = -3 at y = -0.75, which truncates to 0, not -1.
        {"truncated toward zero", {0, 0, 4, 1}, {-3, 0, -3, 10}, cv::Point(-3, 0)},
        // y = x / 3 meets x = 7 at y = 2.33.
        {"truncated positive", {0, 0, 3, 1}, {7, 0, 7, 10}, cv::Point(7, 2)},
    };
    for (const CrossingCase& c : cases) {
        EXPECT_EQ(line_crossing(c.first, c.second), c.expected) << c.what;
    }
}

TEST(NearDuplicates, ExamplesKeepTheFirstOfEachCluster) {
    using Points = std::vector<cv::Point>;
    EXPECT_EQ(remove_near_duplicates({{0, 0}, {4, 2}}, 5), Points({{0, 0}}));          // 4.47 apart
    EXPECT_EQ(remove_near_duplicates({{0, 0}, {3, 4}}, 5), Points({{0, 0}, {3, 4}}));  // exactly 5
    EXPECT_EQ(remove_near_duplicates({}, 5), Points());
    // Only kept points count: (4, 0) goes, so (8, 0) stays although it is
    // 4 from (4, 0).
    EXPECT_EQ(remove_near_duplicates({{0, 0}, {4, 0}, {8, 0}}, 5), Points({{0, 0}, {8, 0}}));
    // Order of arrival decides, across cell borders and negative values.
    EXPECT_EQ(remove_near_duplicates({{-1, -1}, {9, 9}, {1, 1}, {-6, 2}, {8, 12}}, 5),
              Points({{-1, -1}, {9, 9}, {-6, 2}}));
}

// The straightforward all-pairs rule, to compare the fast one against.
std::vector<cv::Point> all_pairs_rule(const std::vector<cv::Point>& points, double t) {
    std::vector<cv::Point> kept;
    for (const cv::Point& p : points) {
        bool keep = true;
        for (const cv::Point& q : kept) {
            if (std::hypot(double(p.x - q.x), double(p.y - q.y)) < t) keep = false;
        }
        if (keep) kept.push_back(p);
    }
    return kept;
}

TEST(NearDuplicates, SameResultAsComparingEveryPair) {
    std::mt19937 random(7);
    for (const double threshold : {5.0, 2.5, 0.5, 17.0}) {
        std::uniform_int_distribution<int> coordinate(-120, 120);
        std::vector<cv::Point> points;
        for (int i = 0; i < 3000; ++i) points.emplace_back(coordinate(random), coordinate(random));
        EXPECT_EQ(remove_near_duplicates(points, threshold), all_pairs_rule(points, threshold))
            << threshold;
    }
}

TEST(GridDetection, FindsEveryCrossingOfAStraightGrid) {
    const cv::Size size(900, 680);  // no line runs along a border
    const double spacing = 60;
    const cv::Point2d origin(35, 42);
    const cv::Mat photo = grid_photo(size, spacing, origin, undistorted);
    const auto points = detect_grid_intersections(photo, spacing);
    ASSERT_TRUE(points.has_value());
    // Each line has an edge on either side, and the first of the four edge
    // crossings stands for the cluster: within a line width of the centre.
    const double kNear = 4.5;

    int missing = 0, total = 0;
    for (double y = origin.y; y < size.height; y += spacing) {
        for (double x = origin.x; x < size.width; x += spacing) {
            ++total;
            bool found = false;
            for (const cv::Point2f& p : *points) found |= std::hypot(p.x - x, p.y - y) <= kNear;
            missing += !found;
        }
    }
    EXPECT_EQ(missing, 0) << "of " << total;
    // Nothing beyond the crossings themselves.
    for (const cv::Point2f& p : *points) {
        const double fx = std::remainder(p.x - origin.x, spacing),
                     fy = std::remainder(p.y - origin.y, spacing);
        EXPECT_LE(std::hypot(fx, fy), kNear) << p;
    }
    // No two survivors closer than the duplicate distance.
    for (std::size_t i = 0; i < points->size(); ++i) {
        for (std::size_t j = i + 1; j < points->size(); ++j) {
            ASSERT_GE(cv::norm((*points)[i] - (*points)[j]), 5.0);
        }
    }
}

TEST(GridDetection, GreyPictureGivesTheSameCrossings) {
    const cv::Mat photo = grid_photo({500, 400}, 50, {30, 30}, undistorted);
    cv::Mat grey;
    cv::cvtColor(photo, grey, cv::COLOR_BGR2GRAY);
    EXPECT_EQ(detect_grid_intersections(grey, 50), detect_grid_intersections(photo, 50));
}

TEST(GridDetection, BlankOrLinelessPicturesGiveNothing) {
    EXPECT_FALSE(detect_grid_intersections(cv::Mat(300, 400, CV_8UC3, cv::Scalar::all(255)), 50));
    // Only horizontal lines: segments but no crossing.
    cv::Mat stripes(300, 400, CV_8UC3, cv::Scalar::all(255));
    for (int y = 40; y < 300; y += 60) cv::line(stripes, {0, y}, {399, y}, cv::Scalar::all(0), 3);
    EXPECT_FALSE(detect_grid_intersections(stripes, 50));
}

TEST(GridDetection, RefusesASpacingThatIsNotAPositiveNumber) {
    const cv::Mat photo = grid_photo({300, 200}, 50, {20, 20}, undistorted);
    for (const double bad : {0.0, -60.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        EXPECT_THROW(detect_grid_intersections(photo, bad), std::invalid_argument) << bad;
    }
}

struct NoisyGridCase {
    const char* what;
    double spacing;
    int thickness;
    ToSheet to_sheet;
};

// Photographs as the camera gives them: sensor noise, blur, a lens residual,
// a slight tilt, lines thin and thick. Every crossing is found, to a fraction
// of a pixel, and nothing else is.
TEST(GridDetection, FindsEveryCrossingOfNoisyPhotographsToAFractionOfAPixel) {
    const cv::Size size(960, 720);
    const NoisyGridCase cases[] = {
        {"straight", 60, 3, undistorted},
        {"bulging paper", 60, 3, bulge(size, 14.0)},
        {"lens residual and tilt", 55, 3, tilted(size, barrel(size, 9.0), 1.5)},
        {"thick lines", 72, 7, tilted(size, bulge(size, 10.0), -1.0)},
        {"thin lines, fine pitch", 40, 2, barrel(size, 6.0)},
    };
    for (const NoisyGridCase& c : cases) {
        const cv::Point2d origin(37, 29);
        const cv::Mat photo =
            realistic_grid_photo(size, c.spacing, origin, c.to_sheet, c.thickness);
        const auto points = detect_grid_intersections(photo, c.spacing);
        ASSERT_TRUE(points.has_value()) << c.what;
        const std::vector<cv::Point2d> truth =
            photographed_crossings(size, c.spacing, origin, c.to_sheet, 0.5 * c.spacing);
        ASSERT_GT(truth.size(), 100u) << c.what;

        // Every crossing well inside the picture is found, close to where it is.
        double sum = 0;
        int missing = 0;
        for (const cv::Point2d& t : truth) {
            double best = 1e9;
            for (const cv::Point2f& p : *points)
                best = std::min(best, cv::norm(cv::Point2d(p) - t));
            if (best > 1.0) {
                ++missing;
            } else {
                sum += best * best;
            }
        }
        EXPECT_EQ(missing, 0) << c.what << " of " << truth.size();
        const double rms = std::sqrt(sum / static_cast<double>(truth.size() - missing));
        EXPECT_LT(rms, 0.2) << c.what;

        // Nothing but crossings, and each only once.
        const std::vector<cv::Point2d> all =
            photographed_crossings(size, c.spacing, origin, c.to_sheet, -c.spacing);
        for (const cv::Point2f& p : *points) {
            double best = 1e9;
            for (const cv::Point2d& t : all) best = std::min(best, cv::norm(cv::Point2d(p) - t));
            EXPECT_LT(best, 1.5) << c.what << " " << p;
        }
        for (std::size_t i = 0; i < points->size(); ++i) {
            for (std::size_t j = i + 1; j < points->size(); ++j) {
                ASSERT_GT(cv::norm((*points)[i] - (*points)[j]), 0.5 * c.spacing) << c.what;
            }
        }
    }
}

TEST(GridDetection, NoiseOrAGridOfAnotherPitchGivesNothing) {
    const cv::Size size(800, 600);
    PhotoLook look;
    look.noise_sigma = 4;
    // Paper with a few specks and no grid.
    cv::Mat specks = realistic_grid_photo(size, 5000, {-100, -100}, undistorted, 3, look);
    for (int k = 0; k < 12; ++k)
        cv::circle(specks, {60 + 61 * k, 50 + 41 * k}, 3, cv::Scalar::all(50), cv::FILLED);
    EXPECT_FALSE(detect_grid_intersections(specks, 60)) << "specks";
    // A grid twice or one and a half times as wide as entered.
    for (const double factor : {2.0, 1.5}) {
        const cv::Mat wide =
            realistic_grid_photo(size, 60 * factor, {31, 27}, bulge(size, 8.0), 3, look);
        const auto points = detect_grid_intersections(wide, 60);
        EXPECT_LT(points ? points->size() : 0u, 4u) << factor;
    }
}

}  // namespace
}  // namespace orvelle::testing
