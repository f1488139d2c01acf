/*
 * Writes diagnostic lines to one shared stream; null stands for standard output, so
 * send_diagnostics_to(nullptr) undoes a redirection.
 */
#include "support/diagnostics.h"

namespace orvelle {

namespace {
std::FILE* diagnostics_stream = nullptr;  // standard output unless redirected
}

void send_diagnostics_to(std::FILE* stream) { diagnostics_stream = stream; }

void print_line(const std::string& line) {
    std::FILE* stream = diagnostics_stream != nullptr ? diagnostics_stream : stdout;
    std::fprintf(stream, "%s\n", line.c_str());
    std::fflush(stream);
}

}  // namespace orvelle
