// Offsets of shapes whose offsets are known in closed form: squares, discs,
// slots, plates with fillets, holes that close.
#include "export/outline_offset.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orvelle {
namespace {

constexpr double kPi = CV_PI;
constexpr double kClose = 1e-4;  // inches: what a drawing must meet
constexpr double kExact = 1e-9;  // what exact geometry gives

// Enclosed area of lines and arcs: the corner polygon plus each arc's
// segment (r^2 / 2 (theta - sin theta), signed with the sweep).
double exact_area(const OutlineShape& shape) {
    if (shape.circle) return kPi * shape.circle->radius * shape.circle->radius;
    double area = 0;
    const std::size_t n = shape.vertices.size();
    for (std::size_t i = 0; i < n; ++i) {
        const cv::Point2d a = shape.vertices[i].point, b = shape.vertices[(i + 1) % n].point;
        area += (a.x * b.y - b.x * a.y) / 2;
        if (shape.vertices[i].bulge != 0) {
            const ArcGeometry arc = arc_geometry(a, b, shape.vertices[i].bulge);
            area += arc.radius * arc.radius / 2 * (arc.sweep - std::sin(arc.sweep));
        }
    }
    return area;
}

double distance_to_shape(const cv::Point2d& p, const OutlineShape& shape) {
    if (shape.circle) return std::fabs(cv::norm(p - shape.circle->centre) - shape.circle->radius);
    double best = 1e300;
    const std::size_t n = shape.vertices.size();
    for (std::size_t i = 0; i < n; ++i) {
        best = std::min(
            best, distance_to_piece(p, shape.vertices[i].point, shape.vertices[(i + 1) % n].point,
                                    shape.vertices[i].bulge));
    }
    return best;
}

OutlineShape polygon(const std::vector<cv::Point2d>& points) {
    OutlineShape shape;
    for (const cv::Point2d& p : points) shape.vertices.push_back({p, 0.0});
    return shape;
}

OutlineShape rectangle(double x, double y, double w, double h) {
    return polygon({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}});
}

// A w x h plate with its four corners rounded to radius r, counter-clockwise.
OutlineShape filleted(double w, double h, double r) {
    const double b = std::tan(kPi / 8);  // a quarter turn
    OutlineShape shape;
    shape.vertices = {{{r, 0}, 0},     {{w - r, 0}, b}, {{w, r}, 0},     {{w, h - r}, b},
                      {{w - r, h}, 0}, {{r, h}, b},     {{0, h - r}, 0}, {{0, r}, b}};
    return shape;
}

// A slot: two straight sides of length l and two half circles of radius r,
// along X from (0, 0).
OutlineShape slot(double l, double r) {
    OutlineShape shape;
    shape.vertices = {{{0, -r}, 0}, {{l, -r}, 1.0}, {{l, r}, 0}, {{0, r}, 1.0}};
    return shape;
}

OutlineShape reversed_copy(const OutlineShape& shape) {
    OutlineShape out;
    const std::size_t n = shape.vertices.size();
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = n - 1 - k;
        out.vertices.push_back({shape.vertices[i].point, -shape.vertices[(i + n - 1) % n].bulge});
    }
    return out;
}

TEST(OutlineOffset, SharpSquareGrowsToItsClosedFormWithSharpCorners) {
    // Either way round: a hole's outline runs clockwise.
    for (const bool clockwise : {false, true}) {
        const OutlineShape square = rectangle(0, 0, 1, 1);
        const auto grown =
            offset_shape(clockwise ? reversed_copy(square) : square, 0.01, OffsetCorners::sharp);
        ASSERT_TRUE(grown);
        ASSERT_EQ(grown->vertices.size(), 4u);
        const cv::Rect2d box = outline_bounds(*grown);
        EXPECT_NEAR(box.width, 1.02, kExact);
        EXPECT_NEAR(box.height, 1.02, kExact);
        EXPECT_NEAR(box.x, -0.01, kExact);
        EXPECT_NEAR(std::fabs(exact_area(*grown)), 1.02 * 1.02, kExact);
        for (const OutlineVertex& v : grown->vertices) {
            EXPECT_EQ(v.bulge, 0.0);
            // Every corner is a corner of the 1.02 square.
            EXPECT_NEAR(std::fabs(v.point.x - 0.5), 0.51, kExact);
            EXPECT_NEAR(std::fabs(v.point.y - 0.5), 0.51, kExact);
        }
        EXPECT_EQ(exact_area(*grown) < 0, clockwise);
    }
}

struct RoundCase {
    const char* name;
    OutlineShape shape;
    double offset;
    double area;  // closed form
    double width, height;
};

class RoundedOffset : public ::testing::TestWithParam<RoundCase> {};

