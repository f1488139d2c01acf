// Corners the blur rounded off are put back; real roundings and curves stay.
#include "processing/subpixel_corners.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <opencv2/imgproc.hpp>

namespace orvelle::testing {
namespace {

// Share of a Gaussian of width `blur` about `p` that falls inside the wedge
// with its vertex at the origin, opening along +x by `interior` radians,
// summed on a fine grid.
double wedge_coverage(cv::Point2d p, double interior, double blur) {
    const double half = interior / 2;
    const cv::Point2d upper(-std::sin(half), std::cos(half));  // outward normals
    const cv::Point2d lower(-std::sin(half), -std::cos(half));
    double inside = 0, total = 0;
    const double step = blur / 40;
    for (double dx = -6 * blur; dx <= 6 * blur; dx += step) {
        for (double dy = -6 * blur; dy <= 6 * blur; dy += step) {
            const double w = std::exp(-(dx * dx + dy * dy) / (2 * blur * blur));
            const cv::Point2d q = p + cv::Point2d(dx, dy);
            total += w;
            if (q.dot(upper) <= 0 && q.dot(lower) <= 0) inside += w;
        }
    }
    return inside / total;
}

TEST(SubpixelCorners, TheBlurredCornerCutIsWhereTheWedgeIsHalfCovered) {
    for (const double degrees : {30.0, 60.0, 90.0, 135.0}) {
        SCOPED_TRACE(degrees);
        const double interior = degrees * CV_PI / 180;
        const double cut = blurred_corner_cut(interior, 1.5);
        EXPECT_NEAR(wedge_coverage({cut, 0}, interior, 1.5), 0.5, 0.003);
    }
    // A square corner: both sides' coverages multiply, so each is the root
    // of a half.
    EXPECT_NEAR(blurred_corner_cut(CV_PI / 2, 1.0), std::sqrt(2.0) * 0.5449, 0.001);
}

using Loop = std::vector<cv::Point2d>;

// Points about one pixel apart round the polygon.
Loop densified(const Loop& corners) {
    Loop out;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const cv::Point2d a = corners[i], b = corners[(i + 1) % corners.size()];
        const int steps = std::max(1, static_cast<int>(std::round(cv::norm(b - a))));
        for (int k = 0; k < steps; ++k) out.push_back(a + (b - a) * (double(k) / steps));
    }
    return out;
}

// The polygon with each corner replaced by an arc tangent to both sides, of
// the radius `radius_for` gives the corner's angle, as a blur or a fillet
// rounds it.
Loop rounded(const Loop& corners, const std::function<double(double)>& radius_for) {
    Loop cut;
    const std::size_t n = corners.size();
    for (std::size_t i = 0; i < n; ++i) {
        const cv::Point2d v = corners[i];
        const cv::Point2d a = corners[(i + n - 1) % n] - v, b = corners[(i + 1) % n] - v;
        const cv::Point2d ua = a / cv::norm(a), ub = b / cv::norm(b);
        const double angle = std::acos(ua.dot(ub));
        const double radius = radius_for(angle);
        const double tangent = radius / std::tan(angle / 2);
        const cv::Point2d centre =
            v + (ua + ub) / cv::norm(ua + ub) * (radius / std::sin(angle / 2));
        const cv::Point2d from = v + ua * tangent - centre, to = v + ub * tangent - centre;
        double start = std::atan2(from.y, from.x), end = std::atan2(to.y, to.x);
        double sweep = std::remainder(end - start, 2 * CV_PI);
        const int steps = std::max(2, static_cast<int>(std::ceil(std::fabs(sweep) * radius)));
        for (int k = 0; k <= steps; ++k) {
            const double t = start + sweep * k / steps;
            cut.push_back(centre + cv::Point2d(std::cos(t), std::sin(t)) * radius);
        }
    }
    return densified(cut);
}

double nearest(const Loop& loop, cv::Point2d p) {
    double best = 1e9;
    for (const cv::Point2d& q : loop) best = std::min(best, cv::norm(q - p));
    return best;
}

struct Shape {
    const char* name;
    Loop corners;
};

const Shape kShapes[] = {
    {"square", {{100, 100}, {200, 100}, {200, 200}, {100, 200}}},
    {"30 degree tip", {{100, 200}, {300, 200}, {100, 200 - 200 * std::tan(CV_PI / 6)}}},
    {"L with a concave corner",
     {{100, 100}, {150, 100}, {150, 160}, {220, 160}, {220, 210}, {100, 210}}},
    {"obtuse hexagon", {{100, 150}, {130, 100}, {200, 100}, {230, 150}, {200, 200}, {130, 200}}},
};

TEST(SubpixelCorners, CornersRoundedNoMoreThanTheBlurGetTheirVertexBack) {
    constexpr double kBlur = 1.5;
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        // Each corner rounded as deep as a blur of 1.5 pixels cuts it.
        const Loop blurred = rounded(shape.corners, [](double interior) {
            return blurred_corner_cut(interior, kBlur) / (1 / std::sin(interior / 2) - 1);
        });
        const Loop restored = restore_corners(blurred, kBlur);
        for (const cv::Point2d& vertex : shape.corners) {
            ASSERT_GT(nearest(blurred, vertex), 0.3);
            EXPECT_LT(nearest(restored, vertex), 0.02) << vertex;
        }
    }
}

