/*
 * Works out from history, size and lens calibration which stage a picture belongs to, and takes
 * corners back through a warp with the inverse matrix.
 */
#include "processing/picture_space.h"

#include "camera/calibration.h"

namespace orvelle {

bool came_through_warp(const PictureHistory& history, cv::Size size,
                       const std::optional<cv::Size>& warped_size) {
    // A known history decides alone, whatever the size; without one, a missing warped_size gives
    // false before it would be dereferenced.
    return history.known ? history.perspective : warped_size && size == *warped_size;
}

Corners corners_before_warp(const Corners& corners, const cv::Mat& matrix) {
    Corners before;
    cv::perspectiveTransform(corners, before, matrix.inv());
    return before;
}

bool raw_camera_frame(const CameraCalibration& lens, cv::Size size) {
    if (!lens.is_calibrated() || !lens.quality || lens.quality->image_size != size) return false;
    return lens.undistorted_geometry(size).crop.size() != size;
}

}  // namespace orvelle
