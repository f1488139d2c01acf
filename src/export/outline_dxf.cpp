/*
 * Turns measured part outlines into DXF drawings along two parallel paths: one keeps each contour
 * as a single closed entity, the other breaks it into separate lines and arcs for R12 readers.
 * Both total the statistics first, because the description texts quote them. They then draw each
 * part's outline and holes, add the texts, fit the view and save. The view is fitted after the
 * texts so that it takes them in as well. The statistics go back to the caller only once the save
 * has succeeded.
 */
#include "export/outline_dxf.h"

#include <cmath>
#include <filesystem>

#include "export/dxf_document.h"
#include "export/dxf_frame.h"
#include "export/dxf_r12.h"
#include "support/clock.h"

namespace orvelle {

namespace {

void add_shape(dxf::DxfDocument& doc, const OutlineShape& shape, const std::string& layer,
               int colour) {
    if (!doc.has_layer(layer)) doc.add_layer(layer, colour);
    // A circle takes precedence: when it is set, the shape's vertices are not looked at.
    if (shape.circle) {
        doc.add_circle(
            {{shape.circle->centre.x, shape.circle->centre.y, 0.0}, shape.circle->radius, layer});
        return;
    }
    dxf::Polyline polyline;
    polyline.layer = layer;
    // The last vertex's bulge shapes the piece back to the first one, so the outline must be
    // closed, and the first point is not repeated at the end.
    polyline.closed = true;
    for (const OutlineVertex& v : shape.vertices)
        polyline.vertices.push_back({v.point.x, v.point.y, v.bulge});
    doc.add_polyline(polyline);
}

// Said in words too: some readers take a drawing without a unit as
// millimetres, others as inches.
std::string units_text(LengthUnit unit) {
    return std::string("Units: ") + (unit == LengthUnit::millimetres ? "millimetres" : "inches");
}

std::string kinds_text(const OutlineStatistics& stats) {
    return "Outlines: " + std::to_string(stats.contours) + " (" + std::to_string(stats.polylines) +
           " LWPOLYLINE, " + std::to_string(stats.circles) + " CIRCLE)";
}

constexpr double kPi = 3.14159265358979323846;

// Brings an angle into one turn from 0 to 360. fmod keeps the sign of its input, so negative
// results need a full turn added: -pi/2 gives -90, then 270, while 5pi/2 gives 450, then 90.
double degrees(double radians) {
    double d = radians * 180.0 / kPi;
    d = std::fmod(d, 360.0);
    return d < 0 ? d + 360.0 : d;
}

// Draws the piece from each vertex to the next, with the index wrapping so that the last piece
// closes the outline. The layer is made first because R12Drawing::add needs it to exist.
void add_r12_shape(dxf::R12Drawing& drawing, const OutlineShape& shape, const std::string& layer,
                   int colour) {
    if (!drawing.has_layer(layer)) drawing.add_layer(layer, colour);
    if (shape.circle) {
        drawing.add(dxf::Circle{
            {shape.circle->centre.x, shape.circle->centre.y, 0.0}, shape.circle->radius, layer});
        return;
    }
    const std::size_t n = shape.vertices.size();
    for (std::size_t i = 0; i < n; ++i) {
        const OutlineVertex& v = shape.vertices[i];
        const cv::Point2d& next = shape.vertices[(i + 1) % n].point;
        // A straight piece has no finite radius, so it must not reach the arc calculation.
        if (v.bulge == 0) {
            drawing.add(dxf::Line{{v.point.x, v.point.y, 0.0}, {next.x, next.y, 0.0}, layer});
            continue;
        }
        // An ARC always runs counter-clockwise; a clockwise piece is the
        // same arc from its far end.
        const ArcGeometry arc = arc_geometry(v.point, next, v.bulge);
        // For example, a start of 90 degrees with a sweep of -90 gives first = 0, and the arc is
        // written from 0 to 90.
        const double first = arc.sweep > 0 ? arc.start_angle : arc.start_angle + arc.sweep;
        // The end may come out smaller than the start: 350 degrees plus a sweep of 20 is written
        // as 350 to 10, which still runs counter-clockwise through 0.
        drawing.add(dxf::Arc{{arc.centre.x, arc.centre.y, 0.0},
                             arc.radius,
                             degrees(first),
                             degrees(first + std::fabs(arc.sweep)),
                             layer});
    }
}

std::string r12_kinds_text(const OutlineStatistics& stats) {
    return "Outlines: " + std::to_string(stats.contours) + " (" + std::to_string(stats.lines) +
           " LINE, " + std::to_string(stats.arcs) + " ARC, " + std::to_string(stats.circles) +
           " CIRCLE)";
}

}  // namespace

OutlineStatistics write_outline_dxf(const std::vector<PartOutline>& parts,
                                    const std::string& filename, const MeasurementScale& scale,
                                    LengthUnit unit) {
    OutlineStatistics stats;
    stats.add(parts);
    stats.files.push_back(filename);

    dxf::DxfDocument doc;
    dxf::set_drawing_units(doc, unit);
    for (const PartOutline& part : parts) {
        // A part without an outline is left out together with its holes.
        if (part.outline.vertices.empty() && !part.outline.circle) continue;
        add_shape(doc, part.outline, part_layer(part.number), 1);
        for (std::size_t m = 0; m < part.holes.size(); ++m)
            add_shape(doc, part.holes[m], hole_layer(part.number, static_cast<int>(m) + 1), 3);
    }
    dxf::add_metadata_texts(
        doc,
        {"Orvelle Export", "Date: " + format_local_now("%Y-%m-%d %H:%M:%S"),
         "Contours: " + std::to_string(stats.contours), kinds_text(stats),
         dxf::scale_text(scale.x_pixels_per_inch, scale.y_pixels_per_inch), units_text(unit)},
        unit);
    dxf::fit_active_view(doc);
    // The name is copied into a char8_t string so that the path reads it as UTF-8; a plain
    // std::string would be taken in the platform's narrow encoding, which can differ on Windows.
    doc.saveas(std::filesystem::path(std::u8string(filename.begin(), filename.end())));
    return stats;
}

OutlineStatistics write_outline_dxf_r12(const std::vector<PartOutline>& parts,
                                        const std::string& filename, const MeasurementScale& scale,
                                        LengthUnit unit) {
    OutlineStatistics stats;
    stats.add(parts);
    stats.files.push_back(filename);

    dxf::R12Drawing drawing(unit);
    for (const PartOutline& part : parts) {
        if (part.outline.vertices.empty() && !part.outline.circle) continue;
        add_r12_shape(drawing, part.outline, part_layer(part.number), 1);
        // Holes are numbered from 1 in their layer names, so index 0 becomes hole 1.
        for (std::size_t m = 0; m < part.holes.size(); ++m)
            add_r12_shape(drawing, part.holes[m], hole_layer(part.number, static_cast<int>(m) + 1),
                          3);
    }
    // Added even when no part was drawn, since the texts below need their layer to exist.
    drawing.add_layer("METADATA", 7);
    for (const dxf::Text& text : dxf::metadata_texts(
             {"Orvelle Export", "Date: " + format_local_now("%Y-%m-%d %H:%M:%S"),
              "Contours: " + std::to_string(stats.contours), r12_kinds_text(stats),
              dxf::scale_text(scale.x_pixels_per_inch, scale.y_pixels_per_inch), units_text(unit)},
             unit)) {
        drawing.add(text);
    }
    drawing.fit_view();
    drawing.saveas(std::filesystem::path(std::u8string(filename.begin(), filename.end())));
    return stats;
}

}  // namespace orvelle