TEST(SubpixelCorners, RoundingsDeeperThanTheBlurAndCirclesStayAsTheyAre) {
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        const Loop filleted = rounded(shape.corners, [](double) { return 12.0; });
        EXPECT_EQ(restore_corners(filleted, 1.5), filleted);
    }
    Loop circle;
    for (int k = 0; k < 628; ++k)
        circle.push_back(cv::Point2d(300, 300) +
                         cv::Point2d(std::cos(k / 100.0), std::sin(k / 100.0)) * 100);
    EXPECT_EQ(restore_corners(circle, 1.5), circle);
    // A slot: straight sides meeting half circles along their tangents.
    Loop slot;
    for (int k = 0; k <= 100; ++k) slot.emplace_back(100 + k, 100);
    for (int k = 1; k < 79; ++k)
        slot.push_back(cv::Point2d(200, 125) +
                       cv::Point2d(std::sin(k / 25.0), -std::cos(k / 25.0)) * 25);
    for (int k = 0; k <= 100; ++k) slot.emplace_back(200 - k, 150);
    for (int k = 1; k < 79; ++k)
        slot.push_back(cv::Point2d(100, 125) +
                       cv::Point2d(-std::sin(k / 25.0), std::cos(k / 25.0)) * 25);
    EXPECT_EQ(restore_corners(slot, 1.5), slot);
}

// Share of a Gaussian of width `blur` about `p` that falls inside the convex
// polygon (counter-clockwise, y down), summed on a grid.
double polygon_coverage(cv::Point2d p, const Loop& convex, double blur) {
    double inside = 0, total = 0;
    const double step = blur / 8;
    for (double dx = -4 * blur; dx <= 4 * blur; dx += step) {
        for (double dy = -4 * blur; dy <= 4 * blur; dy += step) {
            const double w = std::exp(-(dx * dx + dy * dy) / (2 * blur * blur));
            const cv::Point2d q = p + cv::Point2d(dx, dy);
            total += w;
            bool in = true;
            for (std::size_t i = 0; i < convex.size() && in; ++i) {
                const cv::Point2d a = convex[i], b = convex[(i + 1) % convex.size()];
                in = (b - a).cross(q - a) >= 0;
            }
            if (in) inside += w;
        }
    }
    return inside / total;
}

// The half-covered level of the blurred convex polygon, found along rays
// from `centre` about a pixel apart along it (as a located edge gives its
// points), with a little noise across the edge.
Loop blurred_outline(const Loop& convex, cv::Point2d centre, double blur, unsigned seed) {
    cv::RNG noise(seed);
    Loop out;
    for (double a = 0; a < 2 * CV_PI;) {
        const cv::Point2d ray(std::cos(a), std::sin(a));
        double low = 0, high = 100;
        for (int step = 0; step < 20; ++step) {
            const double middle = (low + high) / 2;
            (polygon_coverage(centre + ray * middle, convex, blur) > 0.5 ? low : high) = middle;
        }
        const double r = (low + high) / 2;
        out.push_back(centre + ray * (r + noise.gaussian(0.02)));
        a += 1.0 / r;
    }
    return out;
}

