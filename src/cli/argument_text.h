#pragma once

#include <optional>
#include <string_view>

#include "processing/reference_rectangle.h"

namespace orvelle::cli {

// "x1,y1 x2,y2 x3,y3 x4,y4": exactly four pairs of finite numbers, pairs
// apart by blanks. Nothing for any other text.
std::optional<Corners> parse_corners(std::string_view text);

// "WxH" (or "WXH"), both positive finite numbers, in inches unless a side
// names its unit: "100x50mm" and "100mmx50mm" are millimetres for both sides
// (a side without a unit takes the other's). The result is in inches.
struct RectangleInches {
    double width = 0;
    double height = 0;
};
std::optional<RectangleInches> parse_size(std::string_view text);

}  // namespace orvelle::cli
