#pragma once

#include <opencv2/core.hpp>
#include <optional>
#include <string>

#include "corrections/correction_chain.h"
#include "support/length_unit.h"

namespace orvelle {

class CameraCalibration;

// Where the camera's centre of projection stands over the board: its height
// and the board point right under it (the nadir). The nadir is given in
// inches of the perspective-corrected picture (x right, y down from its
// top-left corner), the frame every traced point is measured in.
struct CameraPosition {
    double height = 0.0;  // inches above the board
    cv::Point2d nadir;    // inches
};

// A camera position, or why it is not known.
struct CameraPlacement {
    std::optional<CameraPosition> position;
    std::string unknown;  // empty when the position is known
};

// The centre of a pinhole camera with intrinsic matrix `camera` that sees
// the board plane through `board_to_picture` (board inches to picture
// pixels). Nothing when the homography does not describe a plane in front
// of such a camera.
std::optional<CameraPosition> camera_over_board(const cv::Matx33d& camera,
                                                const cv::Matx33d& board_to_picture);

// The camera's position from the stored corrections: the lens calibration
// says how the lens-corrected picture projects, the perspective correction
// (its matrix and output density) where the board plane lies in it.
CameraPlacement camera_from_corrections(const CameraCalibration* lens,
                                        const std::optional<PerspectiveWarp>& perspective,
                                        double perspective_px_per_inch);

// The same from a rectangle of known size measured on the lens-corrected
// picture (`board_to_picture`: the rectangle's inches to picture pixels,
// see ScaleBasis); the nadir is then in the rectangle's inches from its
// top-left corner.
CameraPlacement camera_from_rectangle(const CameraCalibration* lens,
                                      const cv::Matx33d& board_to_picture);

// "Camera position: 22.0 in above the board, over (7.2, 6.1) in" in the
// drawing unit, or "Camera position: not known ({reason})".
std::string camera_position_text(const CameraPlacement& placement, LengthUnit unit);

}  // namespace orvelle
