// Points of a line drawing moved onto the arcs of the fitted outline: only
// where they scatter about an arc, never where they bend away from it.
#include "export/arc_snap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace orvelle::testing {
namespace {

// A quarter turn of radius 1 about the origin from (1, 0) to (0, 1), and
// the two lines that meet it: out along y = 1 to (-2, 1), back to (1, -2)
// and up to the start. Counter-clockwise, so the arc's bulge is positive.
OutlineShape quarter_with_lines() {
    const double bulge = std::tan(CV_PI / 8);
    return {std::nullopt,
            {{{1, 0}, bulge}, {{0, 1}, 0}, {{-2, 1}, 0}, {{-2, -2}, 0}, {{1, -2}, 0}}};
}

// Points along the arc at `radius(angle)`, with noise, and points along
// the line from (0, 1) to (-2, 1).
std::vector<cv::Point2d> quarter_points(double (*radius)(double), double noise, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> scatter(0.0, noise);
    std::vector<cv::Point2d> points;
    for (int k = 1; k < 40; ++k) {
        const double a = CV_PI / 2 * k / 40;
        const double r = radius(a) + scatter(random);
        points.emplace_back(r * std::cos(a), r * std::sin(a));
    }
    for (int k = 1; k < 40; ++k) points.emplace_back(-2.0 * k / 40, 1 + scatter(random));
    return points;
}

double distance_from_origin(const cv::Point2d& p) { return std::hypot(p.x, p.y); }

TEST(ArcSnapTest, PointsThatScatterAboutAnArcGoOntoItAndOthersStay) {
    const struct {
        const char* name;
        double (*radius)(double);
        double noise;
        bool snapped;
    } cases[] = {
        {"noise about the arc", [](double) { return 1.0; }, 0.004, true},
        {"a tighter bend, off by three tolerances", [](double) { return 0.985; }, 0.0, false},
        {"a bump in the middle of the arc", [](double a) { return 1.0 + 0.02 * std::sin(2 * a); },
         0.0, false},
    };
    constexpr double kTolerance = 0.005;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<cv::Point2d> points = quarter_points(c.radius, c.noise, 3);
        const std::vector<cv::Point2d> out =
            snapped_to_arcs(points, quarter_with_lines(), kTolerance);
        ASSERT_EQ(out.size(), points.size());
        for (std::size_t i = 0; i < 39; ++i) {
            if (c.snapped)
                EXPECT_NEAR(distance_from_origin(out[i]), 1.0, 1e-12) << i;
            else
                EXPECT_EQ(out[i], points[i]) << i;
        }
        // The line's points are the line drawing's own.
        for (std::size_t i = 39; i < points.size(); ++i) EXPECT_EQ(out[i], points[i]) << i;
    }
}

TEST(ArcSnapTest, AHoleFittedAsOneCircleHasAllItsPointsOnIt) {
    std::mt19937 random(5);
    std::normal_distribution<double> scatter(0.0, 0.002);
    std::vector<cv::Point2d> points;
    for (int k = 0; k < 100; ++k) {
        const double a = 2 * CV_PI * k / 100, r = 0.5 + scatter(random);
        points.emplace_back(3 + r * std::cos(a), 4 + r * std::sin(a));
    }
    const OutlineShape circle{OutlineCircle{{3, 4}, 0.5}, {}};
    const std::vector<cv::Point2d> out = snapped_to_arcs(points, circle, 0.005);
    ASSERT_EQ(out.size(), points.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_NEAR(std::hypot(out[i].x - 3, out[i].y - 4), 0.5, 1e-12);
        // Moved along its own ray, not along the circle.
        EXPECT_NEAR(std::atan2(out[i].y - 4, out[i].x - 3),
                    std::atan2(points[i].y - 4, points[i].x - 3), 1e-12);
    }
}

}  // namespace
}  // namespace orvelle::testing
