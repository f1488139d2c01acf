#include "support/diagnostics.h"

#include <cstdio>

namespace orvelle {

void print_line(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

}  // namespace orvelle
