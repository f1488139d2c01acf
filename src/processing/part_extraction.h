#pragma once

#include <opencv2/core.hpp>

#include "processing/image_processor.h"
#include "processing/subpixel_contour.h"
#include "processing/subpixel_edges.h"

namespace orvelle {

// Contours smaller than this (square pixels) are noise, not part or hole.
inline constexpr double kMinContourArea = 100.0;

// Closes small gaps in the outline: a 7 x 7 ellipse, two closing passes.
// Fixed on purpose: no setting changes it.
cv::Mat close_outline_gaps(const cv::Mat& binary);

// The contour stages of one processing run, in order.
struct Extraction {
    cv::Mat closed;        // the binary image after gap closing
    ContourList contours;  // outer contours first, then holes
    // The same contours in the same order as the processor's edge precision
    // asks: located between pixels, or the pixel points themselves.
    SubpixelContourList edges;
    std::vector<EdgeFallback> fallbacks;  // one per contour; all none in pixel mode
};

// Thresholds with the processor's own settings, closes gaps, finds contours
// and locates their edges. Prints one line per contour that kept its pixel
// points although sub-pixel edges were asked for.
Extraction extract_part(ImageProcessor& processor, const cv::Mat& colour_image);

}  // namespace orvelle
