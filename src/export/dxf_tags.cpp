/*
 * Turns typed values into group code and text pairs and joins them into the text of an ASCII
 * drawing. The tag() overloads reject bad values by throwing, so TagWriter can append what it gets
 * without checking it again.
 */
#include "export/dxf_tags.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "support/number_format.h"

namespace orvelle::dxf {

Tag tag(int code, std::string_view text) {
    if (text.find_first_of("\r\n") != std::string_view::npos) {
        throw std::invalid_argument("DXF value with a line break for group code " +
                                    std::to_string(code));
    }
    return Tag{code, std::string(text)};
}

Tag tag(int code, const char* text) { return tag(code, std::string_view(text)); }

Tag tag(int code, int value) { return Tag{code, std::to_string(value)}; }

Tag tag(int code, double value) {
    if (!std::isfinite(value)) {
        throw std::invalid_argument("DXF value that is not a finite number for group code " +
                                    std::to_string(code));
    }
    return Tag{code, format_shortest(value)};
}

Tag handle_tag(int code, Handle handle) { return Tag{code, handle_text(handle)}; }

std::string handle_text(Handle handle) {
    // 64 bits need at most 16 hex digits plus the terminator, so this never truncates; 255 becomes
    // "FF" and 0 becomes "0".
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%llX", static_cast<unsigned long long>(handle));
    return buffer;
}

void append_point(Tags& tags, int code, double x, double y) {
    tags.push_back(tag(code, x));
    // With code 10, x goes under 10, y under 20 and, in the three-coordinate overload, z under 30.
    tags.push_back(tag(code + 10, y));
}

void append_point(Tags& tags, int code, double x, double y, double z) {
    append_point(tags, code, x, y);
    tags.push_back(tag(code + 20, z));
}

void TagWriter::write(const Tag& tag) { write(tag.code, tag.value); }

void TagWriter::write(const Tags& tags) {
    for (const Tag& t : tags) write(t);
}

void TagWriter::write(int code, std::string_view value) {
    char buffer[16];
    // Three is a minimum width: 0 is padded to "  0", while 1071 is written in full.
    std::snprintf(buffer, sizeof buffer, "%3d\n", code);
    out_ += buffer;
    out_ += value;
    out_ += '\n';
}

}  // namespace orvelle::dxf
