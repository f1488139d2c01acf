/*
 * Turns fitted part outlines into a drawing and saves it, returning the statistics that also feed
 * its description texts. Outline and holes pass through the same add_shape, which differs only by
 * layer and colour. The document is built in memory and saved as the last step.
 */
#include "export/outline_dxf.h"

#include <filesystem>

#include "export/dxf_document.h"
#include "export/dxf_frame.h"
#include "support/clock.h"

namespace orvelle {

namespace {

void add_shape(dxf::DxfDocument& doc, const OutlineShape& shape, const std::string& layer,
               int colour) {
    // A layer is added on first use, so later shapes on it keep the colour it was given then.
    if (!doc.has_layer(layer)) doc.add_layer(layer, colour);
    if (shape.circle) {
        doc.add_circle(
            {{shape.circle->centre.x, shape.circle->centre.y, 0.0}, shape.circle->radius, layer});
        return;
    }
    dxf::Polyline polyline;
    polyline.layer = layer;
    // Closing makes the last vertex's bulge shape the piece back to the first vertex, so the first
    // point is not repeated.
    polyline.closed = true;
    for (const OutlineVertex& v : shape.vertices)
        polyline.vertices.push_back({v.point.x, v.point.y, v.bulge});
    doc.add_polyline(polyline);
}

std::string kinds_text(const OutlineStatistics& stats) {
    return "Outlines: " + std::to_string(stats.contours) + " (" + std::to_string(stats.polylines) +
           " LWPOLYLINE, " + std::to_string(stats.circles) + " CIRCLE)";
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
        // A part with neither vertices nor circle is skipped together with its holes.
        if (part.outline.vertices.empty() && !part.outline.circle) continue;
        add_shape(doc, part.outline, part_layer(part.number), 1);
        // Holes count from 1 in layer names, so index 0 of part 2 gives hole_layer(2, 1).
        for (std::size_t m = 0; m < part.holes.size(); ++m)
            add_shape(doc, part.holes[m], hole_layer(part.number, static_cast<int>(m) + 1), 3);
    }
    dxf::add_metadata_texts(doc,
                            {"Orvelle Export", "Date: " + format_local_now("%Y-%m-%d %H:%M:%S"),
                             "Contours: " + std::to_string(stats.contours), kinds_text(stats),
                             dxf::scale_text(scale.x_pixels_per_inch, scale.y_pixels_per_inch)},
                            unit);
    // The view is fitted after the texts are added, so that they can count towards its extents.
    dxf::fit_active_view(doc);
    // Going through u8string makes the path read the bytes as UTF-8; a plain std::string would be
    // taken in the platform's narrow encoding, which on Windows can garble non-ASCII names.
    doc.saveas(std::filesystem::path(std::u8string(filename.begin(), filename.end())));
    return stats;
}

}  // namespace orvelle
