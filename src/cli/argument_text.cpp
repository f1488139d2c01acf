#include "cli/argument_text.h"

#include <cmath>
#include <sstream>
#include <string>

#include "support/number_parse.h"

namespace orvelle::cli {

std::optional<Corners> parse_corners(std::string_view text) {
    std::istringstream words{std::string(text)};
    Corners corners;
    std::string pair;
    while (words >> pair) {
        const std::size_t comma = pair.find(',');
        if (comma == std::string::npos || pair.find(',', comma + 1) != std::string::npos) {
            return std::nullopt;
        }
        const std::optional<double> x = parse_number(std::string_view(pair).substr(0, comma));
        const std::optional<double> y = parse_number(std::string_view(pair).substr(comma + 1));
        if (!x || !y) return std::nullopt;
        corners.emplace_back(*x, *y);
    }
    if (corners.size() != 4) return std::nullopt;
    return corners;
}

std::optional<RectangleInches> parse_size(std::string_view text) {
    const std::size_t cross = text.find_first_of("xX");
    if (cross == std::string_view::npos) return std::nullopt;
    const std::optional<double> width = parse_number(text.substr(0, cross));
    const std::optional<double> height = parse_number(text.substr(cross + 1));
    if (!width || !height || !(*width > 0) || !(*height > 0)) return std::nullopt;
    return RectangleInches{*width, *height};
}

}  // namespace orvelle::cli
