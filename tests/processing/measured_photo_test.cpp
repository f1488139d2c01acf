#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "processing/board_photo.h"
#include "processing/measured_dimensions.h"
#include "processing/part_extraction.h"

namespace orvelle::testing {
namespace {

// Picture-pixel extent of a drawn shape, from its own corners and points.
struct Extent {
    double left, right, top, bottom;
};

Extent extent_of(const std::vector<cv::Point2d>& pixels) {
    Extent e{pixels[0].x, pixels[0].x, pixels[0].y, pixels[0].y};
    for (const cv::Point2d& p : pixels) {
        e.left = std::min(e.left, p.x);
        e.right = std::max(e.right, p.x);
        e.top = std::min(e.top, p.y);
        e.bottom = std::max(e.bottom, p.y);
    }
    return e;
}

// A photographed plate, tilted on the board, measured after the processing
// run's own extraction. Contours traced through pixel centres run half a
// pixel inside the outline's edge and half a pixel outside a hole's edge,
// so sizes are compared with the drawn size less (outline) or plus (hole)
// one pixel, and positions with the outline's box half a pixel inside. The
// blur also cuts the sharp corners that set the outline's box, so sizes
// hold within a pixel and a half, positions within a pixel.
TEST(MeasuredPhotoTest, TiltedNoisyPlateMeasuresWithinAPixel) {
    const Placement placements[] = {
        {{100, 440}, 2.0, 150, 150},
        {{80, 520}, -3.0, 150, 138},
    };
    for (const Placement& placement : placements) {
        SCOPED_TRACE(::testing::Message()
                     << "tilt " << placement.tilt_degrees << ", " << placement.x_pixels_per_inch
                     << " x " << placement.y_pixels_per_inch << " px/in");
        const auto drawn = DrawnPlate::in_pixels(placement);
        const cv::Mat photo = board_photo({820, 560}, drawn);

        // Otsu suits the backlit board; the contours are the run's own.
        ImageProcessor processor;
        processor.threshold_method = "otsu";
        const Extraction extraction = extract_part(processor, photo);
        const MeasurementScale scale{placement.x_pixels_per_inch, placement.y_pixels_per_inch};
        const MeasuredDimensions measured = measure_parts(to_subpixel(extraction.contours), scale);

        const double px = 1 / std::min(scale.x_pixels_per_inch, scale.y_pixels_per_inch);
        const double px_x = 1 / scale.x_pixels_per_inch;
        const double px_y = 1 / scale.y_pixels_per_inch;
        const Extent outline = extent_of(drawn[0]);
        const auto inches_x = [&](double pixels) { return pixels * px_x; };
        const auto inches_y = [&](double pixels) { return pixels * px_y; };

        ASSERT_EQ(measured.parts.size(), 1u);
        const PartDimensions& part = measured.parts[0];
        EXPECT_NEAR(part.outline.width, inches_x(outline.right - outline.left) - px_x, 1.5 * px_x);
        EXPECT_NEAR(part.outline.height, inches_y(outline.bottom - outline.top) - px_y, 1.5 * px_y);
        // Every boundary may be off by a pixel along its whole length.
        const double perimeters =
            2 * (DrawnPlate::kWidth + DrawnPlate::kHeight) + CV_PI * DrawnPlate::kHoleDiameter +
            2 * (DrawnPlate::kSlotLength - DrawnPlate::kSlotWidth) + CV_PI * DrawnPlate::kSlotWidth;
        EXPECT_NEAR(part.net_area, DrawnPlate::net_area(), perimeters * px);

        ASSERT_EQ(part.holes.size(), 2u);
        const std::pair<double, double> centres[] = {
            {DrawnPlate::kHoleX, DrawnPlate::kHoleY},
            {DrawnPlate::kSlotX, DrawnPlate::kSlotY},
        };
        for (std::size_t h = 0; h < 2; ++h) {
            const Extent hole = extent_of(drawn[h + 1]);
            const HoleDimensions& figures = part.holes[h];
            EXPECT_NEAR(figures.figures.width, inches_x(hole.right - hole.left) + px_x, 1.5 * px_x);
            EXPECT_NEAR(figures.figures.height, inches_y(hole.bottom - hole.top) + px_y,
                        1.5 * px_y);

            const cv::Point2d centre =
                placement.to_pixels(cv::Point2d(centres[h].first, centres[h].second));
            // Measured from the traced outline's box, half a pixel inside.
            const double x = inches_x(centre.x - outline.left - 0.5);
            const double y = inches_y(outline.bottom - 0.5 - centre.y);
            EXPECT_NEAR(figures.centre.x, x, px_x) << "hole " << h + 1;
            EXPECT_NEAR(figures.centre.y, y, px_y) << "hole " << h + 1;
            EXPECT_NEAR(figures.distance_from_corner, std::hypot(x, y), px) << "hole " << h + 1;
        }
        EXPECT_FALSE(part.holes[1].figures.circle) << "the slot";
    }
}

}  // namespace
}  // namespace orvelle::testing
