#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace orvelle {

// Paths kept as text in the application state are UTF-8. These are the one
// place where a path becomes such text and back: path.string() would give
// the ANSI code page on Windows and lose names like "José".
std::string utf8_of(const std::filesystem::path& path);
std::filesystem::path path_from_utf8(std::string_view text);

}  // namespace orvelle
