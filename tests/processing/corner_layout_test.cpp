// Placed corners that outline no rectangle are refused, in the pickers and on
// the command line alike.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <random>

#include "processing/reference_rectangle.h"

namespace orvelle {
namespace {

TEST(CornerLayout, OnlyAClockwiseConvexOutlineInsideThePictureIsTaken) {
    // A coordinate equal to the width or height still counts as inside: the case on_the_border
    // uses x = 800 and y = 600 and is taken.
    const cv::Size picture(800, 600);
    const struct {
        const char* name;
        Corners corners;
        const char* problem;  // empty: taken
    } cases[] = {
        {"upright", {{100, 100}, {700, 110}, {690, 500}, {110, 490}}, ""},
        {"turned_a_quarter", {{700, 110}, {690, 500}, {110, 490}, {100, 100}}, ""},
        {"on_the_border", {{0, 0}, {800, 0}, {800, 600}, {0, 600}}, ""},
        {"on_one_line", {{0, 0}, {100, 0}, {200, 0}, {300, 0}}, "do not outline"},
        {"reversed", {{100, 100}, {110, 490}, {690, 500}, {700, 110}}, "do not outline"},
        {"crossed", {{100, 100}, {690, 500}, {700, 110}, {110, 490}}, "do not outline"},
        {"dented", {{100, 100}, {700, 110}, {300, 300}, {110, 490}}, "do not outline"},
        {"outside", {{-5, 100}, {700, 110}, {690, 500}, {110, 490}}, "top-left corner"},
        {"far_away", {{1e9, 1e9}, {2e9, 1e9}, {2e9, 2e9}, {1e9, 2e9}}, "outside the picture"},
        {"not_a_number", {{NAN, 100}, {700, 110}, {690, 500}, {110, 490}}, "outside the picture"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string> problem = corner_layout_problem(c.corners, picture);
        if (std::string(c.problem).empty()) {
            EXPECT_FALSE(problem.has_value()) << *problem;
        } else {
            ASSERT_TRUE(problem.has_value());
            EXPECT_NE(problem->find(c.problem), std::string::npos) << *problem;
        }
    }
}

// Random quadrilaterals: taken exactly when every turn goes the same way
// round, which an independent test (no edge crosses another, and the
// signed area is positive with Y down) confirms.
TEST(CornerLayout, RandomQuadrilateralsAreTakenOnlyWhenSimpleConvexAndClockwise) {
    std::mt19937 random(25);
    // The range matches the 400 x 400 picture passed below, so no corner lies outside it and only
    // the shape can lead to a refusal.
    std::uniform_real_distribution<double> coordinate(0, 400);
    int taken = 0;
    for (int round = 0; round < 500; ++round) {
        Corners corners;
        for (int i = 0; i < 4; ++i) corners.emplace_back(coordinate(random), coordinate(random));
        double area = 0;
        // The shoelace sum, twice the signed area. With Y down it is positive for clockwise
        // corners: (0, 0), (1, 0), (1, 1), (0, 1) give 0 + 1 + 1 + 0 = 2.
        for (int i = 0; i < 4; ++i) area += corners[i].cross(corners[(i + 1) % 4]);
        // Solves p + t * r = s0 + u * s for edges a and b; they cross when both t and u lie
        // strictly between 0 and 1. Parallel edges have no single solution and count as not
        // crossing.
        const auto crosses = [&](int a, int b) {
            const cv::Point2d p = corners[a], r = corners[(a + 1) % 4] - p;
            const cv::Point2d s0 = corners[b], s = corners[(b + 1) % 4] - s0;
            const double d = r.cross(s);
            if (d == 0) return false;
            const double t = (s0 - p).cross(s) / d, u = (s0 - p).cross(r) / d;
            return t > 0 && t < 1 && u > 0 && u < 1;
        };
        // Neighbouring edges share a corner, so only the two pairs of opposite edges can cross.
        const bool simple = !crosses(0, 2) && !crosses(1, 3);
        const cv::Rect2d box =
            cv::boundingRect(std::vector<cv::Point2f>(corners.begin(), corners.end()));
        // OpenCV defines this answer only for outlines that do not cross themselves, and it
        // accepts either direction, so the simple and area conditions are needed beside it.
        const bool convex =
            cv::isContourConvex(std::vector<cv::Point2f>(corners.begin(), corners.end()));
        const bool expected = simple && convex && area > 0 && box.area() > 0;
        EXPECT_EQ(!corner_layout_problem(corners, {400, 400}).has_value(), expected) << round;
        taken += expected;
    }
    // Keeps the test from passing on refusals alone. About 25/36 of random point sets in a square
    // are convex, and one in six orders of those is simple and clockwise, so some 58 of 500 are
    // expected.
    EXPECT_GT(taken, 20);
}

}  // namespace
}  // namespace orvelle
