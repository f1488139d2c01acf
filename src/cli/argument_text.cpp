/*
 * Turns typed corner positions and a typed rectangle size into numbers, giving nothing at all when
 * a part is malformed.
 */
#include "cli/argument_text.h"

#include <cmath>
#include <sstream>
#include <string>

#include "support/length_unit.h"
#include "support/number_parse.h"

namespace orvelle::cli {

// Pairs are separated by white space and keep their typed order, as in "0,0 8,0 8,5 0,5". A space
// before a comma breaks the pair, because the first word then has no comma.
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
    std::optional<TypedLength> width = parse_length(text.substr(0, cross), LengthUnit::inches);
    std::optional<TypedLength> height = parse_length(text.substr(cross + 1), LengthUnit::inches);
    // Written as a negated comparison so that NaN is refused along with zero and negative lengths.
    if (!width || !height || !(width->value > 0) || !(height->value > 0)) return std::nullopt;
    // A unit given on one side only serves both: in "4x6" with a unit after the 6, the 4 takes it
    // too.
    if (!width->named) width->unit = height->unit;
    if (!height->named) height->unit = width->unit;
    return RectangleInches{width->inches(), height->inches()};
}

}  // namespace orvelle::cli
