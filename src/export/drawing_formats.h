#pragma once

#include <string>
#include <string_view>

#include "export/drawing_export.h"

namespace orvelle {

// Every kind of drawing the program writes, once, for the save chooser, the
// command line's --style and the stored preference alike.
struct DrawingFormat {
    const char* key;   // --style and the stored preference
    const char* name;  // the save chooser's filter text
    const char* extension;
    DrawingStyle style;
};

inline constexpr DrawingFormat kDrawingFormats[] = {
    {"lines", "DXF - lines (R2010)", ".dxf", DrawingStyle::lines},
    {"outlines", "DXF - closed outlines (R2010)", ".dxf", DrawingStyle::outlines},
    {"svg", "SVG - closed outlines", ".svg", DrawingStyle::svg},
    {"r12", "DXF R12 (lines, arcs, circles)", ".dxf", DrawingStyle::r12},
};
inline constexpr int kDrawingFormatCount = 4;

const DrawingFormat& drawing_format(DrawingStyle style);
// The format of a key; nullptr for a key that names none.
const DrawingFormat* drawing_format(std::string_view key);

// "lines, outlines, svg or r12" (each in double quotes with `quoted`), for
// messages that list the keys.
std::string drawing_format_keys(bool quoted = false);

}  // namespace orvelle
