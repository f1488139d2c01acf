/*
 * Supplies the current time, which a pinned value can replace. now() consults the pin, local_now()
 * converts its result to local time and the formatting functions build on that, so one pin governs
 * them all.
 */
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

std::tm local_now() {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now());
    // The program has one thread, so the shared buffer of localtime is safe.
    return *std::localtime(&seconds);
}

std::string format_local_now(const char* format) {
    const std::tm local = local_now();
    char buffer[128];
    // strftime returns 0 when the text does not fit, which gives an empty string.
    const std::size_t length = std::strftime(buffer, sizeof buffer, format, &local);
    return std::string(buffer, length);
}

std::string capture_timestamp() { return format_local_now("%Y%m%d_%H%M%S"); }

}  // namespace orvelle
