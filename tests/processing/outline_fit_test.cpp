// Line and arc fitting of closed contours: the tolerance contract, the
// pieces each kind of shape becomes, and smooth joins.
#include "processing/outline_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>

namespace orvelle::testing {
namespace {

constexpr double kTolerance = 0.005;  // inches
constexpr double kSpacing = 0.01;     // one pixel at 100 px/inch

using Path = std::vector<cv::Point2d>;

// Points every `spacing` along a straight edge, start included, end left out.
void add_line(Path& path, cv::Point2d a, cv::Point2d b) {
    const int steps = std::max(1, static_cast<int>(std::ceil(cv::norm(b - a) / kSpacing)));
    for (int i = 0; i < steps; ++i) path.push_back(a + (b - a) * (double(i) / steps));
}

// Points along an arc from angle `from` to `to` (radians, either way).
void add_arc(Path& path, cv::Point2d centre, double radius, double from, double to) {
    const int steps =
        std::max(1, static_cast<int>(std::ceil(std::fabs(to - from) * radius / kSpacing)));
    for (int i = 0; i < steps; ++i) {
        const double a = from + (to - from) * i / steps;
        path.push_back(centre + cv::Point2d(std::cos(a), std::sin(a)) * radius);
    }
}

Path circle(double radius) {
    Path p;
    add_arc(p, {3, 2}, radius, 0, 2 * CV_PI);
    return p;
}

// A 3 x 1 inch slot: two straight sides and two half circles.
Path rounded_slot() {
    Path p;
    const double r = 0.5;
    add_line(p, {1, 1}, {4, 1});
    add_arc(p, {4, 1.5}, r, -CV_PI / 2, CV_PI / 2);
    add_line(p, {4, 2}, {1, 2});
    add_arc(p, {1, 1.5}, r, CV_PI / 2, 3 * CV_PI / 2);
    return p;
}

// A 6 x 4 inch plate with 0.375 inch fillets at its corners.
Path filleted_rectangle() {
    Path p;
    const double r = 0.375;
    const double x0 = 1, y0 = 1, x1 = 7, y1 = 5;
    add_line(p, {x0 + r, y0}, {x1 - r, y0});
    add_arc(p, {x1 - r, y0 + r}, r, -CV_PI / 2, 0);
    add_line(p, {x1, y0 + r}, {x1, y1 - r});
    add_arc(p, {x1 - r, y1 - r}, r, 0, CV_PI / 2);
    add_line(p, {x1 - r, y1}, {x0 + r, y1});
    add_arc(p, {x0 + r, y1 - r}, r, CV_PI / 2, CV_PI);
    add_line(p, {x0, y1 - r}, {x0, y0 + r});
    add_arc(p, {x0 + r, y0 + r}, r, CV_PI, 3 * CV_PI / 2);
    return p;
}

Path l_shape() {
    Path p;
    const cv::Point2d corners[] = {{1, 1}, {5, 1}, {5, 2}, {2, 2}, {2, 4}, {1, 4}};
    for (int i = 0; i < 6; ++i) add_line(p, corners[i], corners[(i + 1) % 6]);
    return p;
}

// A smooth closed curve with no straight run or constant radius.
Path freeform() {
    Path p;
    const int n = 1500;
    for (int i = 0; i < n; ++i) {
        const double t = 2 * CV_PI * i / n;
        const double r = 2 + 0.4 * std::sin(3 * t) + 0.2 * std::cos(5 * t);
        p.push_back(cv::Point2d(4, 4) + cv::Point2d(std::cos(t), std::sin(t)) * r);
    }
    return p;
}

// Edge-finder scatter: each point moved off the true edge by up to 0.002 in.
Path with_noise(Path path, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 0.0008);
    for (cv::Point2d& p : path) {
        p.x += std::clamp(noise(random), -0.002, 0.002);
        p.y += std::clamp(noise(random), -0.002, 0.002);
    }
    return path;
}

// Segments of a closed polyline filed by grid cell, so that the distance
// to it can be asked for many points; only distances up to one cell are
// exact, farther ones come back as at least one cell.
class SegmentGrid {
  public:
    SegmentGrid(const Path& closed, double cell) : closed_(closed), cell_(cell) {
        for (std::size_t i = 0; i < closed.size(); ++i) {
            const cv::Point2d a = closed[i], b = closed[(i + 1) % closed.size()];
            const int steps = 1 + static_cast<int>(cv::norm(b - a) / cell);
            for (int s = 0; s <= steps; ++s) {
                const cv::Point2d p = a + (b - a) * (double(s) / steps);
                auto& list = cells_[key(p)];
                if (list.empty() || list.back() != i) list.push_back(i);
            }
        }
    }
    double distance(const cv::Point2d& p) const {
        double best = cell_;
        const auto [cx, cy] = key(p);
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy) {
                const auto found = cells_.find({cx + dx, cy + dy});
                if (found == cells_.end()) continue;
                for (std::size_t i : found->second) {
                    const cv::Point2d a = closed_[i], b = closed_[(i + 1) % closed_.size()];
                    const cv::Point2d ab = b - a;
                    const double t =
                        std::clamp((p - a).dot(ab) / std::max(ab.dot(ab), 1e-300), 0.0, 1.0);
                    best = std::min(best, cv::norm(p - (a + ab * t)));
                }
            }
        }
        return best;
    }

  private:
    std::pair<long, long> key(const cv::Point2d& p) const {
        return {static_cast<long>(std::floor(p.x / cell_)),
                static_cast<long>(std::floor(p.y / cell_))};
    }
    const Path& closed_;
    double cell_;
    std::map<std::pair<long, long>, std::vector<std::size_t>> cells_;
};

