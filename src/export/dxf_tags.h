#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvelle::dxf {

using Handle = std::uint64_t;

// One group code and its value, already in the text form that reaches the file.
struct Tag {
    int code = 0;
    std::string value;
};
using Tags = std::vector<Tag>;

// Values are checked here so that a drawing can never get a broken line:
// texts must not contain line breaks, reals must be finite.
Tag tag(int code, std::string_view text);
Tag tag(int code, const char* text);
Tag tag(int code, int value);
Tag tag(int code, double value);
Tag handle_tag(int code, Handle handle);

// Handles are upper-case hexadecimal without leading zeros.
std::string handle_text(Handle handle);

// Appends the coordinates of a point under code, code + 10 (and code + 20).
void append_point(Tags& tags, int code, double x, double y);
void append_point(Tags& tags, int code, double x, double y, double z);

// Writes tags as ASCII DXF: the group code right-aligned in three columns on
// one line, the value on the next.
class TagWriter {
  public:
    void write(const Tag& tag);
    void write(const Tags& tags);
    void write(int code, std::string_view value);
    const std::string& text() const { return out_; }

  private:
    std::string out_;
};

}  // namespace orvelle::dxf
