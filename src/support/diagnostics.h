#pragma once

#include <string>

namespace orvelle {

// One diagnostic line on standard output, flushed at once so it shows even
// when the program ends or hangs right after.
void print_line(const std::string& line);

}  // namespace orvelle