// Worst distance from a source point to the fitted geometry, sampled every
// 1/40 of the tolerance, and from the geometry back to the source.
struct Deviation {
    double source_to_fit = 0;
    double fit_to_source = 0;
};
Deviation deviation(const Path& source, const OutlineShape& shape) {
    const Path samples = sample_outline(shape, kTolerance / 40);
    const SegmentGrid fitted(samples, 4 * kTolerance), traced(source, 4 * kTolerance);
    Deviation d;
    for (const cv::Point2d& p : source)
        d.source_to_fit = std::max(d.source_to_fit, fitted.distance(p));
    for (const cv::Point2d& p : samples)
        d.fit_to_source = std::max(d.fit_to_source, traced.distance(p));
    return d;
}

int count_arcs(const OutlineShape& shape) {
    int arcs = 0;
    for (const OutlineVertex& v : shape.vertices) arcs += v.bulge != 0;
    return arcs;
}

// Unit tangent at the start (t = 0) or end (t = 1) of piece i.
cv::Point2d tangent(const OutlineShape& shape, std::size_t i, bool at_end) {
    const std::size_t n = shape.vertices.size();
    const cv::Point2d a = shape.vertices[i].point, b = shape.vertices[(i + 1) % n].point;
    const double bulge = shape.vertices[i].bulge;
    cv::Point2d t = b - a;
    if (bulge != 0) {
        const ArcGeometry arc = arc_geometry(a, b, bulge);
        const double angle = arc.start_angle + (at_end ? arc.sweep : 0);
        const double turn = arc.sweep > 0 ? 1 : -1;
        t = cv::Point2d(-std::sin(angle), std::cos(angle)) * turn;
    }
    return t * (1.0 / cv::norm(t));
}

// Largest change of direction where a line meets an arc.
double worst_line_arc_kink_degrees(const OutlineShape& shape) {
    double worst = 0;
    const std::size_t n = shape.vertices.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t next = (i + 1) % n;
        if ((shape.vertices[i].bulge == 0) == (shape.vertices[next].bulge == 0)) continue;
        const cv::Point2d in = tangent(shape, i, true), out = tangent(shape, next, false);
        worst = std::max(worst, std::acos(std::clamp(in.dot(out), -1.0, 1.0)) * 180 / CV_PI);
    }
    return worst;
}

struct ShapeCase {
    std::string name;
    std::function<Path()> draw;
    bool circle;
    int lines;  // -1: any
    int arcs;   // -1: any
};

class FitShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(FitShapes, StaysWithinTheToleranceAndUsesFewPieces) {
    const ShapeCase& c = GetParam();
    for (const bool noisy : {false, true}) {
        SCOPED_TRACE(noisy ? "with noise" : "clean");
        const Path source = noisy ? with_noise(c.draw(), 7) : c.draw();
        const OutlineShape shape = fit_outline(source, kTolerance);
        const Deviation d = deviation(source, shape);
        EXPECT_LE(d.source_to_fit, kTolerance * 1.001);
        EXPECT_LE(d.fit_to_source, kTolerance * 1.05);
        EXPECT_EQ(shape.circle.has_value(), c.circle);
        if (c.circle) continue;
        const int arcs = count_arcs(shape);
        const int lines = static_cast<int>(shape.vertices.size()) - arcs;
        if (c.lines >= 0) {
            EXPECT_EQ(lines, c.lines);
        }
        if (c.arcs >= 0) {
            EXPECT_EQ(arcs, c.arcs);
        }
        // Far fewer pieces than points, whatever the shape.
        EXPECT_LT(shape.vertices.size() * 20, source.size());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Drawn, FitShapes,
    ::testing::Values(ShapeCase{"circle", [] { return circle(0.5); }, true, 0, 0},
                      ShapeCase{"large_circle", [] { return circle(5.0); }, true, 0, 0},
                      ShapeCase{"rounded_slot", rounded_slot, false, 2, 2},
                      ShapeCase{"filleted_rectangle", filleted_rectangle, false, 4, 4},
                      ShapeCase{"l_shape", l_shape, false, 6, 0},
                      ShapeCase{"freeform", freeform, false, -1, -1}),
    [](const auto& info) { return info.param.name; });

TEST(FitOutline, CircleKeepsItsSize) {
    const OutlineShape shape = fit_outline(with_noise(circle(0.5), 3), kTolerance);
    ASSERT_TRUE(shape.circle);
    EXPECT_NEAR(shape.circle->radius, 0.5, kTolerance / 2);
    EXPECT_NEAR(shape.circle->centre.x, 3, kTolerance / 2);
    EXPECT_NEAR(shape.circle->centre.y, 2, kTolerance / 2);
}

TEST(FitOutline, CornersOfAnLStayWhereTheyAre) {
    const OutlineShape shape = fit_outline(with_noise(l_shape(), 11), kTolerance);
    const cv::Point2d corners[] = {{1, 1}, {5, 1}, {5, 2}, {2, 2}, {2, 4}, {1, 4}};
    ASSERT_EQ(shape.vertices.size(), 6u);
    for (const cv::Point2d& corner : corners) {
        double nearest = 1e9;
        for (const OutlineVertex& v : shape.vertices)
            nearest = std::min(nearest, cv::norm(v.point - corner));
        EXPECT_LT(nearest, kTolerance) << corner;
    }
}

TEST(FitOutline, LinesMeetArcsSmoothlyWhereTheSourceIsSmooth) {
    for (const auto& draw : {rounded_slot, filleted_rectangle}) {
        const OutlineShape shape = fit_outline(with_noise(draw(), 5), kTolerance);
        EXPECT_LT(worst_line_arc_kink_degrees(shape), 3.0);
    }
}

TEST(FitOutline, FilletsKeepTheirRadius) {
    const OutlineShape shape = fit_outline(with_noise(filleted_rectangle(), 9), kTolerance);
    const std::size_t n = shape.vertices.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (shape.vertices[i].bulge == 0) continue;
        const ArcGeometry arc = arc_geometry(
            shape.vertices[i].point, shape.vertices[(i + 1) % n].point, shape.vertices[i].bulge);
        EXPECT_NEAR(arc.radius, 0.375, 0.02);
        EXPECT_NEAR(std::fabs(arc.sweep), CV_PI / 2, 0.1);
    }
}

