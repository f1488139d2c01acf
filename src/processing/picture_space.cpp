/*
 * Maps corners back through a perspective warp, and tells from a picture's size whether it is an
 * uncorrected camera frame.
 */
#include "processing/picture_space.h"

#include "calibration/calibration.h"

namespace orvelle {

Corners corners_before_warp(const Corners& corners, const cv::Mat& matrix) {
    Corners before;
    cv::perspectiveTransform(corners, before, matrix.inv());
    return before;
}

bool raw_camera_frame(const CameraCalibration& lens, cv::Size size) {
    if (!lens.is_calibrated() || !lens.quality || lens.quality->image_size != size) return false;
    // When the crop keeps the full frame size, the size cannot tell raw from corrected, so the
    // answer is false.
    return lens.undistorted_geometry(size).crop.size() != size;
}

}  // namespace orvelle
