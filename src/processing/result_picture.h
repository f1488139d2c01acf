#pragma once

#include <opencv2/core.hpp>
#include <string>

#include "processing/image_processor.h"
#include "processing/subpixel_contour.h"

namespace orvelle {

// Height of every panel of the result picture.
inline constexpr int kResultPanelHeight = 1200;

// Scaled to target_height, width = target_height * (w / h) truncated.
cv::Mat resize_keep_aspect(const cv::Mat& image, int target_height = kResultPanelHeight);

// A copy with the label at (10, 30): black letters on a white rim.
cv::Mat add_label(const cv::Mat& image, const std::string& text);

// "Original", "Processed" and "Detected Edges" side by side, left to right.
// The contours are drawn at full resolution before scaling.
cv::Mat compose_result_picture(const cv::Mat& original_image, const cv::Mat& binary_image,
                               const ContourList& contours);

// The same picture without a full-size copy: the contours are drawn straight
// into `original_image`, which the caller must not need afterwards.
cv::Mat compose_result_picture_in_place(cv::Mat& original_image, const cv::Mat& binary_image,
                                        const ContourList& contours);
// The same with real-valued contours, drawn to a sixteenth of a pixel.
cv::Mat compose_result_picture_in_place(cv::Mat& original_image, const cv::Mat& binary_image,
                                        const SubpixelContourList& contours);

}  // namespace orvelle
