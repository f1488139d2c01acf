/*
 * Checks fit_circle on synthetic points laid along known arcs, so that the centre, radius and
 * largest deviation can be compared with the numbers the points were built from. The arc helper
 * makes the points, with optional noise along the radius only. The last test turns to inputs that
 * define no circle and expects an empty result.
 */
#include "processing/circle_fit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orvelle::testing {
namespace {

std::vector<cv::Point2d> arc(cv::Point2d centre, double radius, double from, double to, int n,
                             double noise = 0, unsigned seed = 3) {
    cv::RNG rng(seed);
    std::vector<cv::Point2d> points;
    for (int i = 0; i < n; ++i) {
        // The end angle is left out: over a full turn with n = 4 the angles are 0, 90, 180 and 270
        // degrees, so no point is doubled.
        const double a = from + (to - from) * i / n;
        const double r = radius + (noise > 0 ? rng.gaussian(noise) : 0.0);
        points.emplace_back(centre.x + r * std::cos(a), centre.y + r * std::sin(a));
    }
    return points;
}

TEST(CircleFitTest, FindsCentreAndRadius) {
    struct Case {
        const char* name;
        cv::Point2d centre;
        double radius;
        double noise;
        double tolerance;
    };
    // Far from the origin as on a full camera frame, and with noise, where
    // a plain algebraic fit loses precision or shrinks the circle.
    const Case cases[] = {
        {"exact", {10, -4}, 3, 0, 1e-9},
        {"far from the origin", {4500, 3400}, 12.5, 0, 1e-7},
        {"noisy", {200, 150}, 80, 0.3, 0.05},
    };
    for (const Case& c : cases) {
        const auto fit = fit_circle(arc(c.centre, c.radius, 0, 2 * CV_PI, 400, c.noise));
        ASSERT_TRUE(fit) << c.name;
        EXPECT_NEAR(fit->centre.x, c.centre.x, c.tolerance) << c.name;
        EXPECT_NEAR(fit->centre.y, c.centre.y, c.tolerance) << c.name;
        EXPECT_NEAR(fit->radius, c.radius, c.tolerance) << c.name;
        // With noise of sigma 0.3 single points stray far beyond 0.05, so the deviation is
        // compared only for exact points.
        if (c.noise == 0) {
            EXPECT_LT(fit->max_deviation, c.tolerance) << c.name;
        }
    }
}

TEST(CircleFitTest, HalfCircleOfNoisyPointsStillGivesItsCircle) {
    const auto fit = fit_circle(arc({0, 0}, 50, 0, CV_PI, 300, 0.2));
    ASSERT_TRUE(fit);
    EXPECT_NEAR(fit->radius, 50, 0.2);
    EXPECT_NEAR(fit->centre.y, 0, 0.2);
}

TEST(CircleFitTest, ReportsTheWorstPoint) {
    std::vector<cv::Point2d> points = arc({0, 0}, 10, 0, 2 * CV_PI, 360);
    // Index 90 of 360 lies at 90 degrees, so (0, 10) becomes (0, 10.5). A single point in 360
    // shifts a least-squares circle by only thousandths, which the 0.01 below allows for.
    points[90] *= 1.05;  // one point half a unit outside
    const auto fit = fit_circle(points);
    ASSERT_TRUE(fit);
    EXPECT_NEAR(fit->max_deviation, 0.5, 0.01);
}

TEST(CircleFitTest, NoCircleThroughTooFewOrCollinearPoints) {
    EXPECT_FALSE(fit_circle({}));
    EXPECT_FALSE(fit_circle({{0, 0}, {1, 1}}));
    EXPECT_FALSE(fit_circle({{0, 0}, {1, 1}, {2, 2}, {5, 5}}));
    EXPECT_FALSE(fit_circle({{3, 3}, {3, 3}, {3, 3}}));
}

}  // namespace
}  // namespace orvelle::testing
