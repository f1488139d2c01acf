#include "export/arc_snap.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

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

// The piece of `shape` (not a circle) each point belongs to: the nearest.
// The fit keeps the points' order, so after the first point's piece
// (looked for among all) only the last piece and the next few are
// candidates, so the cost stays linear on outlines of hundreds of pieces.
std::vector<std::vector<std::size_t>> members_of_pieces(const std::vector<cv::Point2d>& points,
                                                        const OutlineShape& shape) {
    const std::size_t n = shape.vertices.size();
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
    return members;
}

cv::Point2d onto_segment(const cv::Point2d& p, const cv::Point2d& a, const cv::Point2d& b) {
    const cv::Point2d ab = b - a;
    const double squared = ab.dot(ab);
    const double t = squared > 0 ? std::clamp((p - a).dot(ab) / squared, 0.0, 1.0) : 0.0;
    return a + ab * t;
}

// Moves the members of the straight piece from `a` to `b` onto it when they
// scatter about it within `tolerance` (root mean square).
void snap_to_line(std::vector<cv::Point2d>& points, const std::vector<std::size_t>& members,
                  const cv::Point2d& a, const cv::Point2d& b, double tolerance) {
    if (members.empty()) return;
    double squares = 0;
    for (const std::size_t i : members) {
        const cv::Point2d off = points[i] - onto_segment(points[i], a, b);
        squares += off.dot(off);
    }
    if (squares > tolerance * tolerance * static_cast<double>(members.size())) return;
    for (const std::size_t i : members) points[i] = onto_segment(points[i], a, b);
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
    // An arc takes those of its points whose ray from the centre crosses it.
    const std::vector<std::vector<std::size_t>> members = members_of_pieces(points, shape);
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

std::vector<cv::Point2d> snapped_to_outline(const std::vector<cv::Point2d>& points,
                                            const OutlineShape& shape, double tolerance,
                                            double corner_reach) {
    std::vector<cv::Point2d> snapped = snapped_to_arcs(points, shape, tolerance);
    const std::size_t n = shape.vertices.size();
    if (shape.circle || n < 2) return snapped;
    const std::vector<std::vector<std::size_t>> members = members_of_pieces(points, shape);
    for (std::size_t k = 0; k < n; ++k) {
        if (shape.vertices[k].bulge != 0) continue;
        snap_to_line(snapped, members[k], shape.vertices[k].point,
                     shape.vertices[(k + 1) % n].point, tolerance);
    }
    // Where two lines meet at a corner the point nearest it becomes the
    // corner itself, so that the drawing reaches as far as the outline does.
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t before = (k + n - 1) % n;
        if (shape.vertices[k].bulge != 0 || shape.vertices[before].bulge != 0) continue;
        const cv::Point2d& corner = shape.vertices[k].point;
        std::optional<std::size_t> nearest;
        double best = corner_reach;
        for (const std::size_t side : {before, k}) {
            for (const std::size_t i : members[side]) {
                const double d = std::hypot(snapped[i].x - corner.x, snapped[i].y - corner.y);
                if (d <= best) best = d, nearest = i;
            }
        }
        if (nearest) snapped[*nearest] = corner;
    }
    return snapped;
}

}  // namespace orvelle
