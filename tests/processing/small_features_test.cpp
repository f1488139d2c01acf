// Narrow slots and small holes on rendered board photographs: cleaning the
// threshold picture must neither fill nor drop an opening that is clearly
// there, and one too small for the density to draw faithfully is reported.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "processing/board_photo.h"
#include "processing/circle_fit.h"
#include "processing/fine_openings.h"
#include "processing/part_extraction.h"
#include "processing/parts.h"
#include "support/number_format.h"

namespace orvelle::testing {
namespace {

constexpr double kPlateWidth = 7.0;
constexpr double kPlateHeight = 3.2;
constexpr double kSlotLength = 0.8;
constexpr double kWidths[] = {1.0 / 32, 3.0 / 64, 1.0 / 16, 3.0 / 32, 1.0 / 8, 1.0 / 4};
constexpr double kTilt = 2.0;

cv::Point2d hole_centre(int k) { return {0.6 + 1.1 * k, 2.4}; }
cv::Point2d slot_centre(int k) { return {0.6 + 1.1 * k, 0.9}; }

struct Scene {
    Placement placement;
    cv::Mat photo;
};

Scene plate_with_openings(double ppi) {
    Scene scene;
    scene.placement = {{0.3 * ppi, 3.5 * ppi}, kTilt, ppi, ppi};
    std::vector<PaintedRegion> regions{
        {scene.placement.to_pixels(inch_rectangle(0, 0, kPlateWidth, kPlateHeight)), true}};
    for (int k = 0; k < 6; ++k) {
        regions.push_back(
            {scene.placement.to_pixels(inch_circle(hole_centre(k), kWidths[k])), false});
        regions.push_back(
            {scene.placement.to_pixels(inch_slot(slot_centre(k), kSlotLength, kWidths[k])), false});
    }
    const cv::Size size(cvRound(7.6 * ppi), cvRound(3.8 * ppi));
    scene.photo = painted_board_photo(size, regions);
    return scene;
}

cv::Point2d mean_point(const SubpixelContour& c) {
    cv::Point2d sum(0, 0);
    for (const cv::Point2d& p : c) sum += p;
    return sum * (1.0 / static_cast<double>(c.size()));
}

const SubpixelContour* edge_near(const Extraction& found, cv::Point2d pixel, double reach) {
    for (std::size_t i = 1; i < found.edges.size(); ++i) {
        if (cv::norm(mean_point(found.edges[i]) - pixel) < reach) return &found.edges[i];
    }
    return nullptr;
}

// The slot's width between its two straight sides, inches.
double slot_width(const SubpixelContour& edge, const Placement& placement, cv::Point2d centre,
                  double width) {
    const double a = -kTilt * CV_PI / 180;
    double upper = 0, lower = 0;
    int n_upper = 0, n_lower = 0;
    for (const cv::Point2d& p : edge) {
        const double x = (p.x - placement.origin_px.x) / placement.x_pixels_per_inch;
        const double y = (placement.origin_px.y - p.y) / placement.y_pixels_per_inch;
        const cv::Point2d q(x * std::cos(a) - y * std::sin(a), x * std::sin(a) + y * std::cos(a));
        const cv::Point2d d = q - centre;
        if (std::fabs(d.x) > kSlotLength / 2 - width / 2 - 0.05) continue;
        if (d.y > 0) {
            upper += d.y;
            ++n_upper;
        } else {
            lower += d.y;
            ++n_lower;
        }
    }
    if (n_upper == 0 || n_lower == 0) return 0;
    return upper / n_upper - lower / n_lower;
}

// A reported opening near `pixel`, within `reach` pixels.
const FineOpening* reported_near(const Extraction& found, cv::Point2d pixel, double reach) {
    for (const FineOpening& fine : found.fine_openings) {
        if (cv::norm(fine.centre - pixel) < reach) return &fine;
    }
    return nullptr;
}

struct Density {
    double ppi;
    // Narrower than this is too small to ask to be drawn within 0.002 in.
    double smallest_drawn;
};

// Every opening of 1/16 in and more is drawn within 0.002 in of its width;
// a narrower one is drawn within 0.003 in or reported, at the default
// density and at a camera's finer one.
TEST(SmallFeatures, OpeningsAreDrawnTrueOrReported) {
    for (const Density density : {Density{100.0, 1.0 / 16}, Density{250.0, 1.0 / 32}}) {
        const double ppi = density.ppi;
        SCOPED_TRACE(ppi);
        const Scene scene = plate_with_openings(ppi);
        ImageProcessor processor;
        processor.set_scale(ppi);
        const Extraction found = extract_part(processor, scene.photo);
        ASSERT_FALSE(found.edges.empty());
        EXPECT_EQ(processor.last_outer_count, 1);
        // The rendering paints every opening a little wider than drawn.
        const double grown = 2 * kBoardPhotoGrowth / ppi;
        for (int k = 0; k < 6; ++k) {
            const double w = kWidths[k];
            SCOPED_TRACE(w);
            const double reach = std::max(3.0, w * ppi);
            const cv::Point2d at_hole = scene.placement.to_pixels(hole_centre(k));
            const cv::Point2d at_slot = scene.placement.to_pixels(slot_centre(k));
            std::optional<double> hole, slot;
            if (const SubpixelContour* edge = edge_near(found, at_hole, reach)) {
                if (const auto fit = fit_circle(*edge)) hole = 2 * fit->radius / ppi - grown;
            }
            if (const SubpixelContour* edge = edge_near(found, at_slot, reach))
                slot = slot_width(*edge, scene.placement, slot_centre(k), w) - grown;
            if (w >= density.smallest_drawn) {
                ASSERT_TRUE(hole && slot);
                EXPECT_NEAR(*hole, w, 0.002);
                EXPECT_NEAR(*slot, w, 0.002);
                EXPECT_EQ(reported_near(found, at_hole, reach), nullptr);
                continue;
            }
            for (const auto& [drawn, at] : {std::pair{hole, at_hole}, std::pair{slot, at_slot}}) {
                const FineOpening* fine = reported_near(found, at, reach);
                EXPECT_TRUE(fine || (drawn && std::fabs(*drawn - w) <= 0.003))
                    << "drawn " << drawn.value_or(0.0);
                // What it says of the opening holds.
                if (fine) {
                    EXPECT_NEAR(fine->width / ppi, w + grown, 0.01);
                }
                if (fine && !drawn) {
                    EXPECT_FALSE(fine->drawn);
                }
            }
        }
    }
}

// What the figures say of an opening too narrow to draw: where it is in its
// part, how wide, and a density that would draw it.
TEST(SmallFeatures, ReportsPlaceTheOpeningInItsPartAndNameADensity) {
    const double ppi = 100.0;
    const Scene scene = plate_with_openings(ppi);
    ImageProcessor processor;
    processor.set_scale(ppi);
    const Extraction found = extract_part(processor, scene.photo);
    const std::vector<FineFeature> features =
        place_fine_openings(found.fine_openings, found.edges, ppi, ppi);
    ASSERT_FALSE(features.empty());
    // The smallest hole, in the frame of the plate's box (lower-left, Y up).
    const cv::Rect2d box =
        bounding_box(scene.placement.to_pixels(inch_rectangle(0, 0, kPlateWidth, kPlateHeight)));
    const cv::Point2d hole = scene.placement.to_pixels(hole_centre(0));
    const cv::Point2d expected((hole.x - box.x) / ppi, (box.y + box.height - hole.y) / ppi);
    const FineFeature* smallest = nullptr;
    for (const FineFeature& feature : features) {
        EXPECT_EQ(feature.part, 1u);
        EXPECT_LT(feature.width, 1.0 / 16);
        // The density draws it, rounded up to ten.
        const double wanted = kFaithfulWidthPixels / feature.width;
        EXPECT_GE(feature.drawing_pixels_per_inch, wanted);
        EXPECT_LT(feature.drawing_pixels_per_inch, wanted + 10);
        if (std::hypot(feature.x - expected.x, feature.y - expected.y) < 0.05) smallest = &feature;
    }
    ASSERT_NE(smallest, nullptr) << "near " << expected;
    // The blur leaves it too faint for the threshold.
    EXPECT_FALSE(smallest->drawn);
    EXPECT_NEAR(smallest->width, kWidths[0], 0.01);
    const std::string text = fine_feature_text(*smallest, ppi, LengthUnit::inches);
    EXPECT_EQ(text.rfind("Part 1: an opening about 0.03", 0), 0u) << text;
    EXPECT_NE(
        text.find("is too narrow to show at 100 px/inch and is not drawn; " +
                  format_fixed(smallest->drawing_pixels_per_inch, 0) + " px/inch would draw it"),
        std::string::npos)
        << text;
}

// Dust on the board and specks of noise go; an opening 1/16 in across in
// the same photo stays.
TEST(SmallFeatures, DustGoesWhileASmallHoleStays) {
    const double ppi = 100.0;
    const Placement placement{{60, 300}, 1.0, ppi, ppi};
    std::vector<PaintedRegion> regions{
        {placement.to_pixels(inch_rectangle(0, 0, 3, 2)), true},
        {placement.to_pixels(inch_circle({1.5, 1.0}, 1.0 / 16)), false}};
    // Dust and chips up to 0.05 in across on the lit board around the plate.
    for (int k = 0; k < 8; ++k) {
        const cv::Point2d at(-0.3 + 0.45 * k, k % 2 == 0 ? -0.25 : 2.3);
        regions.push_back({placement.to_pixels(inch_circle(at, 0.02 + 0.004 * k, 36)), true});
    }
    const cv::Mat photo = painted_board_photo({400, 340}, regions, 1.2, 6.0);
    ImageProcessor processor;
    processor.set_scale(ppi);
    const Extraction found = extract_part(processor, photo);
    ASSERT_EQ(found.contours.size(), 2u);
    EXPECT_EQ(processor.last_outer_count, 1);
    EXPECT_EQ(processor.last_hole_count, 1);
    const auto fit = fit_circle(found.edges[1]);
    ASSERT_TRUE(fit);
    EXPECT_NEAR(2 * fit->radius / ppi - 2 * kBoardPhotoGrowth / ppi, 1.0 / 16, 0.002);
    EXPECT_TRUE(found.fine_openings.empty());
}

// The gap closing bridges what noise breaks, a crack of a pixel or two, and
// leaves every wider gap open.
TEST(SmallFeatures, ClosingBridgesCracksOnly) {
    struct Case {
        int gap;
        bool bridged;
    };
    for (const Case c :
         {Case{1, true}, Case{2, true}, Case{3, false}, Case{5, false}, Case{7, false}}) {
        cv::Mat binary(60, 80, CV_8UC1, cv::Scalar(0));
        cv::rectangle(binary, cv::Rect(10, 10, 60, 40), cv::Scalar(255), cv::FILLED);
        // Across the whole part: bridged it is one part, open it is two.
        cv::rectangle(binary, cv::Rect(38, 0, c.gap, 60), cv::Scalar(0), cv::FILLED);
        std::vector<std::vector<cv::Point>> parts;
        cv::findContours(close_outline_gaps(binary), parts, cv::RETR_EXTERNAL,
                         cv::CHAIN_APPROX_NONE);
        EXPECT_EQ(parts.size(), c.bridged ? 1u : 2u) << "gap " << c.gap;
    }
}

// A spiral cut with gaps of 0.1 in between its turns stays a spiral: one
// part of the spiral's own area, not a disc.
TEST(SmallFeatures, SpiralGapsAreNotFilled) {
    const double ppi = 100.0;
    const double strip = 0.15, gap = 0.1, pitch = strip + gap, turns = 3.0;
    const cv::Point2d centre(2.0, 2.0);
    InchPolygon spiral;
    const int steps = 2000;
    for (int i = 0; i <= steps; ++i) {
        const double a = 2 * CV_PI * turns * i / steps;
        const double r = 0.3 + pitch * a / (2 * CV_PI) + strip;
        spiral.emplace_back(centre.x + r * std::cos(a), centre.y + r * std::sin(a));
    }
    for (int i = steps; i >= 0; --i) {
        const double a = 2 * CV_PI * turns * i / steps;
        const double r = 0.3 + pitch * a / (2 * CV_PI);
        spiral.emplace_back(centre.x + r * std::cos(a), centre.y + r * std::sin(a));
    }
    const Placement placement{{0, 400}, 0.0, ppi, ppi};
    const std::vector<cv::Point2d> drawn = as_rendered(placement.to_pixels(spiral));
    const cv::Mat photo = board_photo({400, 400}, {placement.to_pixels(spiral)});
    ImageProcessor processor;
    processor.set_scale(ppi);
    const Extraction found = extract_part(processor, photo);
    ASSERT_EQ(found.contours.size(), 1u);
    const double truth = contour_area(drawn) / (ppi * ppi);
    EXPECT_NEAR(contour_area(found.edges[0]) / (ppi * ppi), truth, 0.02 * truth);
}

}  // namespace
}  // namespace orvelle::testing
