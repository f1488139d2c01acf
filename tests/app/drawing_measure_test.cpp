// The measuring tool on a drawing of known shapes: a plate with a rounded
// corner and four holes on a bolt circle.
#include "app/drawing_measure.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orvelle::testing {
namespace {

// A 6 x 4 inch plate whose top-right corner is an arc of radius 1 (centre
// (5, 3)), with four 0.25-inch holes on a 2-inch bolt circle round (3, 2),
// the first at 30 degrees.
PictureDrawing bolted_plate() {
    PictureDrawing drawing;
    drawing.scale = {100, 100};
    drawing.baseline = 4;
    PartOutline part;
    part.number = 1;
    const double bulge = std::tan(CV_PI / 8);  // a quarter turn, counter-clockwise
    part.outline.vertices = {{{0, 0}, 0}, {{6, 0}, 0}, {{6, 3}, bulge}, {{5, 4}, 0}, {{0, 4}, 0}};
    for (int i = 0; i < 4; ++i) {
        const double a = CV_PI / 6 + i * CV_PI / 2;
        OutlineShape hole;
        hole.circle = OutlineCircle{{3 + std::cos(a), 2 + std::sin(a)}, 0.125};
        part.holes.push_back(hole);
    }
    drawing.parts.push_back(part);
    return drawing;
}

cv::Point2d hole_centre(int i) {
    const double a = CV_PI / 6 + i * CV_PI / 2;
    return {3 + std::cos(a), 2 + std::sin(a)};
}

TEST(DrawingMeasure, TheFeatureUnderThePointerIsItsCircleOrArc) {
    const PictureDrawing drawing = bolted_plate();
    const struct {
        const char* name;
        cv::Point2d at;
        std::optional<std::string> found;
    } cases[] = {
        {"inside a hole", hole_centre(0) + cv::Point2d(0.05, 0.02),
         "Circle ⌀0.250 inches, centre (3.866, 2.500)"},
        {"just outside a hole's line", hole_centre(2) + cv::Point2d(0.14, 0),
         "Circle ⌀0.250 inches, centre (2.134, 1.500)"},
        {"on the rounded corner", cv::Point2d(5, 3) + cv::Point2d(std::cos(0.7), std::sin(0.7)),
         "Arc R1.000 inches, centre (5.000, 3.000)"},
        {"on the arc's circle beyond its sweep", cv::Point2d(4, 3), std::nullopt},
        {"on a straight side", cv::Point2d(2, 0.01), std::nullopt},
        {"on the plate between holes", cv::Point2d(3, 2), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<RoundFeature> feature = round_feature_near(drawing, c.at, 0.03);
        ASSERT_EQ(feature.has_value(), c.found.has_value());
        if (feature) {
            EXPECT_EQ(round_feature_text(*feature, LengthUnit::inches), *c.found);
        }
    }
}

TEST(DrawingMeasure, PicksGiveDistanceAngleAndBoltCircle) {
    const PictureDrawing drawing = bolted_plate();
    DrawingMeasure measure;
    const double reach = 0.03;
    EXPECT_EQ(measure.pick(drawing, {0.5, 0.5}, reach, LengthUnit::inches),
              "Point (0.500, 0.500). Click another point for the distance.");
    EXPECT_EQ(measure.pick(drawing, {3.5, 4.5}, reach, LengthUnit::inches),
              "Distance 5.000 inches (X 3.000, Y 4.000). A third point gives the angle.");
    EXPECT_EQ(measure.pick(drawing, {3.5, 0.5}, reach, LengthUnit::inches),
              "Angle at the second point 36.87°");

    // A fourth pick starts again; holes are picked at their centres, wherever
    // inside them the click lands.
    measure.pick(drawing, hole_centre(0) + cv::Point2d(0.06, -0.05), reach, LengthUnit::inches);
    ASSERT_EQ(measure.picks().size(), 1u);
    EXPECT_LT(cv::norm(measure.picks()[0].at - hole_centre(0)), 1e-12);
    const std::string across = measure.pick(drawing, hole_centre(2) + cv::Point2d(-0.1, 0), reach,
                                            LengthUnit::millimetres);
    EXPECT_EQ(across.substr(0, 18), "Distance 50.80 mm ");
    EXPECT_EQ(measure.pick(drawing, hole_centre(1), reach, LengthUnit::inches),
              "Bolt circle through 3 holes: ⌀2.000 inches, centre (3.000, 2.000) (holes off it "
              "by up to 0.000). Angle at the second point 45.00°");
    // Holes go on adding to the bolt circle.
    EXPECT_EQ(measure.pick(drawing, hole_centre(3), reach, LengthUnit::inches).substr(0, 37),
              "Bolt circle through 4 holes: ⌀2.000");
    // A point that is no hole starts again.
    measure.pick(drawing, {0.2, 0.2}, reach, LengthUnit::inches);
    EXPECT_EQ(measure.picks().size(), 1u);
}

}  // namespace
}  // namespace orvelle::testing
