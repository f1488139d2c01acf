#pragma once

#include <string>

namespace orvelle {

// The text with ASCII letters in capitals ("tabloid" -> "TABLOID"); other
// bytes, UTF-8 included, stay as they are.
std::string to_upper_ascii(std::string text);

}  // namespace orvelle