// A rounded offset is the true offset: every point of it lies exactly the
// offset away from the shape, and its area and size are the closed forms.
TEST_P(RoundedOffset, EveryPointLiesTheOffsetAwayAndTheAreaIsTheClosedForm) {
    const RoundCase& c = GetParam();
    const auto result = offset_shape(c.shape, c.offset, OffsetCorners::round);
    ASSERT_TRUE(result);
    EXPECT_NEAR(exact_area(*result), c.area, kExact * 10);
    const cv::Rect2d box = outline_bounds(*result);
    EXPECT_NEAR(box.width, c.width, kExact);
    EXPECT_NEAR(box.height, c.height, kExact);
    for (const cv::Point2d& p : sample_outline(*result, 0.002))
        ASSERT_NEAR(distance_to_shape(p, c.shape), std::fabs(c.offset), 1e-9);
}

const double d = 0.01;
INSTANTIATE_TEST_SUITE_P(
    Shapes, RoundedOffset,
    ::testing::Values(
        // Sides pushed out, a quarter circle of radius d at each corner.
        RoundCase{"square", rectangle(0, 0, 1, 1), d, 1 + 4 * d + kPi* d* d, 1 + 2 * d, 1 + 2 * d},
        RoundCase{"square_shrunk", rectangle(0, 0, 1, 1), -0.1, 0.8 * 0.8, 0.8, 0.8},
        // Fillets of radius r become r + d (or r - d) about the same centres.
        RoundCase{"fillets", filleted(3, 2, 0.25), d,
                  (3 + 2 * d) * (2 + 2 * d) - (4 - kPi) * (0.25 + d) * (0.25 + d), 3 + 2 * d,
                  2 + 2 * d},
        RoundCase{"fillets_shrunk", filleted(3, 2, 0.25), -0.2, 2.6 * 1.6 - (4 - kPi) * 0.05 * 0.05,
                  2.6, 1.6},
        // Past the fillet radius the corners come out sharp.
        RoundCase{"fillets_shrunk_past", filleted(3, 2, 0.25), -0.3, 2.4 * 1.4, 2.4, 1.4},
        RoundCase{"slot", slot(2, 0.25), 0.05, 2 * 0.6 + kPi * 0.3 * 0.3, 2.6, 0.6},
        RoundCase{"slot_shrunk", slot(2, 0.25), -0.2, 2 * 0.1 + kPi * 0.05 * 0.05, 2.1, 0.1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OutlineOffset, PiecesThatMeetNearlyTangentStayJoined) {
    // Fitted pieces meet tangent only nearly: every fillet of this plate
    // turns a little more or less than the corner, so lines and arcs meet
    // at a kink of about a tenth of a degree.
    for (const double kink : {-0.002, 0.002}) {
        OutlineShape plate = filleted(3, 2, 0.25);
        for (OutlineVertex& v : plate.vertices) {
            if (v.bulge != 0) v.bulge = std::tan((CV_PI / 2 + kink) / 4);
        }
        for (const double offset : {0.01, -0.01, 0.1}) {
            for (const OffsetCorners corners : {OffsetCorners::sharp, OffsetCorners::round}) {
                SCOPED_TRACE(std::to_string(kink) + " " + std::to_string(offset));
                const auto result = offset_shape(plate, offset, corners);
                ASSERT_TRUE(result);
                const cv::Rect2d box = outline_bounds(*result), before = outline_bounds(plate);
                EXPECT_NEAR(box.width, before.width + 2 * offset, 1e-3);
                EXPECT_NEAR(box.height, before.height + 2 * offset, 1e-3);
            }
        }
    }
}

TEST(OutlineOffset, DiscsKeepTheirCentreAndChangeTheirRadius) {
    OutlineShape disc;
    disc.circle = OutlineCircle{{2, 3}, 0.5};
    const auto grown = offset_shape(disc, 0.01, OffsetCorners::sharp);
    ASSERT_TRUE(grown && grown->circle);
    EXPECT_EQ(grown->circle->centre, cv::Point2d(2, 3));
    EXPECT_NEAR(grown->circle->radius, 0.51, kExact);
    EXPECT_FALSE(offset_shape(disc, -0.5, OffsetCorners::round));
}

TEST(OutlineOffset, AnInnerCornerStaysSharpAndAnOuterOneIsMitredOrRounded) {
    // An L: 2 x 2 with the upper right 1 x 1 cut away; the inner corner at (1, 1).
    const OutlineShape ell = polygon({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}});
    const auto sharp = offset_shape(ell, 0.1, OffsetCorners::sharp);
    ASSERT_TRUE(sharp);
    ASSERT_EQ(sharp->vertices.size(), 6u);
    EXPECT_NEAR(exact_area(*sharp), 2.2 * 2.2 - 1.0 * 1.0, kExact);
    bool inner = false;
    for (const OutlineVertex& v : sharp->vertices)
        inner = inner || cv::norm(v.point - cv::Point2d(1.1, 1.1)) < kExact;
    EXPECT_TRUE(inner);

    const auto round = offset_shape(ell, 0.1, OffsetCorners::round);
    ASSERT_TRUE(round);
    // Five outer corners rounded (a quarter circle each), the inner one sharp.
    int arcs = 0;
    for (const OutlineVertex& v : round->vertices) arcs += v.bulge != 0;
    EXPECT_EQ(arcs, 5);
    const double area = 3 + 0.1 * (2 + 2 + 1 + 1 + 1 + 1) - 0.01 + 5 * kPi * 0.01 / 4;
    EXPECT_NEAR(exact_area(*round), area, kExact);
}

TEST(OutlineOffset, AVeryAcuteCornerIsRoundedBeyondTheMitreLimit) {
    // A 10 degree point: its mitre would reach 11.5 times the offset.
    const double half = 5 * kPi / 180;
    const OutlineShape spike = polygon({{0, 0}, {3, -3 * std::tan(half)}, {3, 3 * std::tan(half)}});
    const auto grown = offset_shape(spike, 0.01, OffsetCorners::sharp);
    ASSERT_TRUE(grown);
    const cv::Rect2d box = outline_bounds(*grown);
    // The point is rounded about the tip: it reaches 0.01 beyond it, no more.
    EXPECT_NEAR(box.x, -0.01, kExact);
    // The blunt corners are mitred.
    EXPECT_NEAR(box.x + box.width, 3.01, kExact);
}

TEST(OutlineOffset, HolesThatCloseAreReportedAndTheOthersShrink) {
    PartOutline part;
    part.number = 1;
    part.outline = rectangle(0, 0, 6, 4);
    part.holes = {reversed_copy(rectangle(1, 1, 1, 0.3)), reversed_copy(rectangle(3, 1, 2, 2))};
    OutlineShape small;
    small.circle = OutlineCircle{{5, 3.5}, 0.1};
    part.holes.push_back(small);

    const OffsetParts result = offset_parts({part}, {0.2, OffsetCorners::sharp});
    ASSERT_EQ(result.parts.size(), 1u);
    EXPECT_EQ(result.vanished_holes,
              (std::vector<std::string>{"part 1, hole 1", "part 1, hole 3"}));
    ASSERT_EQ(result.parts[0].holes.size(), 1u);
    const cv::Rect2d hole = outline_bounds(result.parts[0].holes[0]);
    EXPECT_NEAR(hole.width, 1.6, kExact);
    EXPECT_NEAR(hole.height, 1.6, kExact);
    const cv::Rect2d outline = outline_bounds(result.parts[0].outline);
    EXPECT_NEAR(outline.width, 6.4, kExact);

    // Taken away instead, every hole grows and none closes.
    const OffsetParts thinner = offset_parts({part}, {-0.05, OffsetCorners::sharp});
    EXPECT_TRUE(thinner.vanished_holes.empty());
    EXPECT_NEAR(outline_bounds(thinner.parts[0].holes[0]).height, 0.4, kExact);
    EXPECT_NEAR(outline_bounds(thinner.parts[0].outline).width, 5.9, kExact);
}

TEST(OutlineOffset, APartThatVanishesOrANeckThatClosesIsRefusedNotDrawnWrong) {
    PartOutline part;
    part.number = 2;
    part.outline = rectangle(0, 0, 1, 0.5);
    try {
        offset_parts({part}, {-0.3, OffsetCorners::sharp});
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "An offset of -0.3 in leaves nothing of part 2.");
    }
    // A dumbbell: two 1 x 1 squares joined by a 0.1 wide neck; taking 0.1
    // away cuts it in two, which one outline cannot be.
    part.outline = polygon({{0, 0},
                            {1, 0},
                            {1, 0.45},
                            {2, 0.45},
                            {2, 0},
                            {3, 0},
                            {3, 1},
                            {2, 1},
                            {2, 0.55},
                            {1, 0.55},
                            {1, 1},
                            {0, 1}});
    EXPECT_THROW(offset_parts({part}, {-0.1, OffsetCorners::round}), std::runtime_error);
    // A small offset keeps the neck.
    const OffsetParts kept = offset_parts({part}, {-0.02, OffsetCorners::sharp});
    EXPECT_NEAR(exact_area(kept.parts[0].outline), 2 * 0.96 * 0.96 + 1.04 * 0.06, kExact);
}

}  // namespace
}  // namespace orvelle
