// Sizes of parts spread over a board whose light falls off toward the frame's
// corners, against the same scene evenly lit: an edge's place must not
// depend on the light elsewhere in the frame, and sharp corners count in
// full.
#include <gtest/gtest.h>

#include <cmath>

#include "processing/board_photo.h"
#include "processing/measured_dimensions.h"
#include "processing/part_extraction.h"

namespace orvelle::testing {
namespace {

constexpr double kPpi = 100.0;
const cv::Size kFrame(1200, 900);

// A 1 inch square near the top-right corner, a right-triangle gusset with a
// 30 degree tip near the bottom-left one and a plate with a rectangular
// opening in the middle, in picture pixels.
std::vector<PaintedRegion> spread_parts() {
    const Placement square{{1055, 150}, 6.0};
    const Placement gusset{{60, 840}, -3.0};
    const Placement plate{{480, 560}, 2.0};
    return {{square.to_pixels(inch_rectangle(0, 0, 1, 1)), true},
            {gusset.to_pixels({{0, 0}, {3.0, 0}, {0, 3.0 * std::tan(CV_PI / 6)}}), true},
            {plate.to_pixels(inch_rectangle(0, 0, 2.5, 1.6)), true},
            {plate.to_pixels(inch_rectangle(0.75, 0.55, 1.0, 0.5)), false}};
}

// The light at each pixel: full in the middle, `falloff` less at the
// frame's corners, falling with the square of the distance.
cv::Mat lit(const cv::Mat& levels, double falloff) {
    cv::Mat out(levels.size(), CV_8UC1);
    const cv::Point2d centre((levels.cols - 1) / 2.0, (levels.rows - 1) / 2.0);
    const double corner = centre.dot(centre);
    for (int y = 0; y < levels.rows; ++y) {
        for (int x = 0; x < levels.cols; ++x) {
            const cv::Point2d d = cv::Point2d(x, y) - centre;
            const double gain = 1.0 - falloff * d.dot(d) / corner;
            out.at<uchar>(y, x) = cv::saturate_cast<uchar>(levels.at<uchar>(y, x) * gain);
        }
    }
    return out;
}

struct Sizes {
    std::vector<double> widths, heights;
};

Sizes measured(double falloff, const std::string& threshold, double blur) {
    const cv::Mat photo =
        photographed(lit(painted_levels(kFrame, spread_parts()), falloff), blur, 4.0, 11);
    ImageProcessor processor;
    processor.set_scale(kPpi);
    processor.threshold_method = threshold;
    const Extraction found = extract_part(processor, photo);
    const MeasuredDimensions dims = measure_parts(found.edges, {kPpi, kPpi});
    Sizes sizes;
    for (const PartDimensions& part : dims.parts) {
        sizes.widths.push_back(part.outline.width);
        sizes.heights.push_back(part.outline.height);
        for (const HoleDimensions& hole : part.holes) {
            sizes.widths.push_back(hole.figures.width);
            sizes.heights.push_back(hole.figures.height);
        }
    }
    return sizes;
}

// The box of each painted region as the photo shows it, inches.
std::vector<cv::Size2d> true_boxes() {
    std::vector<cv::Size2d> boxes;
    for (const PaintedRegion& region : spread_parts()) {
        const std::vector<cv::Point2d> shown = as_rendered(region.polygon);
        double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
        for (const cv::Point2d& p : shown) {
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        }
        boxes.emplace_back((x1 - x0) / kPpi, (y1 - y0) / kPpi);
    }
    return boxes;
}

// A wide blur is where the local levels matter most: its tail still reaches
// them, so levels taken about a first crossing that the uneven light put off
// the edge lean toward it (0.0012 in of change at 2 px before they were
// measured again about each new crossing).
TEST(UnevenLight, SizesDoNotChangeWhenTheLightFallsOffTowardTheCorners) {
    const struct {
        double blur;  // pixels
        // How near the truth every box is: a fifth of a pixel, and at the
        // wide blur, whose noisy edges round the small opening's corners
        // more, the corner target.
        double truth;  // inches
    } cases[] = {{1.2, 0.002}, {2.0, 0.003}};
    for (const auto& c : cases) {
        const std::string threshold = "otsu";
        SCOPED_TRACE(::testing::Message() << "blur " << c.blur);
        const Sizes even = measured(0.0, threshold, c.blur);
        const Sizes dim = measured(0.2, threshold, c.blur);
        ASSERT_EQ(even.widths.size(), 4u);
        ASSERT_EQ(dim.widths.size(), even.widths.size());
        for (std::size_t k = 0; k < even.widths.size(); ++k) {
            EXPECT_NEAR(dim.widths[k], even.widths[k], 0.0005) << "contour " << k;
            EXPECT_NEAR(dim.heights[k], even.heights[k], 0.0005) << "contour " << k;
        }
        for (const Sizes* sizes : {&even, &dim}) {
            for (std::size_t k = 0; k < sizes->widths.size(); ++k) {
                const cv::Size2d measured_box(sizes->widths[k], sizes->heights[k]);
                double nearest = 1e9;
                for (const cv::Size2d& box : true_boxes()) {
                    nearest =
                        std::min(nearest, std::max(std::fabs(box.width - measured_box.width),
                                                   std::fabs(box.height - measured_box.height)));
                }
                EXPECT_LT(nearest, c.truth) << "contour " << k << " " << measured_box;
            }
        }
    }
}

}  // namespace
}  // namespace orvelle::testing
