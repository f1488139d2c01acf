#pragma once

#include <opencv2/core.hpp>
#include <optional>
#include <string>

#include "corrections/adjustment_stage.h"
#include "corrections/grid_map_stage.h"
#include "corrections/lens_stage.h"
#include "corrections/perspective_stage.h"

namespace orvelle {

class CameraCalibration;
class SpatialCalibration;

// What a scan capture is corrected with. Each stage runs only when its model
// is named here; the lens and the grid map also only when calibrated. The
// stages themselves are made from this by correction_stages.
struct Corrections {
    ImageAdjustment adjustment;
    const CameraCalibration* lens = nullptr;
    const SpatialCalibration* spatial = nullptr;
    std::optional<PerspectiveWarp> perspective;
};

// Why a frame of `frame_size` cannot go through the corrections: the lens
// calibration or the grid map was measured on pictures of another size (both
// sizes named), so its model does not describe this frame. Nothing when it
// fits, or when the size it was measured on is not recorded.
std::optional<std::string> frame_size_problem(cv::Size frame_size, const Corrections& corrections);

// The correction chain of a scan capture: adjustment, lens, grid map,
// perspective, in that order, each when it applies; a grid map measured on a
// perspective-corrected picture runs after the warp instead. Throws when a
// stage fails. A stage followed by one that reads only part of its picture
// (the lens before a warp) makes only that part; the result is always a
// picture of its own.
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

}  // namespace orvelle
