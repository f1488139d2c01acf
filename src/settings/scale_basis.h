#pragma once

#include <opencv2/core.hpp>
#include <optional>

namespace orvelle {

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
inline ScaleBasis perspective_scale_basis(cv::Size warped_size, bool lens_calibrated) {
    ScaleBasis basis;
    basis.lens = lens_calibrated;
    basis.perspective = true;
    basis.warped_size = warped_size;
    return basis;
}

}  // namespace orvelle
