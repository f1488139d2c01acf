#pragma once

#include <opencv2/core/types.hpp>
#include <vector>

namespace orvelle {

// Douglas-Peucker on a closed outline of real points: keeps the fewest
// vertices such that every dropped point lies within `tolerance` of the
// outline through the kept ones. The tolerance is absolute (the points' own
// units), so a long straight edge is kept where it is instead of being cut
// by a share of the perimeter. The first point is always kept; order stays.
std::vector<cv::Point2d> simplify_closed(const std::vector<cv::Point2d>& points, double tolerance);

// The same, as the indices of the kept points, in order.
std::vector<std::size_t> simplify_closed_indices(const std::vector<cv::Point2d>& points,
                                                 double tolerance);

// Drops every vertex nearer than `min_length` to the last kept one (and a
// last vertex that near the first), so that no edge of the closed outline is
// shorter than the drawing writes and the outline has no gaps.
std::vector<cv::Point2d> merge_short_edges(const std::vector<cv::Point2d>& points,
                                           double min_length);

}  // namespace orvelle
