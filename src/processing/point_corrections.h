#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "processing/correction_chain.h"

namespace orvelle {

// Where points of a frame of `frame_size` land in the picture that
// correct_capture makes of that frame with the same corrections: through the
// lens model (undistorted, then shifted by the crop to the valid region),
// the grid map and the perspective warp, each when it applies. The
// adjustment moves nothing. A point the grid map does not reach lands at the
// nearest place it does.
std::vector<cv::Point2d> correct_points(const std::vector<cv::Point2d>& points, cv::Size frame_size,
                                        const Corrections& corrections);

}  // namespace orvelle
