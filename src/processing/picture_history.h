#pragma once

#include <opencv2/core.hpp>
#include <optional>
#include <string>

#include "processing/correction_chain.h"

namespace orvelle {

// Which capture corrections a picture has been through. A capture or an
// imported photo knows; a file opened as it is does not.
struct PictureHistory {
    bool known = false;
    bool lens = false;
    bool spatial = false;
    bool perspective = false;
};

// What correct_capture does with these corrections.
PictureHistory capture_history(const Corrections& corrections);

// "lens, grid, perspective", "no corrections", or "opened as it is" when
// the history is not known.
std::string history_text(const PictureHistory& history);

// The pictures a pixel scale holds for: those through the same stages (the
// perspective warp, the lens) as the picture it was measured on.
struct ScaleBasis {
    bool lens = false;
    bool perspective = false;
    // The warp's output size, which identifies a warped picture whose
    // history is not known.
    std::optional<cv::Size> warped_size;
    // Where the measured rectangle lay when the scale came from one on a
    // picture without the perspective warp: board inches (the rectangle's
    // top-left corner at the origin, x along its top side) to picture pixels.
    // With the lens calibration it says where the camera stands.
    std::optional<cv::Matx33d> board_to_picture;
};

// The basis of the scale a perspective correction sets: its own output.
ScaleBasis perspective_scale_basis(cv::Size warped_size, bool lens_calibrated);

// Why a picture of `size` with `history` cannot be measured with a scale of
// `pixels_per_inch` on `basis`; nothing when it can.
std::optional<std::string> scale_mismatch(const ScaleBasis& basis, const PictureHistory& history,
                                          cv::Size size, double pixels_per_inch);

}  // namespace orvelle
