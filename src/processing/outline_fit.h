#pragma once

#include <opencv2/core.hpp>
#include <optional>
#include <vector>

namespace orvelle {

// A corner of a closed polyline and the piece that leaves it for the next
// corner: a straight line for a bulge of 0, else an arc whose bulge is the
// tangent of a quarter of its sweep, positive counter-clockwise (as DXF
// LWPOLYLINE bulges are, with Y up).
struct OutlineVertex {
    cv::Point2d point;
    double bulge = 0;
};

struct OutlineCircle {
    cv::Point2d centre;
    double radius = 0;
};

// One closed contour as CAD wants it: a circle, or a closed run of lines
// and arcs (the last vertex joins the first).
struct OutlineShape {
    std::optional<OutlineCircle> circle;
    std::vector<OutlineVertex> vertices;
};

// Fits lines and arcs to a closed contour. Contract: every source point lies
// within `tolerance` of the fitted geometry (same units as the points), and
// where the source runs smoothly from a line into an arc the pieces meet
// (nearly) tangent. A contour that fits one circle within the tolerance
// becomes that circle; straight runs become single lines. Never leaves a
// gap: consecutive pieces share their vertex.
OutlineShape fit_outline(const std::vector<cv::Point2d>& contour, double tolerance);

// Centre, radius and signed sweep (radians, counter-clockwise positive) of
// the arc from `start` to `end` with `bulge` (not 0).
struct ArcGeometry {
    cv::Point2d centre;
    double radius = 0;
    double start_angle = 0;
    double sweep = 0;
};
ArcGeometry arc_geometry(const cv::Point2d& start, const cv::Point2d& end, double bulge);

// Shortest distance from `p` to the piece from `start` to `end` with `bulge`.
double distance_to_piece(const cv::Point2d& p, const cv::Point2d& start, const cv::Point2d& end,
                         double bulge);

// Points along the whole shape no farther than `step` apart (corners
// included), for drawing extents and checks.
std::vector<cv::Point2d> sample_outline(const OutlineShape& shape, double step);

// Smallest axis-aligned box holding the fitted geometry (arc bulges
// included).
cv::Rect2d outline_bounds(const OutlineShape& shape);

// The same shape moved by `offset`.
OutlineShape moved_outline(OutlineShape shape, const cv::Point2d& offset);

}  // namespace orvelle
