#pragma once

#include <string>

namespace orvelle {

// Shortest decimal text that reads back to the same double, always with at
// least one digit after the point: 12 -> "12.0", 0.1 -> "0.1", 1e-05 -> "1e-05".
std::string format_shortest(double value);

// Fixed-point text with the given number of decimals, rounded half to even
// on the exact binary value (as printf does): format_fixed(2.345, 2).
std::string format_fixed(double value, int decimals);

}  // namespace orvelle
