#include "support/clock.h"

#include <ctime>
#include <mutex>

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
    // localtime fills one buffer for the whole program; photos traced side
    // by side ask for the time at once.
    static std::mutex buffer;
    const std::lock_guard<std::mutex> lock(buffer);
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
