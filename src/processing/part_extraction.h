#pragma once

#include <opencv2/core.hpp>

#include "processing/image_processor.h"

namespace orvelle {

// Contours smaller than this (square pixels) are noise, not part or hole.
inline constexpr double kMinContourArea = 100.0;

// Closes small gaps in the outline: a 7 x 7 ellipse, two closing passes.
// Fixed on purpose; the processor's morph_kernel_size does not apply here.
cv::Mat close_outline_gaps(const cv::Mat& binary);

// The contour stages of one processing run, in order.
struct Extraction {
    cv::Mat closed;        // the binary image after gap closing
    ContourList contours;  // outer contours first, then holes
};

// Thresholds with the processor's own settings, closes gaps, finds contours.
Extraction extract_part(ImageProcessor& processor, const cv::Mat& colour_image);

}  // namespace orvelle
