#pragma once

#include <opencv2/core.hpp>
#include <optional>
#include <string>

namespace orvelle {

// How the lens stage frames its undistorted picture. Scales, perspective
// corrections and grid maps are measured on pictures of one framing, so the
// framing belongs to the lens record and never changes under it.
enum class LensFraming {
    // Every source pixel fitted into the frame's size, then cropped to the
    // region where every pixel has a source. Where the model bends the
    // frame's far corners strongly, the whole picture shrinks with them.
    all_source_pixels,
    // The calibrated focal length kept, over the region where every pixel
    // has a source: the picture's centre has the camera's own density.
    camera_density,
};

// The framing that calibrations record from now on.
inline constexpr LensFraming kNewCalibrationFraming = LensFraming::camera_density;
// What a lens record without the framing field was made with.
inline constexpr LensFraming kUnrecordedFraming = LensFraming::all_source_pixels;

// The lens record's name for a framing, and back; nothing for a name this
// program does not know.
const char* framing_name(LensFraming framing);
std::optional<LensFraming> framing_from_name(const std::string& name);

// What a new calibration in `after` that replaces a record in `before`
// (nothing when there was no record) tells the user: scales, perspective
// corrections and grid maps were measured on the earlier framing and no
// longer fit a picture framed otherwise. Empty when the framing stays.
std::string framing_change_notice(std::optional<LensFraming> before, LensFraming after);

// How the undistorted picture of a frame is made: undistortion maps built
// with `new_matrix` for a picture of `map_size`, of which `crop` is kept.
struct UndistortedFrame {
    cv::Mat new_matrix;  // 3 x 3, CV_64F
    cv::Size map_size;
    cv::Rect crop;  // inside map_size, never empty
};

// The one place that decides the undistorted picture's geometry for a lens
// model and a frame size: the lens stage's maps and every point carried
// into its picture follow it.
UndistortedFrame undistorted_frame(const cv::Mat& camera_matrix, const cv::Mat& dist_coeffs,
                                   cv::Size frame_size, LensFraming framing);

}  // namespace orvelle
