#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvelle {

// The unit drawings and figures are given in. Every length is kept and
// computed in inches; a unit only changes what is written, shown or read.
enum class LengthUnit { inches, millimetres };

inline constexpr double kMillimetresPerInch = 25.4;

// Units of `unit` in one inch: 1 or 25.4.
double unit_factor(LengthUnit unit);

// inches -> unit, and back.
double to_unit(double inches, LengthUnit unit);
double to_inches(double value, LengthUnit unit);

// The short name stored in the settings and the JSON reports and taken on
// the command line: "in" or "mm".
const char* unit_key(LengthUnit unit);
std::optional<LengthUnit> unit_from_key(std::string_view key);

// The word beside an entry box: "inches" or "mm".
const char* unit_caption(LengthUnit unit);

// A length figure for people: 3 decimals in inches (a thousandth), 2 in
// millimetres (a hundredth), from a value in inches.
std::string length_text(double inches, LengthUnit unit);
// An area figure from square inches: 2 decimals of a square inch or 1 of a
// square millimetre, with its unit ("7.12 sq in", "4593.5 sq mm").
std::string area_text(double square_inches, LengthUnit unit);

// A typed length: a number with an optional "mm" or "in" after it (blanks
// allowed between), otherwise in `assumed`. Returns the length and the
// unit it was read in; nothing for any other text.
struct TypedLength {
    double value = 0;  // in `unit`
    LengthUnit unit = LengthUnit::inches;
    bool named = false;  // the text said its unit
    double inches() const { return to_inches(value, unit); }
};
std::optional<TypedLength> parse_length(std::string_view text, LengthUnit assumed);

}  // namespace orvelle
