/*
 * Thins closed outlines in two independent ways: by distance from the simplified line and by edge
 * length. For the first, the outline is split at its first point and the point farthest from it,
 * and each chain is refined by keeping its worst point until none strays beyond the tolerance. The
 * result is gathered as indices in source order, which the point version then looks up. Shortening
 * by edge length is a single walk that compares with the last kept point.
 */
#include "processing/outline_simplify.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace orvelle {

namespace {

// Squared, so that the search for the farthest point needs no roots.
double squared_distance_to_segment(cv::Point2d p, cv::Point2d a, cv::Point2d b) {
    // Clamping t measures past the ends to the nearer end: for a = (0,0), b = (10,0), p = (12,0),
    // t goes from 1.2 to 1 and the result is 4. Coinciding ends use t = 0, which avoids dividing
    // by zero.
    const cv::Point2d ab = b - a;
    const double length_sq = ab.dot(ab);
    const double t = length_sq == 0.0 ? 0.0 : std::clamp((p - a).dot(ab) / length_sq, 0.0, 1.0);
    const cv::Point2d off = p - (a + ab * t);
    return off.dot(off);
}

// Marks the points of the open chain first..last (indices modulo n) that
// must stay. An explicit stack: outlines of tens of thousands of points
// would run a recursion deep.
void mark_chain(const std::vector<cv::Point2d>& points, std::size_t first, std::size_t last,
                double tolerance, std::vector<char>& keep) {
    const std::size_t n = points.size();
    std::vector<std::pair<std::size_t, std::size_t>> pending{{first, last}};
    while (!pending.empty()) {
        const auto [from, to] = pending.back();
        pending.pop_back();
        // Adding n before the modulo keeps the unsigned difference from wrapping. With n = 10, the
        // chain from 7 to 10 has span 3 and ends at point 0.
        const std::size_t span = (to + n - from) % n;
        if (span < 2) continue;
        double worst = -1.0;
        std::size_t worst_at = from;
        for (std::size_t k = 1; k < span; ++k) {
            const std::size_t i = (from + k) % n;
            const double d = squared_distance_to_segment(points[i], points[from], points[to % n]);
            if (d > worst) {
                worst = d;
                worst_at = i;
            }
        }
        // A point exactly at the tolerance is dropped. Otherwise the worst point becomes an end of
        // both halves, so each is measured against a closer line.
        if (worst > tolerance * tolerance) {
            keep[worst_at] = 1;
            pending.push_back({from, worst_at});
            pending.push_back({worst_at, to});
        }
    }
}

}  // namespace

std::vector<std::size_t> simplify_closed_indices(const std::vector<cv::Point2d>& points,
                                                 double tolerance) {
    const std::size_t n = points.size();
    std::vector<std::size_t> kept;
    if (n < 3) {
        for (std::size_t i = 0; i < n; ++i) kept.push_back(i);
        return kept;
    }
    // The point farthest from the first splits the outline into two chains.
    std::size_t far = 0;
    // Starting below zero makes far at least 1 even when all points coincide, so neither chain
    // spans the whole outline, which would count as span 0.
    double far_distance = -1.0;
    for (std::size_t i = 1; i < n; ++i) {
        const double d = std::hypot(points[i].x - points[0].x, points[i].y - points[0].y);
        if (d > far_distance) {
            far_distance = d;
            far = i;
        }
    }
    std::vector<char> keep(n, 0);
    keep[0] = 1;
    keep[far] = 1;
    mark_chain(points, 0, far, tolerance, keep);
    mark_chain(points, far, n, tolerance, keep);
    for (std::size_t i = 0; i < n; ++i) {
        if (keep[i]) kept.push_back(i);
    }
    return kept;
}

std::vector<cv::Point2d> simplify_closed(const std::vector<cv::Point2d>& points, double tolerance) {
    std::vector<cv::Point2d> kept;
    for (std::size_t i : simplify_closed_indices(points, tolerance)) kept.push_back(points[i]);
    return kept;
}

std::vector<cv::Point2d> merge_short_edges(const std::vector<cv::Point2d>& points,
                                           double min_length) {
    // The negated test also returns the points unchanged for a NaN length.
    if (points.size() < 3 || !(min_length > 0)) return points;
    const auto apart = [min_length](cv::Point2d a, cv::Point2d b) {
        return std::hypot(b.x - a.x, b.y - a.y) >= min_length;
    };
    std::vector<cv::Point2d> kept{points.front()};
    for (std::size_t i = 1; i < points.size(); ++i) {
        // Measuring from the last kept point lets short steps add up: with a minimum of 1 and x at
        // 0, 0.4, 0.8 and 1.2, the point at 1.2 stays.
        if (apart(kept.back(), points[i])) kept.push_back(points[i]);
    }
    while (kept.size() > 2 && !apart(kept.back(), kept.front())) kept.pop_back();
    return kept;
}

}  // namespace orvelle
