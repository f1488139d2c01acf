#pragma once

#include <opencv2/core.hpp>
#include <random>
#include <vector>

#include "camera_scene.h"

namespace orvelle::bench {

// The program's own printed perspective target (16 x 10 inch frame on a
// 17 x 11 inch sheet), rendered from its PDF by poppler, lying on the lit
// board with the frame's top-left corner at `at` (board inches). Empty when
// poppler cannot render it.
Shade perspective_pattern(cv::Point2d at);

// Corners as a user's clicks place them: each moved in a random direction
// by up to `error` pixels (uniform over the disc), from a seeded generator.
std::vector<cv::Point2d> clicked(const std::vector<cv::Point2d>& corners, double error,
                                 unsigned seed);

}  // namespace orvelle::bench
