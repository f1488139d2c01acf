#pragma once

#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "processing/image_processor.h"
#include "processing/measured_dimensions.h"
#include "processing/subpixel_contour.h"

namespace orvelle {

// Height of every panel of the result picture.
inline constexpr int kResultPanelHeight = 1200;

// Scaled to target_height, width = target_height * (w / h) truncated.
cv::Mat resize_keep_aspect(const cv::Mat& image, int target_height = kResultPanelHeight);

// A copy with the label at (10, 30): black letters on a white rim.
cv::Mat add_label(const cv::Mat& image, const std::string& text);

// A name written beside a contour on the "Detected Edges" panel, so the
// contour can be matched with its line in the dimensions list.
struct ContourLabel {
    std::string text;
    cv::Point2d at;  // picture pixels of the full-size original
    // Written just above and right of the point (an outline's corner, so the
    // name stays off the part), else centred on it (inside a hole).
    bool above = false;
};

// Labels for measured contours: "Part n" ("Part n (edge)" when it reaches the
// picture's border) at the top-left corner of each
// outline's box and "Hn" (the hole's number within its part) at each hole's
// box centre, numbered as the dimensions list numbers them.
std::vector<ContourLabel> contour_labels(const MeasuredDimensions& dimensions,
                                         const SubpixelContourList& contours);

// "Original", "Processed" and "Detected Edges" side by side, left to right.
// The contours are drawn at full resolution before scaling; labels are
// written on the scaled panel, so they read the same on any picture size.
cv::Mat compose_result_picture(const cv::Mat& original_image, const cv::Mat& binary_image,
                               const ContourList& contours,
                               const std::vector<ContourLabel>& labels = {});

// The same picture without a full-size copy: the contours are drawn straight
// into `original_image`, which the caller must not need afterwards.
cv::Mat compose_result_picture_in_place(cv::Mat& original_image, const cv::Mat& binary_image,
                                        const ContourList& contours,
                                        const std::vector<ContourLabel>& labels = {});
// The same with real-valued contours, drawn to a sixteenth of a pixel.
cv::Mat compose_result_picture_in_place(cv::Mat& original_image, const cv::Mat& binary_image,
                                        const SubpixelContourList& contours,
                                        const std::vector<ContourLabel>& labels = {});

}  // namespace orvelle