TEST(SubpixelCorners, BothEndsOfAShortChamferGetTheirVertexBack) {
    // An 80 x 60 pixel plate whose corners are cut at 45 degrees by faces
    // shorter than a side, blurred as a lens does: each face's two corners
    // are 135 degree ones.
    struct Case {
        const char* name;
        double face;  // pixels along the face
        double blur;
    };
    const Case cases[] = {{"7 pixel face, sharp lens", 7.0, 0.8},
                          {"9 pixel face, softer lens", 9.0, 1.2},
                          {"12 pixel face", 12.0, 1.0},
                          {"18 pixel face", 18.0, 0.9},
                          {"16 pixel face, softer lens", 16.0, 1.2},
                          {"18 pixel face, softer lens", 18.0, 1.2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double leg = c.face / std::sqrt(2.0);
        const Loop plate = {{100 + leg, 100}, {180 - leg, 100}, {180, 100 + leg}, {180, 160 - leg},
                            {180 - leg, 160}, {100 + leg, 160}, {100, 160 - leg}, {100, 100 + leg}};
        const Loop blurred = blurred_outline(plate, {140, 130}, c.blur, 5);
        const Loop restored = restore_corners(blurred, c.blur);
        double before = 0, after = 0;
        for (const cv::Point2d& vertex : plate) {
            before = std::max(before, nearest(blurred, vertex));
            after = std::max(after, nearest(restored, vertex));
        }
        EXPECT_GT(before, 0.25);
        EXPECT_LT(after, 0.15) << before;
    }
}

TEST(SubpixelCorners, EachCornerIsJudgedByTheBlurBesideIt) {
    // A square whose left half is in focus and whose right half is not: the
    // contour's median blur is the sharp one, but the right-hand corners
    // are rounded as deep as the wide blur cuts them. Both get their
    // vertices back when each point carries its own blur width; a fillet as
    // deep as the wide blur's cut on the sharp side stays.
    constexpr double kSharp = 0.7, kSoft = 2.2;
    const Loop corners = {{100, 100}, {220, 100}, {220, 220}, {100, 220}};
    const auto cut_radius = [](double blur) {
        return blurred_corner_cut(CV_PI / 2, blur) / (std::sqrt(2.0) - 1);
    };
    Loop outline = rounded(corners, [](double) { return 1.0; });
    // Round the corners each at the depth of its own side's blur.
    Loop soft_right;
    for (const cv::Point2d& p : rounded(corners, [&](double) { return cut_radius(kSoft); }))
        if (p.x > 160) soft_right.push_back(p);
    Loop sharp_left;
    for (const cv::Point2d& p : rounded(corners, [&](double) { return cut_radius(kSharp); }))
        if (p.x <= 160) sharp_left.push_back(p);
    // Left half first (top to bottom along x = 100 runs from the bottom up
    // in the loop's order), then the right: rebuild the loop in order by
    // angle about the centre.
    outline = sharp_left;
    outline.insert(outline.end(), soft_right.begin(), soft_right.end());
    std::sort(outline.begin(), outline.end(), [](const cv::Point2d& a, const cv::Point2d& b) {
        return std::atan2(a.y - 160, a.x - 160) < std::atan2(b.y - 160, b.x - 160);
    });
    std::vector<double> widths;
    for (const cv::Point2d& p : outline) widths.push_back(p.x > 160 ? kSoft : kSharp);
    const Loop one_width = restore_corners(outline, kSharp);
    const Loop own_widths = restore_corners(outline, widths);
    for (const cv::Point2d& vertex : corners) {
        SCOPED_TRACE(vertex);
        EXPECT_LT(nearest(own_widths, vertex), 0.05);
    }
    // With the sharp blur alone the soft corners look like fillets.
    EXPECT_GT(nearest(one_width, corners[1]), 0.5);
}

}  // namespace
}  // namespace orvelle::testing
