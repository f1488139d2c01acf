/*
 * Turns pixel contours into parts measured in inches. group_parts decides which contour is an
 * outline and which are its holes, and in_inches scales each axis by its own factor. The outline
 * is stored first, and outline_area relies on that order.
 */
#include "inspect/traced_parts.h"

#include <algorithm>
#include <cmath>

#include "processing/parts.h"

namespace orvelle {

namespace {

std::vector<cv::Point2d> in_inches(const SubpixelContour& contour, const MeasurementScale& scale) {
    std::vector<cv::Point2d> points;
    points.reserve(contour.size());
    // The picture's Y runs down; the drawing's up, so a face-up part is not
    // taken for a mirrored one.
    for (const cv::Point2d& p : contour)
        points.emplace_back(p.x / scale.x_pixels_per_inch, -p.y / scale.y_pixels_per_inch);
    return points;
}

}  // namespace

std::vector<TracedContours> traced_parts(const SubpixelContourList& edges,
                                         const MeasurementScale& scale) {
    std::vector<TracedContours> parts;
    for (const PartContours& group : group_parts(edges)) {
        TracedContours part;
        // The smaller scale gives the larger pixel: at 100 and 200 pixels per inch this is 0.01
        // inch.
        part.pixel = 1.0 / std::min(scale.x_pixels_per_inch, scale.y_pixels_per_inch);
        part.contours.push_back(in_inches(edges[group.outline], scale));
        for (std::size_t hole : group.holes) part.contours.push_back(in_inches(edges[hole], scale));
        parts.push_back(std::move(part));
    }
    return parts;
}

double outline_area(const TracedContours& part) {
    if (part.contours.empty()) return 0;
    const auto& outline = part.contours.front();
    double twice = 0;
    for (std::size_t i = 0; i < outline.size(); ++i) {
        const cv::Point2d& a = outline[i];
        const cv::Point2d& b = outline[(i + 1) % outline.size()];
        // Shoelace sum, whose sign depends on the winding, hence the abs below. The modulo closes
        // the outline. A unit square sums to 2, giving area 1.
        twice += a.x * b.y - b.x * a.y;
    }
    return std::abs(twice) / 2;
}

}  // namespace orvelle
