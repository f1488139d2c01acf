#pragma once

#include <chrono>
#include <ctime>
#include <optional>
#include <string>

namespace orvelle {

// Local time as "%Y%m%d_%H%M%S", the stamp of every generated file name.
std::string capture_timestamp();

// now() as local time, broken down and formatted with a strftime format.
std::tm local_now();
std::string format_local_now(const char* format);

// Tests pin the clock so file names are known in advance; nullopt releases it.
void pin_clock(std::optional<std::chrono::system_clock::time_point> when);

std::chrono::system_clock::time_point now();

}  // namespace orvelle
