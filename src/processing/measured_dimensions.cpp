/*
 * Turns contours in picture pixels into widths, areas, circles and hole positions in inches.
 * measure_parts groups the contours while they are still in pixels, then measures each outline
 * before its holes, because hole positions are given relative to the outline's box.
 * measure_contour works in picture inches with Y down, and in_part_frame makes the turn to Y up at
 * the end. export_scale supplies a scale that already includes the export multipliers.
 */
#include "processing/measured_dimensions.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "processing/circle_fit.h"
#include "processing/parts.h"
#include "support/number_format.h"

namespace orvelle {

namespace {

// NaN fails the comparison and infinity fails isfinite, so both are rejected along with zero and
// negatives.
bool positive_finite(double value) { return value > 0 && std::isfinite(value); }

void check_positive(const char* name, double value) {
    if (!positive_finite(value)) {
        throw std::invalid_argument(std::string(name) + " must be a positive number, not " +
                                    format_shortest(value));
    }
}

// Edges longer than this many pixels get points along them for the circle
// test, so that a polygon with few corners is judged by its edges as well.
constexpr double kLongEdgePixels = 2.0;

// The contour with points at most a pixel apart along its long edges.
// Traced contours are dense already and pass unchanged.
SubpixelContour with_points_along_long_edges(const SubpixelContour& contour) {
    SubpixelContour dense;
    dense.reserve(contour.size());
    const std::size_t n = contour.size();
    for (std::size_t i = 0; i < n; ++i) {
        const cv::Point2d start = contour[i];
        // The modulo joins the last point to the first, so the closing edge is filled as well.
        const cv::Point2d step = contour[(i + 1) % n] - start;
        dense.push_back(start);
        const double length = std::hypot(step.x, step.y);
        if (length <= kLongEdgePixels) continue;
        const int pieces = static_cast<int>(std::ceil(length));
        // An edge 2.5 pixels long is cut into 3 pieces and gains 2 points. The loop stops before
        // the end point, which the next round adds as its own start.
        for (int k = 1; k < pieces; ++k) dense.push_back(start + step * (double(k) / pieces));
    }
    return dense;
}

// Inches with Y still downwards: each axis has its own scale, so a round
// hole only looks round after this step.
SubpixelContour to_inches(const SubpixelContour& contour, const MeasurementScale& scale) {
    SubpixelContour inches;
    inches.reserve(contour.size());
    for (const cv::Point2d& p : contour) {
        inches.emplace_back(p.x / scale.x_pixels_per_inch, p.y / scale.y_pixels_per_inch);
    }
    return inches;
}

// Converts picture inches (Y down) to the part frame of the given outline box.
PartPosition in_part_frame(const cv::Point2d& point, const cv::Rect2d& outline_box) {
    // In a box with top 1 and height 2, a point at Y 2.5 lies 1 + 2 - 2.5 = 0.5 inch above the
    // bottom edge.
    return {point.x - outline_box.x, outline_box.y + outline_box.height - point.y};
}

// One contour's figures before they are tied to a part. The centre inside figures.circle is still
// zero here; measure_parts fills it from circle_centre once the outline's box is known.
struct MeasuredContour {
    ContourDimensions figures;
    cv::Rect2d box;                            // picture inches
    std::optional<cv::Point2d> circle_centre;  // picture inches
};

MeasuredContour measure_contour(std::size_t index, const SubpixelContour& pixels,
                                const MeasurementScale& scale) {
    const SubpixelContour inches = to_inches(pixels, scale);
    MeasuredContour measured;
    measured.box = bounding_box(inches);
    measured.figures.contour = index;
    measured.figures.width = measured.box.width;
    measured.figures.height = measured.box.height;
    measured.figures.area = polygon_area(inches);

    // The smaller scale has the larger pixel, which sets the tolerance. At 100 pixels per inch
    // half a pixel is 0.005 in and wins; at 400 it is 0.00125 in and the 0.002 floor applies.
    const double half_pixel = 0.5 / std::min(scale.x_pixels_per_inch, scale.y_pixels_per_inch);
    const double tolerance = std::max(half_pixel, kMinCircleTolerance);
    // The four corners of a square lie exactly on one circle, so corners alone would pass it as
    // round. Points along its edges come as near as 0.5 to the centre of a 1 inch square, against
    // 0.707 at the corners, and fail the test. They are added before the conversion because their
    // spacing is counted in pixels.
    if (const auto fit = fit_circle(to_inches(with_points_along_long_edges(pixels), scale));
        fit && fit->max_deviation <= tolerance) {
        measured.circle_centre = fit->centre;
        measured.figures.circle = CircleDimensions{{}, 2 * fit->radius};
    }
    return measured;
}

}  // namespace

std::optional<MeasurementScale> export_scale(const ImageProcessor& processor,
                                             double scale_multiplier, double y_multiplier) {
    check_positive("The scale multiplier", scale_multiplier);
    check_positive("The Y multiplier", y_multiplier);
    const auto& x = processor.pixels_per_inch_x;
    const auto& y = processor.pixels_per_inch_y;
    if (!x || !y || *x == 0 || *y == 0) return std::nullopt;
    // Larger multipliers mean fewer pixels per inch and so larger figures: 100 in both axes with
    // multipliers 2 and 1.25 gives X 50 and Y 40.
    return MeasurementScale{*x / scale_multiplier, *y / scale_multiplier / y_multiplier};
}

MeasuredDimensions measure_parts(const SubpixelContourList& contours,
                                 const MeasurementScale& scale) {
    // Both values are divisors in to_inches, so they are checked before anything is measured.
    check_positive("The X pixels per inch", scale.x_pixels_per_inch);
    check_positive("The Y pixels per inch", scale.y_pixels_per_inch);

    MeasuredDimensions result;
    result.scale = scale;
    for (const PartContours& grouped : group_parts(contours)) {
        const MeasuredContour outline =
            measure_contour(grouped.outline, contours[grouped.outline], scale);
        PartDimensions part;
        part.outline = outline.figures;
        // measure_contour sets circle_centre and figures.circle together, so the one being present
        // makes it valid to dereference the other.
        if (outline.circle_centre) {
            part.outline.circle->centre = in_part_frame(*outline.circle_centre, outline.box);
        }
        part.net_area = part.outline.area;
        // The outline box's bottom left corner, still in picture inches: with Y down, the bottom
        // is the larger Y.
        const cv::Point2d corner(outline.box.x, outline.box.y + outline.box.height);
        for (std::size_t index : grouped.holes) {
            const MeasuredContour hole = measure_contour(index, contours[index], scale);
            HoleDimensions figures;
            figures.figures = hole.figures;
            const cv::Point2d centre = hole.circle_centre
                                           ? *hole.circle_centre
                                           : cv::Point2d(hole.box.x + hole.box.width / 2,
                                                         hole.box.y + hole.box.height / 2);
            figures.centre = in_part_frame(centre, outline.box);
            if (hole.circle_centre) figures.figures.circle->centre = figures.centre;
            // Measured in picture inches on both sides; flipping Y does not change a distance, so
            // it agrees with figures.centre.
            figures.distance_from_corner = std::hypot(centre.x - corner.x, centre.y - corner.y);
            // Material inside a hole is not added back, since group_parts makes it a part of its
            // own.
            part.net_area -= hole.figures.area;
            part.holes.push_back(figures);
        }
        result.parts.push_back(std::move(part));
    }
    return result;
}

}  // namespace orvelle
