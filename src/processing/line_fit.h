#pragma once

#include <opencv2/core.hpp>
#include <vector>

namespace orvelle {

// The least-squares line through points (their principal axis): the mean
// and a unit direction, of either sense. The points must not be empty.
struct AxisFit {
    cv::Point2d mean;
    cv::Point2d direction;
};

AxisFit principal_axis(const std::vector<cv::Point2d>& points);

}  // namespace orvelle
