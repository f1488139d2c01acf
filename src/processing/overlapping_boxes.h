#pragma once

#include <opencv2/core.hpp>
#include <vector>

namespace orvelle {

// The boxes with every two that overlap joined into the box around both,
// until no two overlap.
std::vector<cv::Rect> merge_overlapping(std::vector<cv::Rect> boxes);

}  // namespace orvelle
