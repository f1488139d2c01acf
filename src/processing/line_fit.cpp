/*
 * Fits a line by taking the direction in which the points scatter most about their mean.
 */
#include "processing/line_fit.h"

#include <cmath>

namespace orvelle {

AxisFit principal_axis(const std::vector<cv::Point2d>& points) {
    cv::Point2d mean(0, 0);
    for (const cv::Point2d& p : points) mean += p;
    mean *= 1.0 / static_cast<double>(points.size());
    double sxx = 0, sxy = 0, syy = 0;
    for (const cv::Point2d& p : points) {
        const cv::Point2d d = p - mean;
        sxx += d.x * d.x;
        sxy += d.x * d.y;
        syy += d.y * d.y;
    }
    // Points (0,0), (1,1), (2,2) give sxx = syy = sxy = 2; atan2(4, 0) is 90 degrees, halved to
    // 45.
    const double angle = 0.5 * std::atan2(2 * sxy, sxx - syy);
    return {mean, cv::Point2d(std::cos(angle), std::sin(angle))};
}

}  // namespace orvelle
