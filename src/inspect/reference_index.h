#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "inspect/reference_drawing.h"

namespace orvelle {

// The nearest piece of a drawing to a point, found through a grid of cells
// so that thousands of traced points stay quick against hundreds of pieces.
struct NearestPiece {
    int loop = -1;
    int piece = -1;
    PieceProjection projection;
};

class ReferenceIndex {
  public:
    explicit ReferenceIndex(const ReferenceDrawing& drawing);
    // Over every loop, or only over `loop` when it is 0 or more.
    NearestPiece nearest(const cv::Point2d& p, int loop = -1) const;
    const ReferenceDrawing& drawing() const { return drawing_; }

  private:
    struct Entry {
        int loop;
        int piece;
    };
    const ReferenceDrawing& drawing_;
    cv::Rect2d box_;
    double cell_ = 0.1;
    int columns_ = 1, rows_ = 1;
    std::vector<std::vector<Entry>> cells_;
    NearestPiece brute_force(const cv::Point2d& p, int loop) const;
};

}  // namespace orvelle
