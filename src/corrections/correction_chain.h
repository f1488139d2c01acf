#pragma once

#include <opencv2/core.hpp>
#include <optional>
#include <stdexcept>

namespace orvelle {

class CameraCalibration;
class SpatialCalibration;

// Software brightness and contrast; 0 and 1.0 leave a frame as it is.
struct ImageAdjustment {
    int brightness = 0;
    double contrast = 1.0;
};

// A four-point perspective correction: where the board is warped to.
struct PerspectiveWarp {
    cv::Mat matrix;  // 3 x 3, CV_64F
    cv::Size size;   // output width, height
};

// What a scan capture is corrected with. Each stage runs only when its model
// is named here; the lens and the grid map also only when calibrated.
struct Corrections {
    ImageAdjustment adjustment;
    const CameraCalibration* lens = nullptr;
    const SpatialCalibration* spatial = nullptr;
    std::optional<PerspectiveWarp> perspective;
};

// A grid map made for pictures of another size than the one it would be
// applied to: using it would crop or pad the capture.
class SpatialMapMismatch : public std::runtime_error {
  public:
    SpatialMapMismatch(cv::Size map_size, cv::Size picture_size);
    cv::Size map_size;
    cv::Size picture_size;
};

// --- the stages; none changes its input ---

// Every channel value v becomes |v * contrast + brightness|, rounded and
// clamped to 0..255 (a negative result is reflected, not cut to 0).
cv::Mat adjust_brightness_contrast(const cv::Mat& frame, const ImageAdjustment& adjustment);
// The same into `adjusted`, reusing its memory when the size matches.
void adjust_brightness_contrast(const cv::Mat& frame, const ImageAdjustment& adjustment,
                                cv::Mat& adjusted);
// The lens model's undistorted picture, cropped to its valid region; the
// picture itself when the model is not calibrated. Throws std::runtime_error
// for a picture of another size than the calibration's photos.
cv::Mat undistort_lens(const cv::Mat& picture, const CameraCalibration& lens);
// The picture through the grid map; the picture itself when there is none.
// Throws SpatialMapMismatch when the map was made for another picture size.
cv::Mat correct_spatial(const cv::Mat& picture, const SpatialCalibration& spatial);
// The picture warped onto the board rectangle, exactly the warp's size,
// black outside the photographed area.
cv::Mat warp_perspective(const cv::Mat& picture, const PerspectiveWarp& warp);

// Why a frame of `frame_size` cannot go through the corrections: the lens
// calibration or the grid map was measured on pictures of another size (both
// sizes named), so its model does not describe this frame. Nothing when it
// fits, or when the size it was measured on is not recorded.
std::optional<std::string> frame_size_problem(cv::Size frame_size, const Corrections& corrections);

// The correction chain of a scan capture: adjustment, lens, grid map,
// perspective, in that order, each when it applies; a grid map measured on a
// perspective-corrected picture runs after the warp instead. Throws when a
// stage fails. Before a warp, the lens stage undistorts only the part of the
// picture the warp reads; the result is always a picture of its own.
cv::Mat correct_capture(const cv::Mat& frame, const Corrections& corrections);
// The same, giving up the frame: its pixels are freed as soon as the next
// stage's picture is made, so that a large photo is not held to the end.
cv::Mat correct_capture(cv::Mat&& frame, const Corrections& corrections);

// --- is this picture already lens-corrected? ---

// Where the current picture came from.
enum class PictureOrigin { capture, opened_file };

// A capture has been through the chain. An opened file counts as corrected
// unless the user asked for loaded pictures to be lens-corrected.
bool lens_correction_done(PictureOrigin origin, bool correct_loaded_pictures);

// The picture with the lens stage applied when it still owes it.
cv::Mat lens_corrected(const cv::Mat& picture, const CameraCalibration& lens, bool correction_done);

}  // namespace orvelle
