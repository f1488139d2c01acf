#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "inspect/drawing_piece.h"

namespace orvelle::testing {

// A 4 x 2.5 inch plate (inches, Y up, bottom-left corner at the origin): a
// 0.15 inch chamfer at the bottom-right corner, a 0.3 inch fillet at the
// top-right, square corners on the left, a 0.5 inch hole at (1, 1.25) and a
// 0.75 inch hole at (2.6, 1.4). As cut, with at most one defect.
enum class Defect { none, hole_oversize, hole_moved, edge_short, chamfer_missing };

// What each defect is, inches: the small hole's diameter grows by it, the
// large hole moves right by it, the left edge moves in by it.
inline constexpr double kDefectSize = 0.012;

struct CutPlate {
    std::vector<std::vector<DrawingPiece>> loops;  // outline first, then holes
};
CutPlate cut_plate(Defect defect, double size = kDefectSize);

// Where the part lies on the board, and which side up.
struct Placement {
    double angle_degrees = 0;
    cv::Point2d centre{8, 5};  // board inches of the plate's middle
    bool face_down = false;
};

// A photograph, as taken straight down and already corrected, of the cut
// plate lying on a lit board `board` inches large at `ppi` pixels per inch:
// anti-aliased edges, lens blur, uneven light and sensor noise.
cv::Mat plate_photo(const CutPlate& plate, const Placement& placement, double ppi,
                    cv::Size2d board = {16, 10}, unsigned seed = 1);

}  // namespace orvelle::testing