// A boundary traced from pixels (a staircase) at 100 px/inch: the contract
// holds on it as well.
TEST(FitOutline, TracedPixelBoundaryStaysWithinTheTolerance) {
    cv::Mat mask = cv::Mat::zeros(500, 700, CV_8U);
    cv::ellipse(mask, {350, 250}, {250, 150}, 17, 0, 360, 255, cv::FILLED);
    cv::rectangle(mask, {150, 100}, {330, 260}, 0, cv::FILLED);
    std::vector<std::vector<cv::Point>> found;
    cv::findContours(mask, found, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    ASSERT_EQ(found.size(), 1u);
    Path source;
    for (const cv::Point& p : found[0]) source.push_back({p.x / 100.0, p.y / 100.0});
    const OutlineShape shape = fit_outline(source, kTolerance);
    EXPECT_LE(deviation(source, shape).source_to_fit, kTolerance * 1.001);
    // The staircase scatters about as far as the tolerance, so arcs stay
    // short, yet far fewer than the points.
    EXPECT_LT(shape.vertices.size() * 5, source.size());
}

// Sub-pixel edges of a large frame: thousands of scattered points per edge.
// Each straight side comes from all of them, so it lies far closer to the
// true edge than the scatter.
TEST(FitOutline, DenseScatteredEdgesLieOnTheTrueEdge) {
    Path dense;
    const cv::Point2d corners[] = {{1, 1}, {5, 1}, {5, 3}, {1, 3}};
    for (int side = 0; side < 4; ++side) {
        const cv::Point2d a = corners[side], b = corners[(side + 1) % 4];
        const int steps = static_cast<int>(cv::norm(b - a) / 0.001);
        for (int i = 0; i < steps; ++i) dense.push_back(a + (b - a) * (double(i) / steps));
    }
    const OutlineShape shape = fit_outline(with_noise(dense, 13), kTolerance);
    ASSERT_EQ(shape.vertices.size(), 4u);
    EXPECT_EQ(count_arcs(shape), 0);
    for (std::size_t i = 0; i < 4; ++i) {
        const cv::Point2d middle =
            (shape.vertices[i].point + shape.vertices[(i + 1) % 4].point) * 0.5;
        const double off_edge = std::min({std::fabs(middle.x - 1), std::fabs(middle.x - 5),
                                          std::fabs(middle.y - 1), std::fabs(middle.y - 3)});
        EXPECT_LT(off_edge, 0.0001) << middle;
    }
}

// Where a blurred picture crosses the middle grey near a sharp corner of a
// part lying in x, y > 0 (Gaussian blur of `sigma`): the level line of
// Phi(x / sigma) * Phi(y / sigma) = 1/2, from the edge along x round to the
// edge along y. The rounding is no circle and meets the edges gradually.
Path blurred_corner(double sigma) {
    const auto phi = [](double u) { return 0.5 * std::erfc(-u / std::sqrt(2.0)); };
    const auto inverse_phi = [&](double p) {
        double low = -10, high = 10;
        for (int i = 0; i < 100; ++i) (phi((low + high) / 2) < p ? low : high) = (low + high) / 2;
        return (low + high) / 2;
    };
    Path half;
    const double middle = inverse_phi(std::sqrt(0.5));
    for (double u = 5; u > middle; u -= 0.25)
        half.push_back(cv::Point2d(u, inverse_phi(0.5 / phi(u))) * sigma);
    Path corner = half;
    corner.push_back(cv::Point2d(middle, middle) * sigma);
    for (auto p = half.rbegin(); p != half.rend(); ++p) corner.push_back({p->y, p->x});
    return corner;
}

// The sub-pixel contour of a part with straight sides, photographed with
// 0.9 px of blur at 100 px/inch: every corner, convex or not, is cut short
// along the blurred level line.
Path blurred_polygon(const std::vector<cv::Point2d>& corners) {
    const double sigma = 0.009, reach = 5 * sigma;
    const std::size_t n = corners.size();
    const auto unit = [](cv::Point2d v) { return v * (1.0 / cv::norm(v)); };
    Path outline;
    for (std::size_t k = 0; k < n; ++k) {
        const cv::Point2d corner = corners[k], next = corners[(k + 1) % n];
        const cv::Point2d in = unit(corner - corners[(k + n - 1) % n]), out = unit(next - corner);
        for (const cv::Point2d& p : blurred_corner(sigma))
            outline.push_back(corner - in * p.x + out * p.y);
        add_line(outline, corner + out * reach, next - out * reach);
    }
    return outline;
}

// Long sides beside rounded corners are placed by all of their points: the
// arc at a corner bends to meet a side rather than shifting it, and a side
// does not bend round the corner as a nearly straight arc. Measured as the
// mean offset of each side's middle from the true side, over many noise
// draws: a side that pieces near its ends put off by a tenth of a pixel
// shows up in the tail.
TEST(FitOutline, SidesBesideBlurredCornersKeepTheirPlace) {
    const std::vector<std::vector<cv::Point2d>> parts = {
        {{1, 1}, {5, 1}, {5, 3}, {1, 3}}, {{1, 1}, {11, 1}, {11, 3.5}, {4, 3.5}, {4, 7}, {1, 7}}};
    std::vector<double> offsets;
    for (unsigned seed = 1; seed <= 20; ++seed) {
        for (const auto& corners : parts) {
            const Path source = with_noise(blurred_polygon(corners), seed);
            const OutlineShape shape = fit_outline(source, kTolerance);
            ASSERT_LE(deviation(source, shape).source_to_fit, kTolerance * 1.001) << seed;
            const Path samples = sample_outline(shape, 0.01);
            for (std::size_t k = 0; k < corners.size(); ++k) {
                const cv::Point2d a = corners[k], b = corners[(k + 1) % corners.size()];
                const double side = cv::norm(b - a);
                const cv::Point2d along = (b - a) * (1.0 / side), normal(-along.y, along.x);
                double sum = 0;
                int count = 0;
                for (const cv::Point2d& p : samples) {
                    const double t = (p - a).dot(along), off = (p - a).dot(normal);
                    if (t < 0.3 || t > side - 0.3 || std::fabs(off) > 0.05) continue;
                    sum += off;
                    ++count;
                }
                ASSERT_GT(count, 50) << a << " to " << b;
                offsets.push_back(std::fabs(sum / count));
            }
        }
    }
    std::sort(offsets.begin(), offsets.end());
    EXPECT_LT(offsets[offsets.size() / 2], 0.00005);  // the scatter's own share
    EXPECT_LT(offsets[offsets.size() * 9 / 10], 0.00015);
}

TEST(FitOutline, ThinSliverAlongAnArcIsNoCircle) {
    Path sliver;
    add_arc(sliver, {0, 0}, 2.0, 0, 1.0);
    add_arc(sliver, {0, 0}, 2.002, 1.0, 0);
    const OutlineShape shape = fit_outline(sliver, kTolerance);
    EXPECT_FALSE(shape.circle);
    EXPECT_LE(deviation(sliver, shape).source_to_fit, kTolerance * 1.001);
}

TEST(FitOutline, ContoursAtScalesWhoseArithmeticOverflowsStillFinish) {
    // A scale of 1e-300 px/inch put parts 1e300 inches out, where squared
    // lengths overflow and no piece holds even its own two ends.
    const struct {
        const char* name;
        Path contour;
        double factor;
    } cases[] = {
        {"L by 1e300", l_shape(), 1e300},
        {"L by 1e303", l_shape(), 1e303},
        {"fillets by 1e300", filleted_rectangle(), 1e300},
        {"freeform by 1e305", freeform(), 1e305},
        {"slot by 1e200", rounded_slot(), 1e200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Path scaled = c.contour;
        for (cv::Point2d& p : scaled) p *= c.factor;
        const OutlineShape shape = fit_outline(scaled, kTolerance);
        ASSERT_FALSE(shape.circle);
        // A closed run of pieces whose corners are points of the contour,
        // in its order: nothing is made up where the arithmetic fails.
        ASSERT_GE(shape.vertices.size(), 3u);
        EXPECT_LE(shape.vertices.size(), scaled.size());
        auto at = scaled.begin();
        for (const OutlineVertex& v : shape.vertices) {
            at = std::find(at, scaled.end(), v.point);
            ASSERT_NE(at, scaled.end()) << v.point;
        }
    }
}

TEST(FitOutline, BoundsIncludeTheBulgeOfArcs) {
    const OutlineShape shape = fit_outline(rounded_slot(), kTolerance);
    const cv::Rect2d box = outline_bounds(shape);
    EXPECT_NEAR(box.x, 0.5, kTolerance);
    EXPECT_NEAR(box.y, 1.0, kTolerance);
    EXPECT_NEAR(box.width, 4.0, 2 * kTolerance);
    EXPECT_NEAR(box.height, 1.0, 2 * kTolerance);
}

}  // namespace
}  // namespace orvelle::testing
