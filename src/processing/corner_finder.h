#pragma once

#include <opencv2/core.hpp>
#include <optional>

#include "processing/reference_rectangle.h"

namespace orvelle {

// The four corners of the printed perspective target: the centres of its
// corner crosshairs, where the centre lines of the frame meet. Found on the
// grey picture to a fraction of a pixel by fitting a line along the centre of
// each side of the frame and intersecting neighbouring sides. Returned in
// picking order (top-left, top-right, bottom-right, bottom-left), or nothing
// when the picture shows no such frame.
std::optional<Corners> find_pattern_corners(const cv::Mat& picture);

// The four corners of the largest dark, roughly rectangular shape on the lit
// board: each side's edge fitted as a line (through the half-way brightness
// between board and shape), neighbouring sides intersected. Picking order,
// or nothing when there is no such shape.
std::optional<Corners> find_rectangle_corners(const cv::Mat& picture);

// The corners a scale is taken from: the printed perspective target's
// crosshair centres when the picture shows the target, else the corners of
// the largest dark rectangle. Picking order, or nothing.
std::optional<Corners> find_scale_corners(const cv::Mat& picture);

}  // namespace orvelle
