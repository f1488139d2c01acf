#include "support/clock.h"

#include <ctime>

namespace orvelle {

namespace {
std::optional<std::chrono::system_clock::time_point> pinned_time;
}

void pin_clock(std::optional<std::chrono::system_clock::time_point> when) { pinned_time = when; }

std::chrono::system_clock::time_point now() {
    return pinned_time ? *pinned_time : std::chrono::system_clock::now();
}

std::string capture_timestamp() {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now());
    // The program has one thread, so the shared buffer of localtime is safe.
    const std::tm* local = std::localtime(&seconds);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%d_%H%M%S", local);
    return buffer;
}

}  // namespace orvelle
