#pragma once

#include <cstdio>
#include <string>

namespace orvelle {

// One diagnostic line on standard output, flushed at once so it shows even
// when the program ends or hangs right after.
void print_line(const std::string& line);

// Where diagnostic lines go from now on. The command line sends them to
// standard error so that its own output (JSON, reports) stays clean.
void send_diagnostics_to(std::FILE* stream);

}  // namespace orvelle
