/*
 * Converts traced contours to real-valued points, fills in long polygon edges and measures
 * enclosed area, treating the last point as joined to the first.
 */
#include "processing/subpixel_contour.h"

#include <cmath>

namespace orvelle {

SubpixelContourList to_subpixel(const ContourList& contours) {
    SubpixelContourList converted;
    converted.reserve(contours.size());
    for (const Contour& contour : contours) converted.emplace_back(contour.begin(), contour.end());
    return converted;
}

SubpixelContour with_points_along_long_edges(const SubpixelContour& contour) {
    constexpr double kLongEdgePixels = 2.0;
    SubpixelContour dense;
    dense.reserve(contour.size());
    const std::size_t n = contour.size();
    for (std::size_t i = 0; i < n; ++i) {
        const cv::Point2d start = contour[i];
        const cv::Point2d step = contour[(i + 1) % n] - start;
        dense.push_back(start);
        const double length = std::hypot(step.x, step.y);
        if (length <= kLongEdgePixels) continue;
        // Rounding up keeps the spacing within a pixel: an edge of 2.5 makes 3 pieces, so 2 points
        // are added. Both end points are left out, as the outer loop adds them.
        const int pieces = static_cast<int>(std::ceil(length));
        for (int k = 1; k < pieces; ++k) dense.push_back(start + step * (double(k) / pieces));
    }
    return dense;
}

double contour_area(const SubpixelContour& contour) {
    double twice = 0.0;
    for (std::size_t i = 0, n = contour.size(); i < n; ++i) {
        const cv::Point2d& a = contour[i];
        const cv::Point2d& b = contour[(i + 1) % n];
        // Shoelace sum: its sign depends on the direction of the round, so it is dropped at the
        // end. An empty contour gives 0.
        twice += a.x * b.y - b.x * a.y;
    }
    return std::fabs(twice) / 2.0;
}

}  // namespace orvelle
