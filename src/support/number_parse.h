#pragma once

#include <optional>
#include <string_view>

namespace orvelle {

// A decimal number typed by the user: surrounding blanks, a leading sign and
// exponent notation are accepted ("  2.5e1 " reads 25). Text that is not a
// number, and infinities and not-a-number (which no entry of the program can
// use), give nothing.
std::optional<double> parse_number(std::string_view text);

}  // namespace orvelle
