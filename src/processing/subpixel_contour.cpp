/*
 * Converts pixel contours to real-valued ones and measures enclosed area by the shoelace sum.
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

double contour_area(const SubpixelContour& contour) {
    double twice = 0.0;
    for (std::size_t i = 0, n = contour.size(); i < n; ++i) {
        const cv::Point2d& a = contour[i];
        // The modulo joins the last point to the first; an empty contour skips the loop and gives
        // 0.
        const cv::Point2d& b = contour[(i + 1) % n];
        twice += a.x * b.y - b.x * a.y;
    }
    // A 2 by 2 square sums to 8 or -8 depending on point order, so 4 either way.
    return std::fabs(twice) / 2.0;
}

}  // namespace orvelle
