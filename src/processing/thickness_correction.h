#pragma once

#include <cstddef>
#include <opencv2/core.hpp>
#include <optional>
#include <vector>

#include "processing/camera_position.h"
#include "processing/subpixel_contour.h"

namespace orvelle {

// A part of real thickness stands above the board, and the camera sees its
// top edges from an angle: where the outline faces away from the nadir (the
// board point right under the camera) the silhouette is the top edge,
// pushed outward by d t / (H - t) at a distance d from the nadir; where it
// faces the nadir it is the bottom edge itself. Openings look smaller, and
// narrow ones close.
//
// This is not one of the correction chain's stages (CorrectionStage): those
// change pixels before tracing and map single points through one picture
// size to another, while this moves traced contours after tracing, needs the
// scale and the camera's place, and decides per stretch of an outline which
// edge it sees. The photo path runs it on the traced contours (measure_found).
struct PartHeight {
    double thickness = 0.0;  // inches
    CameraPosition camera;
    // Where the board lies in the picture when it is not the perspective
    // warp's (a scale from a rectangle on the lens-corrected picture): the
    // camera's nadir is then in that rectangle's inches.
    std::optional<cv::Matx33d> board_to_picture{};
};

// What the part's height hides, per part (by its outline's position in the
// contour list).
struct HiddenByHeight {
    std::size_t outline = 0;
    // Openings narrower than this along the line from the nadir do not show
    // at all (inches): the most the part's top edge moves anywhere on it.
    double openings_below = 0.0;
    // Openings found whose wall hides as much of them as shows, by contour.
    std::vector<std::size_t> narrowed;
};

// Moves every located edge point that the silhouette shows at the part's top
// edge back onto the footprint: P' = N + (P - N) (H - t) / H. A point is a
// top-edge point where the outline's outward direction (from material toward
// light; into the opening for an opening's rim) faces away from the nadir.
// A stretch that runs along the line from the nadir between a top and a
// bottom stretch is the projection of a wall and goes; where the two
// stretches meet at a sharp corner, the corner is where their lines meet.
// `pixels_per_inch` is the picture's scale; contours keep their order.
// Returns one entry per part.
std::vector<HiddenByHeight> correct_for_height(SubpixelContourList& contours,
                                               const PartHeight& height,
                                               cv::Point2d pixels_per_inch);

}  // namespace orvelle
