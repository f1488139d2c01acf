#include "processing/measured_dimensions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "processing/board_photo.h"
#include "processing/part_extraction.h"

namespace orvelle::testing {
namespace {

// Passes on just the two scales. The placement's origin and tilt are dropped, so positions have to
// come from the contours themselves.
MeasurementScale scale_of(const Placement& placement) {
    return {placement.x_pixels_per_inch, placement.y_pixels_per_inch};
}

// A circle whose radius wobbles by `amplitude` inches, eight waves round.
InchPolygon wobbly_circle(cv::Point2d centre, double radius, double amplitude) {
    InchPolygon circle;
    // Half-degree steps keep the polygon's edges within about 0.00001 in of the curve at the
    // radius used below, far less than the gaps between the wobbles tested.
    for (int i = 0; i < 720; ++i) {
        const double a = 2 * CV_PI * i / 720;
        // Eight waves put a crest on both axes, at 0, 90, 180 and 270 degrees, so the bounding box
        // grows by `amplitude` on all four sides.
        const double r = radius + amplitude * std::cos(8 * a);
        circle.emplace_back(centre.x + r * std::cos(a), centre.y + r * std::sin(a));
    }
    return circle;
}

TEST(MeasuredDimensionsTest, PlateWithRoundHoleAndSlotGivesItsDrawnFigures) {
    const Placement placement{{150, 420}, 0, 100, 100};
    const MeasuredDimensions measured =
        measure_parts(DrawnPlate::in_pixels(placement), scale_of(placement));

    ASSERT_EQ(measured.parts.size(), 1u);
    const PartDimensions& part = measured.parts[0];
    EXPECT_EQ(part.outline.contour, 0u);
    EXPECT_NEAR(part.outline.width, 4.0, 1e-9);
    EXPECT_NEAR(part.outline.height, 2.0, 1e-9);
    EXPECT_NEAR(part.outline.area, 8.0, 1e-9);
    EXPECT_FALSE(part.outline.circle);
    EXPECT_NEAR(part.net_area, DrawnPlate::net_area(), 1e-3);

    ASSERT_EQ(part.holes.size(), 2u);
    // Reading order: the round hole stands left of the slot.
    const HoleDimensions& hole = part.holes[0];
    EXPECT_EQ(hole.figures.contour, 1u);
    ASSERT_TRUE(hole.figures.circle);
    EXPECT_NEAR(hole.figures.circle->diameter, 1.0, 1e-4);
    EXPECT_NEAR(hole.centre.x, 1.0, 1e-6);
    EXPECT_NEAR(hole.centre.y, 1.0, 1e-6);
    EXPECT_NEAR(hole.figures.circle->centre.x, 1.0, 1e-6);
    EXPECT_NEAR(hole.figures.circle->centre.y, 1.0, 1e-6);
    EXPECT_NEAR(hole.distance_from_corner, std::sqrt(2.0), 1e-6);
    EXPECT_NEAR(hole.figures.area, CV_PI / 4, 1e-4);

    const HoleDimensions& slot = part.holes[1];
    EXPECT_EQ(slot.figures.contour, 2u);
    EXPECT_FALSE(slot.figures.circle);
    // The slot's size is that of its closed outline: round ends fitted as
    // arcs within the outline tolerance, a few ten-thousandths at most.
    EXPECT_NEAR(slot.figures.width, 1.5, 5e-4);
    EXPECT_NEAR(slot.figures.height, 0.5, 5e-4);
    EXPECT_NEAR(slot.centre.x, 2.75, 5e-4);
    EXPECT_NEAR(slot.centre.y, 1.0, 5e-4);
    EXPECT_NEAR(slot.distance_from_corner, std::hypot(2.75, 1.0), 5e-4);
}

TEST(MeasuredDimensionsTest, HolePositionsCountUpFromTheOutlinesLowerLeftCorner) {
    // A hole near the top of the part: in the picture it is near the top
    // (small y), in the drawing far from the bottom edge.
    const Placement placement{{300, 700}, 0, 100, 100};
    const InchPolygon outline = inch_rectangle(0, 0, 3, 5);
    const InchPolygon hole = inch_circle({0.5, 4.25}, 0.5);
    const MeasuredDimensions measured = measure_parts(
        {placement.to_pixels(outline), placement.to_pixels(hole)}, scale_of(placement));
    ASSERT_EQ(measured.parts.size(), 1u);
    ASSERT_EQ(measured.parts[0].holes.size(), 1u);
    const HoleDimensions& figures = measured.parts[0].holes[0];
    EXPECT_NEAR(figures.centre.x, 0.5, 1e-6);
    // Counted down from the top edge, this would be 5 - 4.25 = 0.75, so a missing flip of y shows
    // here.
    EXPECT_NEAR(figures.centre.y, 4.25, 1e-6);
    EXPECT_NEAR(figures.distance_from_corner, std::hypot(0.5, 4.25), 1e-6);
}

TEST(MeasuredDimensionsTest, EachAxisUsesItsOwnScale) {
    // 100 px/in across and 125 px/in down: the round hole is an ellipse in
    // the picture and round again in inches.
    const Placement placement{{100, 500}, 0, 100, 125};
    const MeasuredDimensions measured =
        measure_parts(DrawnPlate::in_pixels(placement), scale_of(placement));
    ASSERT_EQ(measured.parts.size(), 1u);
    EXPECT_NEAR(measured.parts[0].outline.width, 4.0, 1e-9);
    EXPECT_NEAR(measured.parts[0].outline.height, 2.0, 1e-9);
    EXPECT_NEAR(measured.parts[0].outline.area, 8.0, 1e-9);
    ASSERT_TRUE(measured.parts[0].holes[0].figures.circle);
    EXPECT_NEAR(measured.parts[0].holes[0].figures.circle->diameter, 1.0, 1e-4);
    EXPECT_NEAR(measured.parts[0].holes[0].centre.y, 1.0, 1e-6);

    // Read with one scale for both axes the same hole is an ellipse.
    const MeasuredDimensions one_scale =
        measure_parts(DrawnPlate::in_pixels(placement), {100, 100});
    EXPECT_FALSE(one_scale.parts[0].holes[0].figures.circle);
    // The 2 in height covers 2 * 125 = 250 pixels, which read at 100 px/in gives 2.5 in.
    EXPECT_NEAR(one_scale.parts[0].outline.height, 2.5, 1e-9);
}

TEST(MeasuredDimensionsTest, RoundMeansEveryPointWithinHalfAPixelOrTwoThousandths) {
    struct Case {
        double x_ppi;
        double y_ppi;
        double amplitude;  // inches
        bool round;
    };
    // Half a pixel is 0.005 in at 100 px/in, 0.00125 in at 400 px/in (the
    // 0.002 in floor then holds); with two scales the coarser pixel counts.
    const Case cases[] = {
        {100, 100, 0.0000, true},  {100, 100, 0.0045, true},  {100, 100, 0.0055, false},
        {400, 400, 0.0019, true},  {400, 400, 0.0021, false}, {100, 400, 0.0045, true},
        {400, 100, 0.0055, false}, {100, 100, 0.0300, false},
    };
    for (const Case& c : cases) {
        const Placement placement{{600, 600}, 0, c.x_ppi, c.y_ppi};
        const InchPolygon disc = wobbly_circle({0.75, 0.75}, 0.75, c.amplitude);
        const MeasuredDimensions measured =
            measure_parts({placement.to_pixels(disc)}, scale_of(placement));
        ASSERT_EQ(measured.parts.size(), 1u);
        const auto& circle = measured.parts[0].outline.circle;
        EXPECT_EQ(circle.has_value(), c.round)
            << c.x_ppi << " x " << c.y_ppi << " px/in, wobble " << c.amplitude;
        if (circle) {
            EXPECT_NEAR(circle->diameter, 1.5, 1e-3);
            // Measured from the box of the drawn circle, not of the wobble.
            EXPECT_NEAR(circle->centre.x, 0.75, 1e-3);
        }
    }
}

TEST(MeasuredDimensionsTest, SquaresSlotsAndSparsePolygonsAreNotRound) {
    // The corners of a square and of an octagon all lie on one circle; their
    // edges do not.
    const Placement placement{{100, 400}, 0, 100, 100};
    // Distances from the centre show how far each shape is from round. The square has corners at
    // 0.707 and edge middles at 0.5, the slot ends at 0.52 and sides at 0.50, the octagon corners
    // at 0.5 and edge middles at 0.462. Even the slot, the closest, misses its best circle by 0.01
    // in, twice the 0.005 in allowed at 100 px/in.
    const InchPolygon shapes[] = {inch_rectangle(0, 0, 1, 1), inch_slot({1, 1}, 1.04, 1.0),
                                  inch_circle({1, 1}, 1.0, 8)};
    for (const InchPolygon& shape : shapes) {
        const MeasuredDimensions measured =
            measure_parts({placement.to_pixels(shape)}, scale_of(placement));
        ASSERT_EQ(measured.parts.size(), 1u);
        EXPECT_FALSE(measured.parts[0].outline.circle) << measured.parts[0].outline.width;
    }
}

TEST(MeasuredDimensionsTest, NetAreaSubtractsOnlyTheDirectHoles) {
    // A washer with a plate in its opening: the plate is a part of its own
    // and its area is not taken from the washer a second time.
    const Placement placement{{100, 700}, 0, 100, 100};
    const InchPolygon washer = inch_circle({3, 3}, 6);
    const InchPolygon opening = inch_circle({3, 3}, 4);
    const InchPolygon plate = inch_rectangle(2, 2, 2, 2);
    const InchPolygon plate_hole = inch_circle({3, 3}, 0.5);
    const MeasuredDimensions measured =
        measure_parts({placement.to_pixels(plate_hole), placement.to_pixels(plate),
                       placement.to_pixels(washer), placement.to_pixels(opening)},
                      scale_of(placement));
    ASSERT_EQ(measured.parts.size(), 2u);
    EXPECT_EQ(measured.parts[0].outline.contour, 2u);
    EXPECT_NEAR(measured.parts[0].net_area, CV_PI * (9 - 4), 1e-2);
    ASSERT_TRUE(measured.parts[0].outline.circle);
    EXPECT_NEAR(measured.parts[0].outline.circle->diameter, 6.0, 1e-3);
    // From the fitted circle's box: the polygon's chords sit a hair inside.
    EXPECT_NEAR(measured.parts[0].outline.circle->centre.x, 3.0, 1e-4);
    EXPECT_NEAR(measured.parts[0].outline.circle->centre.y, 3.0, 1e-4);
    EXPECT_EQ(measured.parts[1].outline.contour, 1u);
    EXPECT_NEAR(measured.parts[1].net_area, 4 - CV_PI / 16, 1e-3);
    ASSERT_EQ(measured.parts[1].holes.size(), 1u);
    // The plate's hole is measured from the plate's own corner.
    EXPECT_NEAR(measured.parts[1].holes[0].centre.x, 1.0, 1e-6);
    EXPECT_NEAR(measured.parts[1].holes[0].centre.y, 1.0, 1e-6);
}

TEST(MeasuredDimensionsTest, UnusableScaleIsRefused) {
    // The contour is a valid square, so the scale is the one thing left to refuse.
    const auto square = Placement{{10, 200}, 0, 100, 100}.to_pixels(inch_rectangle(0, 0, 1, 1));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each pair has one good axis, so a check of a single axis would miss some. NaN compares false
    // with everything and infinity is greater than zero, so a plain "<= 0" test would let both
    // through.
    for (const MeasurementScale scale : {MeasurementScale{0, 100}, MeasurementScale{100, -1},
                                         MeasurementScale{nan, 100}, MeasurementScale{100, inf}}) {
        EXPECT_THROW(measure_parts({square}, scale), std::invalid_argument)
            << scale.x_pixels_per_inch << " " << scale.y_pixels_per_inch;
    }
}

TEST(MeasuredDimensionsTest, NoContoursGiveNoParts) {
    // An empty list is a valid input with an empty result, not an error.
    EXPECT_TRUE(measure_parts({}, {100, 100}).parts.empty());
}

TEST(ExportScaleTest, AppliesTheMultipliersAsTheExportDoes) {
    struct Case {
        double x;
        double y;
        double multiplier;
        double y_multiplier;
        double expected_x;
        double expected_y;
    };
    const Case cases[] = {
        {100, 100, 1.0, 1.0, 100, 100},
        {100, 100, 0.935, 1.0, 100 / 0.935, 100 / 0.935},
        {100, 100, 1.0, 1.02, 100, 100 / 1.02},
        {120, 90, 0.5, 2.0, 240, 90},
    };
    // A multiplier lengthens the drawing, so it divides the pixels per inch. The first one acts on
    // both axes, the second on y alone and after the first: 90 / 0.5 / 2.0 is 90 again, while x
    // becomes 120 / 0.5 = 240.
    for (const Case& c : cases) {
        ImageProcessor processor;
        processor.pixels_per_inch_x = c.x;
        processor.pixels_per_inch_y = c.y;
        const auto scale = export_scale(processor, c.multiplier, c.y_multiplier);
        ASSERT_TRUE(scale);
        EXPECT_DOUBLE_EQ(scale->x_pixels_per_inch, c.expected_x);
        EXPECT_DOUBLE_EQ(scale->y_pixels_per_inch, c.expected_y);
    }
    // 10.7 inches at the base scale come out 10.0045 inches long.
    ImageProcessor processor;
    // Relies on a new processor starting at 100 px/in: 1070 pixels * 0.935 / 100 = 10.0045.
    const auto scale = export_scale(processor, 0.935, 1.0);
    EXPECT_NEAR(1070 / scale->x_pixels_per_inch, 10.0045, 1e-9);
}

TEST(ExportScaleTest, NothingWithoutAScaleAndAnErrorForABadMultiplier) {
    // A scale that is missing or zero on one axis gives an empty result instead of an exception,
    // so callers must test it before use.
    ImageProcessor absent;
    absent.pixels_per_inch_x = std::nullopt;
    EXPECT_FALSE(export_scale(absent));
    ImageProcessor zero_y;
    zero_y.pixels_per_inch_y = 0.0;
    EXPECT_FALSE(export_scale(zero_y));

    // A new processor already has a usable scale, so the throw must come from the multiplier,
    // tried in each position in turn.
    const ImageProcessor processor;
    for (const double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_THROW(export_scale(processor, bad, 1.0), std::invalid_argument) << bad;
        EXPECT_THROW(export_scale(processor, 1.0, bad), std::invalid_argument) << bad;
    }
}

}  // namespace
}  // namespace orvelle::testing
