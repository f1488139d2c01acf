#pragma once

#include <functional>
#include <opencv2/core.hpp>
#include <vector>

namespace orvelle {

// Points along a curve given by `at` over [from, to], split until every
// chord lies within `chord` of the curve at its middle (and at most 2^14
// pieces), so that the straight pieces stand for the curve.
std::vector<cv::Point2d> flatten_curve(const std::function<cv::Point2d(double)>& at, double from,
                                       double to, double chord);

// A NURBS curve's point at parameter `t` (de Boor), with control points,
// weights (1 when empty) and the knot vector as DXF stores them.
cv::Point2d spline_point(int degree, const std::vector<cv::Point2d>& control,
                         const std::vector<double>& weights, const std::vector<double>& knots,
                         double t);

}  // namespace orvelle
