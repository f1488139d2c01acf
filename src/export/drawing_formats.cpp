/*
 * Finds a drawing format by style or by key and lists the keys for messages. A style without an
 * entry throws, while an unknown key gives nullptr, so callers must test that result.
 */
#include "export/drawing_formats.h"

#include <stdexcept>

namespace orvelle {

const DrawingFormat& drawing_format(DrawingStyle style) {
    for (const DrawingFormat& format : kDrawingFormats) {
        if (format.style == style) return format;
    }
    throw std::logic_error("A drawing style without a format");
}

const DrawingFormat* drawing_format(std::string_view key) {
    for (const DrawingFormat& format : kDrawingFormats) {
        if (key == format.key) return &format;
    }
    return nullptr;
}

std::string drawing_format_keys(bool quoted) {
    std::string text;
    for (int i = 0; i < kDrawingFormatCount; ++i) {
        // Four keys are joined by ", ", ", " and " or ".
        if (i > 0) text += i + 1 == kDrawingFormatCount ? " or " : ", ";
        const std::string key = kDrawingFormats[i].key;
        text += quoted ? "\"" + key + "\"" : key;
    }
    return text;
}

}  // namespace orvelle
