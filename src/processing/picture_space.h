#pragma once

#include <opencv2/core.hpp>
#include <optional>

#include "processing/reference_rectangle.h"

namespace orvelle {

class CameraCalibration;

// Corners placed on a picture the warp `matrix` made, in the picture before
// the warp: where a new perspective correction is measured.
Corners corners_before_warp(const Corners& corners, const cv::Mat& matrix);

// Whether a picture of `size` opened as it is can only be a photograph as the
// camera took it: the lens was calibrated on frames of that size, and its
// corrected pictures have another.
bool raw_camera_frame(const CameraCalibration& lens, cv::Size size);

}  // namespace orvelle
