/*
 * Converts lengths between inches and a chosen unit, formats them for display and parses typed
 * ones. The conversions go through unit_factor, which is 1 for inches. parse_length does not
 * convert: it returns the number as typed along with its unit.
 */
#include "support/length_unit.h"

#include "support/number_format.h"
#include "support/number_parse.h"

namespace orvelle {

double unit_factor(LengthUnit unit) {
    return unit == LengthUnit::millimetres ? kMillimetresPerInch : 1.0;
}

double to_unit(double inches, LengthUnit unit) { return inches * unit_factor(unit); }

double to_inches(double value, LengthUnit unit) {
    // Divided rather than multiplied by 1/25.4, so that a length typed in
    // millimetres is the nearest double to its true size in inches.
    return value / unit_factor(unit);
}

const char* unit_key(LengthUnit unit) { return unit == LengthUnit::millimetres ? "mm" : "in"; }

std::optional<LengthUnit> unit_from_key(std::string_view key) {
    if (key == "in") return LengthUnit::inches;
    if (key == "mm") return LengthUnit::millimetres;
    return std::nullopt;
}

const char* unit_caption(LengthUnit unit) {
    return unit == LengthUnit::millimetres ? "mm" : "inches";
}

std::string length_text(double inches, LengthUnit unit) {
    // 1.5 inches reads 1.500, or 38.10 in millimetres.
    return format_fixed(to_unit(inches, unit), unit == LengthUnit::millimetres ? 2 : 3);
}

std::string area_text(double square_inches, LengthUnit unit) {
    const double factor = unit_factor(unit);
    // An area takes the factor twice: 2 square inches are 2 x 25.4 x 25.4 = 1290.32, shown as
    // 1290.3 sq mm.
    return format_fixed(square_inches * factor * factor, unit == LengthUnit::millimetres ? 1 : 2) +
           (unit == LengthUnit::millimetres ? " sq mm" : " sq in");
}

std::optional<TypedLength> parse_length(std::string_view text, LengthUnit assumed) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    // The assumed unit holds unless the text ends in a unit key: "12mm" gives 12, millimetres and
    // named = true whatever was assumed.
    LengthUnit unit = assumed;
    bool named = false;
    for (const LengthUnit candidate : {LengthUnit::inches, LengthUnit::millimetres}) {
        const std::string_view key = unit_key(candidate);
        // The key must have something before it, so a bare "mm" is passed whole to parse_number.
        if (text.size() > key.size() && text.substr(text.size() - key.size()) == key) {
            text.remove_suffix(key.size());
            unit = candidate;
            named = true;
            break;
        }
    }
    const std::optional<double> value = parse_number(text);
    if (!value) return std::nullopt;
    return TypedLength{*value, unit, named};
}

}  // namespace orvelle
