/*
 * Turns pixel contours into numbered parts made of fitted shapes in inches, and offers the moving,
 * layer naming and counting that a drawing of them needs. The scales and tolerance are checked
 * first, then one baseline is taken over all contours, so that parts keep their positions relative
 * to each other. Grouping supplies indices into the contour list, and each outline and hole passes
 * through the same conversion and fit.
 */
#include "processing/part_outlines.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "processing/parts.h"
#include "support/number_format.h"

namespace orvelle {

namespace {

void check_positive(const char* name, double value) {
    // The negated comparison also rejects NaN; infinity needs the second test.
    if (!(value > 0) || !std::isfinite(value))
        throw std::invalid_argument(std::string(name) + " must be a positive number, not " +
                                    format_shortest(value));
}

void count(const OutlineShape& shape, OutlineStatistics& stats) {
    ++stats.contours;
    if (shape.circle) {
        ++stats.circles;
        return;
    }
    // The shape is closed, so each vertex stands for exactly one piece, the one leaving it, and
    // counting vertices counts pieces.
    ++stats.polylines;
    for (const OutlineVertex& v : shape.vertices) (v.bulge == 0 ? stats.lines : stats.arcs)++;
}

}  // namespace

std::vector<PartOutline> fit_part_outlines(const SubpixelContourList& contours,
                                           const MeasurementScale& scale,
                                           const OutlineOptions& options) {
    check_positive("The X scale", scale.x_pixels_per_inch);
    check_positive("The Y scale", scale.y_pixels_per_inch);
    check_positive("The outline tolerance", options.tolerance);

    // The same baseline as the line drawing: all contours, from 0.
    double global_max_y = 0.0;
    // Contours that end up in no part count here too. The Y scale must already be checked, as it
    // divides.
    for (const SubpixelContour& contour : contours) {
        for (const cv::Point2d& p : contour)
            global_max_y = std::max(global_max_y, p.y / scale.y_pixels_per_inch);
    }
    // A contour of few corners is fitted by its edges: through its corners
    // alone, arcs fit as well as lines.
    const auto fit = [&](const SubpixelContour& sparse) {
        // Points are added while still in pixels, before the two scales can stretch X and Y
        // differently. At 100 pixels per inch with a lowest point at y = 300, a point at y = 200
        // lands at 3 - 2 = 1 inch.
        const SubpixelContour contour = with_points_along_long_edges(sparse);
        std::vector<cv::Point2d> points;
        points.reserve(contour.size());
        for (const cv::Point2d& p : contour) {
            points.push_back(
                {p.x / scale.x_pixels_per_inch, global_max_y - p.y / scale.y_pixels_per_inch});
        }
        return fit_outline(points, options.tolerance);
    };

    std::vector<PartOutline> parts;
    for (const PartContours& group : group_parts(contours)) {
        PartOutline part;
        part.number = static_cast<int>(parts.size()) + 1;
        part.outline = fit(contours[group.outline]);
        for (std::size_t hole : group.holes) part.holes.push_back(fit(contours[hole]));
        parts.push_back(std::move(part));
    }
    return parts;
}

// The offset comes from the outline's box alone and is applied to the holes as well, so they keep
// their place within the part.
PartOutline at_origin(PartOutline part) {
    const cv::Rect2d box = outline_bounds(part.outline);
    const cv::Point2d offset(-box.x, -box.y);
    part.outline = moved_outline(std::move(part.outline), offset);
    for (OutlineShape& hole : part.holes) hole = moved_outline(std::move(hole), offset);
    return part;
}

std::string part_layer(int part) { return "PART_" + std::to_string(part); }

// Starts with the part's own layer name, for example PART_2_HOLE_1.
std::string hole_layer(int part, int hole) {
    return part_layer(part) + "_HOLE_" + std::to_string(hole);
}

// Adds to the totals already held, so several calls accumulate.
void OutlineStatistics::add(const std::vector<PartOutline>& drawn) {
    for (const PartOutline& part : drawn) {
        ++parts;
        count(part.outline, *this);
        for (const OutlineShape& hole : part.holes) count(hole, *this);
    }
}

}  // namespace orvelle
