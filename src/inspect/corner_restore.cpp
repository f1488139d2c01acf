/*
 * Walks a closed outline of lines and arcs looking for a long line, a short run of pieces and
 * another long line, and replaces the run with the point where the two lines cross. Each
 * replacement changes the vertex numbering, so the search then starts afresh, until a full pass
 * finds nothing to replace.
 */
#include "inspect/corner_restore.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace orvelle {

namespace {

double piece_length(const OutlineVertex& from, const cv::Point2d& to) {
    const double chord = cv::norm(to - from.point);
    if (from.bulge == 0) return chord;
    // The bulge is the tangent of a quarter of the arc's sweep, so a bulge of 1 is a half circle,
    // with length chord * pi / 2.
    const double sweep = 4 * std::atan(std::abs(from.bulge));
    return sweep < 1e-9 ? chord : chord / (2 * std::sin(sweep / 2)) * sweep;
}

std::optional<cv::Point2d> meeting_point(cv::Point2d a0, cv::Point2d a1, cv::Point2d b0,
                                         cv::Point2d b1) {
    const cv::Point2d da = a1 - a0, db = b1 - b0;
    const double cross = da.x * db.y - da.y * db.x;
    // Parallel lines have no single crossing, and dividing by their zero cross product would fail.
    if (std::abs(cross) < 1e-12) return std::nullopt;
    const double t = ((b0.x - a0.x) * db.y - (b0.y - a0.y) * db.x) / cross;
    return a0 + t * da;
}

}  // namespace

OutlineShape restore_corners(const OutlineShape& shape, double longest_bridge) {
    if (shape.circle || shape.vertices.size() < 4) return shape;
    std::vector<OutlineVertex> v = shape.vertices;
    const double longest_line = 3 * longest_bridge;
    const double least_turn = 20 * CV_PI / 180;
    bool changed = true;
    // Each change drops at least one vertex, so this ends.
    while (changed && v.size() >= 4) {
        changed = false;
        const std::size_t n = v.size();
        for (std::size_t a = 0; a < n && !changed; ++a) {
            // A long straight piece a -> a+1, then short pieces up to b.
            const std::size_t a1 = (a + 1) % n;
            if (v[a].bulge != 0 || piece_length(v[a], v[a1].point) < longest_line) continue;
            double bridge = 0;
            std::size_t b = a1;
            int bridged = 0;
            // The limit stops b at the vertex before a, so the run cannot swallow the first line.
            while (bridged < static_cast<int>(n) - 2) {
                const double length = piece_length(v[b], v[(b + 1) % n].point);
                if (v[b].bulge == 0 && length >= longest_line) break;
                bridge += length;
                if (bridge >= longest_bridge) break;
                b = (b + 1) % n;
                ++bridged;
            }
            const std::size_t b1 = (b + 1) % n;
            if (bridged == 0 || bridge >= longest_bridge || v[b].bulge != 0 ||
                piece_length(v[b], v[b1].point) < longest_line)
                continue;
            const cv::Point2d da = v[a1].point - v[a].point, db = v[b1].point - v[b].point;
            // Zero means straight on and 90 degrees a square corner; the clamp keeps rounding
            // error from making acos return NaN.
            const double turn =
                std::acos(std::clamp(da.dot(db) / (cv::norm(da) * cv::norm(db)), -1.0, 1.0));
            if (turn < least_turn) continue;
            const auto corner = meeting_point(v[a].point, v[a1].point, v[b].point, v[b1].point);
            // Lines at a shallow angle can cross far off; with a longest_bridge of 0.1, a corner
            // over 0.2 from the first line's end is refused.
            if (!corner || cv::norm(*corner - v[a1].point) > 2 * longest_bridge) continue;
            // Vertex a+1 becomes the corner; the bridge's inner vertices go.
            v[a1].point = *corner;
            // The second line now leaves this vertex, so the old piece's bulge must not stay.
            v[a1].bulge = 0;
            std::vector<OutlineVertex> kept;
            for (std::size_t i = 0; i < n; ++i) {
                bool inner = false;
                // Indices wrap: with n = 8, a1 = 6 and b = 0, vertices 7 and 0 go.
                for (std::size_t k = (a1 + 1) % n; k != (b + 1) % n; k = (k + 1) % n)
                    inner = inner || k == i;
                if (!inner) kept.push_back(v[i]);
            }
            v = std::move(kept);
            changed = true;
        }
    }
    OutlineShape result;
    result.vertices = std::move(v);
    return result;
}

}  // namespace orvelle
