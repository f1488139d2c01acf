#include "export/arc_snap.h"

#include <cmath>
#include <limits>

namespace orvelle {

namespace {

// Pieces after the current one a point may belong to: a short piece (a
// corner's) may hold no point at all.
constexpr std::size_t kPiecesAhead = 3;

// Whether the ray from the centre through `p` crosses the arc (a whole
// turn for a circle).
bool within_sweep(const ArcGeometry& arc, const cv::Point2d& p) {
    if (std::fabs(arc.sweep) >= 2 * CV_PI) return true;
    const double angle = std::atan2(p.y - arc.centre.y, p.x - arc.centre.x);
    double turned = (angle - arc.start_angle) * (arc.sweep > 0 ? 1 : -1);
    turned = std::fmod(turned, 2 * CV_PI);
    if (turned < 0) turned += 2 * CV_PI;
    return turned <= std::fabs(arc.sweep);
}

cv::Point2d onto(const ArcGeometry& arc, const cv::Point2d& p) {
    const cv::Point2d v = p - arc.centre;
    const double r = std::hypot(v.x, v.y);
    return r > 0 ? arc.centre + v * (arc.radius / r) : p;
}

// Moves the points listed in `members` onto `arc` when they hug it.
void snap_members(std::vector<cv::Point2d>& points, const std::vector<std::size_t>& members,
                  const ArcGeometry& arc, double tolerance) {
    if (members.empty()) return;
    double squares = 0;
    for (const std::size_t i : members) {
        const double off =
            std::hypot(points[i].x - arc.centre.x, points[i].y - arc.centre.y) - arc.radius;
        squares += off * off;
    }
    if (squares > tolerance * tolerance * static_cast<double>(members.size())) return;
    for (const std::size_t i : members) points[i] = onto(arc, points[i]);
}

}  // namespace

std::vector<cv::Point2d> snapped_to_arcs(const std::vector<cv::Point2d>& points,
                                         const OutlineShape& shape, double tolerance) {
    std::vector<cv::Point2d> snapped = points;
    if (shape.circle) {
        std::vector<std::size_t> all(points.size());
        for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
        snap_members(snapped, all, {shape.circle->centre, shape.circle->radius, 0, 2 * CV_PI},
                     tolerance);
        return snapped;
    }
    const std::size_t n = shape.vertices.size();
    if (n < 2) return snapped;
    // Each point belongs to the piece nearest it; an arc takes those of its
    // points whose ray from the centre crosses it. The fit keeps the
    // points' order, so after the first point's piece (looked for among
    // all) only the last piece and the next few are candidates, so the cost
    // stays linear on outlines of hundreds of pieces.
    const auto distance = [&](std::size_t i, std::size_t k) {
        return distance_to_piece(points[i], shape.vertices[k].point,
                                 shape.vertices[(k + 1) % n].point, shape.vertices[k].bulge);
    };
    std::vector<std::vector<std::size_t>> members(n);
    std::size_t current = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const std::size_t first = i == 0 ? 0 : current + n - 1;
        const std::size_t count = i == 0 ? n : std::min<std::size_t>(n, kPiecesAhead + 2);
        double best = std::numeric_limits<double>::infinity();
        for (std::size_t step = 0; step < count; ++step) {
            const std::size_t k = (first + step) % n;
            const double d = distance(i, k);
            if (d < best) best = d, current = k;
        }
        members[current].push_back(i);
    }
    for (std::size_t k = 0; k < n; ++k) {
        if (shape.vertices[k].bulge == 0) continue;
        const ArcGeometry arc = arc_geometry(
            shape.vertices[k].point, shape.vertices[(k + 1) % n].point, shape.vertices[k].bulge);
        std::vector<std::size_t> on_arc;
        for (const std::size_t i : members[k])
            if (within_sweep(arc, points[i])) on_arc.push_back(i);
        snap_members(snapped, on_arc, arc, tolerance);
    }
    return snapped;
}

}  // namespace orvelle
