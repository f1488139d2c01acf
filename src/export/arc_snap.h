#pragma once

#include <opencv2/core/types.hpp>
#include <vector>

#include "processing/outline_fit.h"

namespace orvelle {

// The points of a closed outline with every stretch that one of `shape`'s
// arcs (or its circle) describes moved onto that arc. A stretch moves only
// when its points lie within `tolerance` of the arc on average (root mean
// square), so that the arc says no more than the points do; lines and the
// stretches between pieces stay where they are. Order and count are kept.
std::vector<cv::Point2d> snapped_to_arcs(const std::vector<cv::Point2d>& points,
                                         const OutlineShape& shape, double tolerance);

// The same, and every stretch that one of `shape`'s lines describes moved
// onto that line (when its points lie within `tolerance` of it on average),
// with the point nearest each corner where two lines meet put on the corner
// when it lies within `corner_reach` of it (the shape's own tolerance): the
// points then reach exactly as far as the fitted outline, and an obtuse
// corner is not cut by the chord between its neighbouring points.
std::vector<cv::Point2d> snapped_to_outline(const std::vector<cv::Point2d>& points,
                                            const OutlineShape& shape, double tolerance,
                                            double corner_reach);

}  // namespace orvelle
