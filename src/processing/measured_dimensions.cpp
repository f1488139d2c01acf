#include "processing/measured_dimensions.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "processing/circle_fit.h"
#include "processing/outline_fit.h"
#include "processing/part_outlines.h"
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

// The fitted outline's box `fitted` where each of its sides lies within
// `tolerance` of the points' own box `points`: the fit holds every point that
// close, so a side farther off is an arc bulging between points (a sparse or
// pixel-stepped contour), not the part.
cv::Rect2d trusted_box(const cv::Rect2d& points, const cv::Rect2d& fitted, double tolerance) {
    const auto side = [&](double own, double fit) {
        return std::fabs(fit - own) <= tolerance ? fit : own;
    };
    const double left = side(points.x, fitted.x);
    const double top = side(points.y, fitted.y);
    const double right = side(points.x + points.width, fitted.x + fitted.width);
    const double bottom = side(points.y + points.height, fitted.y + fitted.height);
    return {left, top, right - left, bottom - top};
}

// `fitted` is the fitted outline's box in picture inches (see trusted_box).
MeasuredContour measure_contour(std::size_t index, const SubpixelContour& pixels,
                                const MeasurementScale& scale, const cv::Rect2d& fitted,
                                double outline_tolerance) {
    const SubpixelContour inches = to_inches(pixels, scale);
    MeasuredContour measured;
    measured.box = trusted_box(bounding_box(inches), fitted, outline_tolerance);
    measured.figures.contour = index;
    measured.figures.width = measured.box.width;
    measured.figures.height = measured.box.height;
    measured.figures.area = polygon_area(inches);

    const double half_pixel = 0.5 / std::min(scale.x_pixels_per_inch, scale.y_pixels_per_inch);
    const double tolerance = std::max(half_pixel, kMinCircleTolerance);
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

MeasuredDimensions measure_parts(const SubpixelContourList& contours, const MeasurementScale& scale,
                                 double outline_tolerance) {
    check_positive("The X pixels per inch", scale.x_pixels_per_inch);
    check_positive("The Y pixels per inch", scale.y_pixels_per_inch);

    // Widths and heights are those of the closed outlines the drawing
    // holds: the located points scatter, and their extremes would add that
    // scatter to every extent. The outlines are fitted in the drawing's
    // frame (Y up from the lowest point), so the figures are the drawing's
    // own; the boxes go back to picture inches here.
    const std::vector<PartOutline> fitted =
        fit_part_outlines(contours, scale, OutlineOptions{outline_tolerance});
    double lowest = 0.0;
    for (const SubpixelContour& contour : contours) {
        for (const cv::Point2d& p : contour)
            lowest = std::max(lowest, p.y / scale.y_pixels_per_inch);
    }
    const auto to_picture = [&](const cv::Rect2d& box) {
        return cv::Rect2d(box.x, lowest - box.y - box.height, box.width, box.height);
    };
    const auto fitted_box = [&](const OutlineShape& shape) {
        return to_picture(outline_bounds(shape));
    };
    MeasuredDimensions result;
    result.scale = scale;
    const std::vector<PartContours> groups = group_parts(contours);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const PartContours& grouped = groups[g];
        const MeasuredContour outline =
            measure_contour(grouped.outline, contours[grouped.outline], scale,
                            fitted_box(fitted[g].outline), outline_tolerance);
        PartDimensions part;
        part.outline = outline.figures;
        if (outline.circle_centre) {
            part.outline.circle->centre = in_part_frame(*outline.circle_centre, outline.box);
        }
        part.net_area = part.outline.area;
        for (std::size_t h = 0; h < grouped.holes.size(); ++h) {
            const std::size_t index = grouped.holes[h];
            const MeasuredContour hole = measure_contour(
                index, contours[index], scale, fitted_box(fitted[g].holes[h]), outline_tolerance);
            HoleDimensions figures;
            figures.figures = hole.figures;
            const cv::Point2d centre = hole.circle_centre
                                           ? *hole.circle_centre
                                           : cv::Point2d(hole.box.x + hole.box.width / 2,
                                                         hole.box.y + hole.box.height / 2);
            figures.centre = in_part_frame(centre, outline.box);
            if (hole.circle_centre) figures.figures.circle->centre = figures.centre;
            figures.distance_from_corner = std::hypot(figures.centre.x, figures.centre.y);
            part.net_area -= hole.figures.area;
            part.holes.push_back(figures);
        }
        result.parts.push_back(std::move(part));
    }
    return result;
}

}  // namespace orvelle
