/*
 * Sends each diagnostic line to the innermost HeldLines of the calling thread, or to the chosen
 * stream when there is none. The objects of a thread form a stack linked through outer_, with
 * held_here as its top.
 */
#include "support/diagnostics.h"

#include <utility>

namespace orvelle {

namespace {
std::FILE* diagnostics_stream = nullptr;  // standard output unless redirected
thread_local HeldLines* held_here = nullptr;
}  // namespace

HeldLines::HeldLines() : outer_(held_here) { held_here = this; }

// Objects must end in reverse order of creation. Lines not taken by then are dropped, not handed
// to the outer one.
HeldLines::~HeldLines() { held_here = outer_; }

std::vector<std::string> HeldLines::take() { return std::exchange(lines_, {}); }

bool hold_line(const std::string& line) {
    if (held_here == nullptr) return false;
    held_here->lines_.push_back(line);
    return true;
}

void send_diagnostics_to(std::FILE* stream) { diagnostics_stream = stream; }

void print_line(const std::string& line) {
    if (hold_line(line)) return;
    std::FILE* stream = diagnostics_stream != nullptr ? diagnostics_stream : stdout;
    std::fprintf(stream, "%s\n", line.c_str());
    std::fflush(stream);
}

}  // namespace orvelle
