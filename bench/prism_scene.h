#pragma once

#include <vector>

#include "camera_scene.h"
#include "spread_scene.h"

namespace orvelle::bench {

// The board of on_uneven_board with its parts standing `thickness` inches
// tall, as prisms of straight walls, seen from the camera centre `camera`
// (board inches, z negative above the board). A ray to a board point is
// blocked by a part's material at the board, by its top face, and by its
// walls in between, outline and openings alike. With thickness 0 it is the
// shade of on_uneven_board itself.
Shade on_uneven_board_thick(const std::vector<FlatPart>& parts, cv::Point2d at, cv::Size2d size,
                            double falloff, cv::Point3d camera, double thickness);

}  // namespace orvelle::bench
