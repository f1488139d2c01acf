// The corner picker's crop and coordinate rules, the reference-rectangle
// measurement and the number reader, figure by figure.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <opencv2/imgproc.hpp>

#include "processing/reference_rectangle.h"
#include "support/number_parse.h"
#include "support/zoom.h"

namespace orvelle {
namespace {

// Checks plain calculation functions against hand-worked figures, with no window or application
// involved. Zoom and pan go into crop_to_zoom, which gives a rectangle of picture pixels and a
// clamped pan for the next call; the two pan functions produce its input, and the view functions
// convert points between that crop and the canvas. The later tests turn four corners, listed
// clockwise from the top-left, into a scale or a perspective matrix, and read numbers from text.
// The tests share just the two rule sets below, so they can run in any order.
constexpr ZoomRules kRuleA{PanUnit::picture_pixels, EdgeRule::keep_size};
constexpr ZoomRules kRuleB{PanUnit::picture_pixels, EdgeRule::cut_at_edge};

TEST(PickerCrop, RulesAAndBAtTheLeftEdge) {
    // 1920 x 1080 at 1.3: new_w 1476, new_h 830. The pointed point x = 100
    // becomes the centre: pan_x = 960 - 100.
    const double pan_x = 960 - 100;
    // The crop's left edge is centre minus pan minus half the width: 960 - 860 - 738 = -638. Rule
    // A slides the window to 0 and keeps 1476 columns. Rule B cuts off the part left of the
    // picture, which leaves -638 + 1476 = 838. Vertically the pan is 0, so the top is 540 - 415 =
    // 125.
    const ZoomCrop a = crop_to_zoom(1920, 1080, 1.3, pan_x, 0, kRuleA);
    const ZoomCrop b = crop_to_zoom(1920, 1080, 1.3, pan_x, 0, kRuleB);
    EXPECT_EQ(a.rect.x, 0);
    EXPECT_EQ(a.rect.width, 1476);  // columns 0-1475
    EXPECT_EQ(b.rect.x, 0);
    EXPECT_EQ(b.rect.width, 838);  // columns 0-837
    EXPECT_EQ(a.rect.y, 125);
    EXPECT_EQ(a.rect.height, 830);
    // The pan is clamped for the next redraw only: (1920 - 1476) / 2.
    EXPECT_DOUBLE_EQ(a.pan_x, 222.0);
    EXPECT_DOUBLE_EQ(b.pan_x, 222.0);
    // The next redraw of either rule shows columns 0-1475.
    for (const ZoomRules rules : {kRuleA, kRuleB}) {
        // Feeding the clamped pan back in gives 960 - 222 - 738 = 0, exactly at the edge, so
        // nothing is left to slide or cut and the rules agree.
        const ZoomCrop next = crop_to_zoom(1920, 1080, 1.3, a.pan_x, a.pan_y, rules);
        EXPECT_EQ(next.rect, cv::Rect(0, 125, 1476, 830));
    }
}

TEST(PickerCrop, EdgesAndTheTenPixelMinimum) {
    // For "right A" the width is 1920 / 2 = 960 and the left edge 960 + 600 - 480 = 1080, so 840
    // columns remain before 1920. At zoom 16 the region is 120 x 67, since 67.5 is truncated, and
    // the pan limits are (1920 - 120) / 2 = 900 and (1080 - 67) / 2 = 506.5. Keeping the size
    // therefore matters at the left and top edges, not at the right and bottom ones.
    const struct {
        const char* name;
        ZoomRules rules;
        double zoom, pan_x, pan_y;
        cv::Rect rect;
        double clamped_x, clamped_y;
    } cases[] = {
        {"centred A", kRuleA, 2.0, 0, 0, {480, 270, 960, 540}, 0, 0},
        {"centred B", kRuleB, 2.0, 0, 0, {480, 270, 960, 540}, 0, 0},
        // Past the right and bottom edges both rules stop at the edge.
        {"right A", kRuleA, 2.0, -600, -400, {1080, 670, 840, 410}, -480, -270},
        {"right B", kRuleB, 2.0, -600, -400, {1080, 670, 840, 410}, -480, -270},
        // Far beyond the picture the region is still 10 x 10.
        {"far right A", kRuleA, 16.0, -5000, -5000, {1910, 1070, 10, 10}, -900, -506.5},
        {"far left A", kRuleA, 16.0, 5000, 5000, {0, 0, 120, 67}, 900, 506.5},
        {"far left B", kRuleB, 16.0, 5000, 5000, {0, 0, 10, 10}, 900, 506.5},
    };
    for (const auto& c : cases) {
        const ZoomCrop crop = crop_to_zoom(1920, 1080, c.zoom, c.pan_x, c.pan_y, c.rules);
        EXPECT_EQ(crop.rect, c.rect) << c.name;
        EXPECT_DOUBLE_EQ(crop.pan_x, c.clamped_x) << c.name;
        EXPECT_DOUBLE_EQ(crop.pan_y, c.clamped_y) << c.name;
    }
}

TEST(PickerCrop, PanCentresOnThePointedPoint) {
    // Pan is picture centre minus point: 960 - 100 = 860 and 540 - 40 = 500. A positive pan thus
    // moves the crop towards the left and top. At zoom 1.0 the whole picture is shown, so the pan
    // is zero whatever the point.
    EXPECT_EQ(pan_centred_on({100, 40}, 1920, 1080, 1.3), cv::Point2d(860, 500));
    EXPECT_EQ(pan_centred_on({100, 40}, 1920, 1080, 1.0), cv::Point2d(0, 0));
}

// The pan that keeps a point under the pointer, through the crop the picker
// makes of it: the point is shown where the pointer is (to the pixel the
// crop rounds to), and the crop needs no clamping. At an edge the window
// stops there instead.
TEST(PickerCrop, PanKeepsThePointUnderThePointer) {
    // In the first edge case the crop is int(1920 / 1.69) = 1136 columns wide and drawn 800 wide,
    // so the pointer at 400 lies 568 columns into it. Keeping column 120 there would need a left
    // edge of 120 - 568 = -448, so the crop stops at 0 and the point shifts away from the pointer.
    const struct {
        cv::Point2d point, pointer;
        double zoom;
        bool at_edge;
    } cases[] = {
        {{960, 540}, {400, 225}, 1.3, false}, {{1464, 288}, {610, 120}, 2.86, false},
        {{300, 900}, {120, 400}, 6.0, false}, {{1900, 1070}, {790, 440}, 16.0, false},
        {{120, 540}, {400, 225}, 1.69, true}, {{1900, 20}, {700, 300}, 1.3, true},
    };
    for (const auto& c : cases) {
        const cv::Point2d pan = pan_keeping_point(c.point, c.pointer, 1920, 1080, c.zoom, 800, 600);
        const ZoomCrop crop = crop_to_zoom(1920, 1080, c.zoom, pan.x, pan.y,
                                           {PanUnit::picture_pixels, EdgeRule::cut_at_edge});
        // Getting the same pan back shows that it already lay within the clamping limits.
        // Otherwise the next redraw would jump away from the position just computed.
        EXPECT_DOUBLE_EQ(crop.pan_x, pan.x) << c.point;
        EXPECT_DOUBLE_EQ(crop.pan_y, pan.y) << c.point;
        // Under cut_at_edge a crop reaching outside the picture would come back smaller, so the
        // full nominal size shows that it lies wholly inside.
        EXPECT_EQ(crop.rect.width, static_cast<int>(1920 / c.zoom)) << c.point;
        EXPECT_EQ(crop.rect.height, static_cast<int>(1080 / c.zoom)) << c.point;
        const double scale = fit_scale(crop.rect.width, crop.rect.height, 800, 600);
        const cv::Point2d shown = view_to_picture({crop.rect.tl(), scale}, c.pointer);
        if (c.at_edge) {
            EXPECT_TRUE(crop.rect.x == 0 || crop.rect.br().x == 1920 || crop.rect.y == 0 ||
                        crop.rect.br().y == 1080)
                << c.point;
        } else {
            // The crop's origin and size are whole pixels while the pan is fractional, so the
            // point may land slightly off the pointer; two picture pixels are allowed for that.
            EXPECT_LT(cv::norm(shown - c.point), 2.0) << c.point;
        }
    }
    EXPECT_EQ(pan_keeping_point({100, 40}, {30, 30}, 1920, 1080, 1.0, 800, 600), cv::Point2d(0, 0));
}

TEST(PickerZoom, ElevenStepsReachTheLimitAndReturn) {
    double zoom = 1.0;
    // Ten steps give 1.3^10 = 13.7858. The eleventh would give about 17.92 and is held at the
    // limit of 16.
    for (int step = 1; step <= 10; ++step) zoom = zoom_after_wheel(zoom, 120, 1.3, 16.0);
    EXPECT_NEAR(zoom, 13.7858, 1e-4);
    zoom = zoom_after_wheel(zoom, 120, 1.3, 16.0);
    EXPECT_EQ(zoom, 16.0);
    // The way down starts from 16, not from 17.92, so ten steps end at 16 / 13.7858 = 1.16 and the
    // eleventh, which would give 0.89, is held at 1.0. The delta of -1 counts as a full step just
    // as 120 does: its sign matters, not its size.
    for (int step = 1; step <= 10; ++step) zoom = zoom_after_wheel(zoom, -1, 1.3, 16.0);
    EXPECT_GT(zoom, 1.0);
    EXPECT_EQ(zoom_after_wheel(zoom, -1, 1.3, 16.0), 1.0);
}

TEST(PickerCoordinates, BothWaysAndHiddenPoints) {
    // The origin is in picture pixels and the scale is canvas pixels per picture pixel, so the
    // view point (40, 30) becomes 100 + 40 / 0.5 = 180 and 50 + 30 / 0.5 = 110.
    const CropView view{{100, 50}, 0.5};
    EXPECT_EQ(view_to_picture(view, {40, 30}), cv::Point2d(180, 110));
    // Beyond the picture: neither rounded nor clamped.
    EXPECT_EQ(view_to_picture({{0, 0}, 0.25}, {799, 599}), cv::Point2d(3196, 2396));

    // Visibility is judged against the nominal window of int(1920 / 2) x int(1080 / 2) = 960 x 540
    // from the crop origin, with both bounds included. So x = 1060 is visible and 1060.5 is not; y
    // = 590 is visible and 591 is not.
    const struct {
        cv::Point2d point;
        double zoom;
        bool visible;
    } cases[] = {
        {{100, 50}, 2.0, true},        // the crop origin
        {{99.5, 60}, 2.0, false},      // left of it
        {{100 + 960, 60}, 2.0, true},  // on the nominal right bound int(1920 / 2)
        {{100 + 960.5, 60}, 2.0, false}, {{200, 50 + 540}, 2.0, true},
        {{200, 50 + 541}, 2.0, false},   {{200, 49}, 2.0, false},
        {{-500, -500}, 1.0, true},  // at zoom 1.0 nothing is hidden
    };
    for (const auto& c : cases) {
        const auto at = picture_to_view(view, c.point, 1920, 1080, c.zoom);
        EXPECT_EQ(at.has_value(), c.visible) << c.point;
        // A hidden point has no view position at all. At zoom 1.0 a point outside the picture
        // still gets one, here (-300, -275), so callers can receive negative coordinates.
        if (at) {
            EXPECT_DOUBLE_EQ(at->x, (c.point.x - 100) * 0.5);
            EXPECT_DOUBLE_EQ(at->y, (c.point.y - 50) * 0.5);
        }
    }
}

TEST(RectangleMeasurement, TheWorkedExamples) {
    // Opposite edges are averaged before dividing by the inches. In the second case the top is
    // sqrt(1000² + 20²) = 1000.2 and the bottom 980.2, so the width is 990.2 and the scale 990.2 /
    // 10 = 99.02. Both sides measure 500.1, which gives 100.02 over 5 inches.
    const struct {
        Corners corners;
        double width_px, height_px, x, y;
    } cases[] = {
        {{{100, 100}, {1100, 100}, {1100, 600}, {100, 600}}, 1000.0, 500.0, 100.0, 100.0},
        {{{100, 100}, {1100, 120}, {1090, 620}, {110, 600}}, 990.2, 500.1, 99.02, 100.02},
    };
    for (const auto& c : cases) {
        const RectangleMeasurement m = measure_rectangle(c.corners, 10, 5);
        EXPECT_NEAR(m.avg_width_pixels, c.width_px, 0.05);
        EXPECT_NEAR(m.avg_height_pixels, c.height_px, 0.05);
        EXPECT_NEAR(m.pixels_per_inch_x, c.x, 0.005);
        EXPECT_NEAR(m.pixels_per_inch_y, c.y, 0.005);
        EXPECT_FALSE(scale_corner_problem(c.corners, 10, 5).has_value());
    }
}

TEST(RectangleMeasurement, DegenerateCornersAreNamed) {
    const Corners square{{100, 100}, {1100, 100}, {1100, 600}, {100, 600}};
    Corners same_place = square;
    // The distance is sqrt(0.4² + 0.2²) = 0.45 pixels, so corners need not be exactly equal to
    // count as one place.
    same_place[2] = {100.4, 100.2};  // on top of the top-left corner
    Corners zero_edge = square;
    zero_edge[1] = zero_edge[0];
    const auto a = scale_corner_problem(same_place, 10, 5);
    ASSERT_TRUE(a.has_value());
    EXPECT_NE(a->find("top-left and bottom-right corners are at the same place"),
              std::string::npos);
    ASSERT_TRUE(scale_corner_problem(zero_edge, 10, 5).has_value());
    // A size so small that the scale overflows.
    const auto huge = scale_corner_problem(square, 1e-320, 5);
    // 1e-320 is positive, so a check on the sign alone would let it through; it is the quotient,
    // about 1e323, that exceeds the range of a double.
    ASSERT_TRUE(huge.has_value());
    EXPECT_NE(huge->find("not a usable number"), std::string::npos);
}

TEST(PerspectiveCorrection, MapsTheCornersOntoTheOutputRectangle) {
    const Corners corners{{212.5, 130.0}, {1710.0, 171.25}, {1650.5, 1002.0}, {260.0, 940.75}};
    const PerspectiveCorrection p = perspective_from_corners(corners, 16, 10);
    EXPECT_EQ(p.size, cv::Size(1600, 1000));
    ASSERT_EQ(p.matrix.type(), CV_64F);
    ASSERT_EQ(p.matrix.size(), cv::Size(3, 3));
    std::vector<cv::Point2d> mapped;
    cv::perspectiveTransform(corners, mapped, p.matrix);
    // The output has 100 pixels per inch, and the far corners map to 1600 and 1000, the outer
    // edges, not to the last pixel indices 1599 and 999.
    const cv::Point2d expected[] = {{0, 0}, {1600, 0}, {1600, 1000}, {0, 1000}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(mapped[i].x, expected[i].x, 1e-3) << i;
        EXPECT_NEAR(mapped[i].y, expected[i].y, 1e-3) << i;
    }
}

TEST(PerspectiveCorrection, SizeIsTruncated) {
    const Corners corners{{0, 0}, {230, 0}, {230, 100}, {0, 100}};
    const PerspectiveCorrection p = perspective_from_corners(corners, 2.3, 1);
    // In doubles 2.3 * 100 is 229.99999999999997, so truncation gives 229 where rounding would
    // give 230. The matrix is built from the untruncated size, which is why the corner still maps
    // to 230.
    EXPECT_EQ(p.size, cv::Size(229, 100));
    std::vector<cv::Point2d> mapped;
    cv::perspectiveTransform(Corners{corners[1]}, mapped, p.matrix);
    EXPECT_NEAR(mapped[0].x, 230.0, 1e-4);  // the corner itself lies at 230
}

TEST(PerspectiveCorrection, DegenerateCornersAndSizes) {
    const Corners good{{100, 100}, {900, 120}, {880, 700}, {90, 650}};
    EXPECT_FALSE(perspective_corner_problem(good, 16, 10).has_value());
    // The second case is half a pixel off a straight line, so the line test has a tolerance. In
    // the third, corners 2, 3 and 4 are in line although the first is not, so testing the first
    // three is not enough. The sizes fail at 0.005 * 100 = 0.5 pixels, which truncates to nothing,
    // and at 400 * 100 = 40000 pixels.
    const struct {
        const char* name;
        Corners corners;
        double w, h;
        const char* says;
    } cases[] = {
        {"coinciding", {{100, 100}, {100, 100}, {880, 700}, {90, 650}}, 16, 10, "same place"},
        {"three on a line", {{100, 100}, {500, 100}, {900, 100.5}, {90, 650}}, 16, 10, "one line"},
        {"collinear out of order",
         {{100, 100}, {900, 100}, {500, 400}, {100, 700}},
         16,
         10,
         "one line"},
        {"too small", good, 0.005, 10, "too small or too large"},
        {"too large", good, 400, 10, "too small or too large"},
    };
    for (const auto& c : cases) {
        const auto problem = perspective_corner_problem(c.corners, c.w, c.h);
        ASSERT_TRUE(problem.has_value()) << c.name;
        EXPECT_NE(problem->find(c.says), std::string::npos) << c.name << ": " << *problem;
    }
}

TEST(NumberReading, DecimalTextOnly) {
    // Surrounding spaces are allowed, but the rest must be one complete finite decimal number. The
    // C library's strtod would also accept "inf", "nan" and "0x10", and turn "1e999" into
    // infinity, so these rows keep such values from reaching the scale arithmetic.
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"12", 12.0},
        {" 8.5 ", 8.5},
        {"2.5e1", 25.0},
        {"+3", 3.0},
        {"-3", -3.0},
        {".5", 0.5},
        {"1E-2", 0.01},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"abc", std::nullopt},
        {"1,5", std::nullopt},
        {"5x", std::nullopt},
        {"inf", std::nullopt},
        {"-inf", std::nullopt},
        {"nan", std::nullopt},
        {"Infinity", std::nullopt},
        {"1e999", std::nullopt},
        {"+-1", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_number(c.text), c.value) << '"' << c.text << '"';
    }
}

}  // namespace
}  // namespace orvelle
