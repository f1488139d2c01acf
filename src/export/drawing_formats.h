#pragma once

#include <string>
#include <string_view>

#include "export/drawing_export.h"
#include "export/outline_dxf.h"
#include "export/outline_svg.h"

namespace orvelle {

// Writes fitted parts, whose coordinates are already in `unit`, to a file.
using OutlineWriter = OutlineStatistics (*)(const std::vector<PartOutline>& parts,
                                            const std::string& filename,
                                            const MeasurementScale& scale, LengthUnit unit);

// Every kind of drawing the program writes, once, for the save chooser, the
// command line's --style, the stored preference and the export alike.
struct DrawingFormat {
    const char* key;   // --style and the stored preference
    const char* name;  // the save chooser's filter text
    const char* extension;
    DrawingStyle style;
    // The closed-outline formats' writer; none for the line drawing, which
    // writes the traced contours themselves (export_drawing).
    OutlineWriter write_outlines;
};

inline constexpr DrawingFormat kDrawingFormats[] = {
    {"lines", "DXF - lines (R2010)", ".dxf", DrawingStyle::lines, nullptr},
    {"outlines", "DXF - closed outlines (R2010)", ".dxf", DrawingStyle::outlines,
     &write_outline_dxf},
    {"svg", "SVG - closed outlines", ".svg", DrawingStyle::svg,
     // An SVG is drawn in lengths only: the pixel scale is not written.
     [](const std::vector<PartOutline>& parts, const std::string& filename, const MeasurementScale&,
        LengthUnit unit) { return write_outline_svg(parts, filename, unit); }},
    {"r12", "DXF R12 (lines, arcs, circles)", ".dxf", DrawingStyle::r12, &write_outline_dxf_r12},
};
inline constexpr int kDrawingFormatCount = 4;

const DrawingFormat& drawing_format(DrawingStyle style);
// The format of a key; nullptr for a key that names none.
const DrawingFormat* drawing_format(std::string_view key);

// "lines, outlines, svg or r12" (each in double quotes with `quoted`), for
// messages that list the keys.
std::string drawing_format_keys(bool quoted = false);

}  // namespace orvelle
