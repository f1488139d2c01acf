#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "corrections/correction_chain.h"

namespace orvelle {

// Where points of a frame of `frame_size` land in the picture that
// correct_capture makes of that frame with the same corrections: through the
// lens model (undistorted, then shifted by the crop to the valid region),
// the grid map and the perspective warp, each when it applies and in the
// order correct_capture runs them. The
// adjustment moves nothing. A point the grid map does not reach lands at the
// nearest place it does.
std::vector<cv::Point2d> correct_points(const std::vector<cv::Point2d>& points, cv::Size frame_size,
                                        const Corrections& corrections);

// The reverse: where points of the corrected picture were in the frame of
// `frame_size` as taken, so that corners found in a capture can be given
// again as corners of the photo.
std::vector<cv::Point2d> photo_points(const std::vector<cv::Point2d>& points, cv::Size frame_size,
                                      const Corrections& corrections);

}  // namespace orvelle
