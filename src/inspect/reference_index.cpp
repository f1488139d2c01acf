/*
 * Answers which piece of a drawing lies closest to a point. The constructor lays a square grid
 * over the drawing and lists in each cell the pieces whose sample points fall there. A query
 * starts at the point's own cell and looks outwards ring by ring until no farther cell could hold
 * anything closer. Points off the grid, and points with no piece in the rings searched, are
 * measured against the pieces one by one. The drawing is held by reference, so it must outlive the
 * index and keep its loops unchanged.
 */
#include "inspect/reference_index.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvelle {

ReferenceIndex::ReferenceIndex(const ReferenceDrawing& drawing) : drawing_(drawing) {
    double x0 = std::numeric_limits<double>::max(), y0 = x0;
    double x1 = -x0, y1 = -x0;
    for (const ReferenceLoop& loop : drawing.loops) {
        for (const cv::Point2d& p : loop.polygon) {
            x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        }
    }
    const double size = std::max(x1 - x0, y1 - y0);
    // A drawing 8 by 4 inches gets cells of 0.125, a box of 8.25 by 4.25 with one cell of margin
    // all round, and 67 by 35 cells. The lower limit keeps the cell size above zero for tiny
    // drawings.
    cell_ = std::max(size / 64.0, 1e-3);
    box_ = cv::Rect2d(x0 - cell_, y0 - cell_, (x1 - x0) + 2 * cell_, (y1 - y0) + 2 * cell_);
    columns_ = static_cast<int>(std::ceil(box_.width / cell_)) + 1;
    rows_ = static_cast<int>(std::ceil(box_.height / cell_)) + 1;
    cells_.assign(static_cast<std::size_t>(columns_) * rows_, {});
    for (int l = 0; l < static_cast<int>(drawing.loops.size()); ++l) {
        const auto& pieces = drawing.loops[l].pieces;
        for (int k = 0; k < static_cast<int>(pieces.size()); ++k) {
            // Each piece in every cell its flattened points pass through.
            std::vector<int> marked;
            for (const cv::Point2d& p : piece_points(pieces[k], cell_ / 2, cell_ / 4)) {
                const int cx =
                    std::clamp(static_cast<int>((p.x - box_.x) / cell_), 0, columns_ - 1);
                const int cy = std::clamp(static_cast<int>((p.y - box_.y) / cell_), 0, rows_ - 1);
                const int index = cy * columns_ + cx;
                // Several points of a piece may share a cell; the piece is listed there once.
                if (std::find(marked.begin(), marked.end(), index) != marked.end()) continue;
                marked.push_back(index);
                cells_[index].push_back({l, k});
            }
        }
    }
}

NearestPiece ReferenceIndex::brute_force(const cv::Point2d& p, int loop) const {
    NearestPiece best;
    // If `loop` has no pieces, this distance and the piece index of -1 come back unchanged.
    best.projection.distance = std::numeric_limits<double>::max();
    for (int l = 0; l < static_cast<int>(drawing_.loops.size()); ++l) {
        if (loop >= 0 && l != loop) continue;
        const auto& pieces = drawing_.loops[l].pieces;
        for (int k = 0; k < static_cast<int>(pieces.size()); ++k) {
            const PieceProjection projection = project_on_piece(pieces[k], p);
            if (projection.distance < best.projection.distance) best = {l, k, projection};
        }
    }
    return best;
}

NearestPiece ReferenceIndex::nearest(const cv::Point2d& p, int loop) const {
    // floor() rather than a bare cast, which would round -0.5 to 0 and take a point just off the
    // grid for one in the first cell.
    const int cx = static_cast<int>(std::floor((p.x - box_.x) / cell_));
    const int cy = static_cast<int>(std::floor((p.y - box_.y) / cell_));
    const bool inside = cx >= 0 && cy >= 0 && cx < columns_ && cy < rows_;
    if (!inside) return brute_force(p, loop);
    NearestPiece best;
    best.projection.distance = std::numeric_limits<double>::max();
    constexpr int kRings = 8;
    for (int ring = 0; ring <= kRings; ++ring) {
        for (int y = cy - ring; y <= cy + ring; ++y) {
            for (int x = cx - ring; x <= cx + ring; ++x) {
                // Only the rim of the square, as earlier rings covered its inside.
                if (std::max(std::abs(x - cx), std::abs(y - cy)) != ring) continue;
                if (x < 0 || y < 0 || x >= columns_ || y >= rows_) continue;
                for (const Entry& entry : cells_[y * columns_ + x]) {
                    if (loop >= 0 && entry.loop != loop) continue;
                    const PieceProjection projection =
                        project_on_piece(drawing_.loops[entry.loop].pieces[entry.piece], p);
                    if (projection.distance < best.projection.distance)
                        best = {entry.loop, entry.piece, projection};
                }
            }
        }
        // Anything in a farther ring lies at least `ring` cells away.
        if (best.piece >= 0 && best.projection.distance <= ring * cell_) return best;
    }
    return best.piece >= 0 ? best : brute_force(p, loop);
}

}  // namespace orvelle
