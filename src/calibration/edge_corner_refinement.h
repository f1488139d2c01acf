#pragma once

#include <opencv2/core.hpp>
#include <vector>

namespace orvelle {

// Moves each inner corner of a checkerboard (`size` inner corners, OpenCV's
// row-by-row order, already within a few tenths of a pixel) to where the
// two square edges that cross there meet. Each edge is located across its
// length on both sides of the corner and fitted with a gentle curve (a lens
// bends it), so the result rests on many edge samples at every sub-pixel
// phase instead of the few pixels around the crossing that a saddle search
// weighs; on rendered 5 MP boards this halves the corners' error.
// Corners whose squares are too small, whose edges leave the frame or whose
// fit disagrees with the start by more than half a pixel are left as they are.
void refine_corners_on_edges(const cv::Mat& grey, cv::Size size, std::vector<cv::Point2f>& corners);

}  // namespace orvelle
