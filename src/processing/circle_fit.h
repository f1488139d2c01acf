#pragma once

#include <opencv2/core.hpp>
#include <optional>
#include <vector>

namespace orvelle {

// The least-squares circle through a set of points, with how far the worst
// point lies from it.
struct CircleFit {
    cv::Point2d centre;
    double radius = 0;
    double max_deviation = 0;  // largest | distance to centre - radius |
};

// Algebraic fit (a linear solve) refined by Gauss-Newton steps on the
// geometric distances. Nothing for fewer than three points or points on
// one line.
std::optional<CircleFit> fit_circle(const std::vector<cv::Point2d>& points);

}  // namespace orvelle
