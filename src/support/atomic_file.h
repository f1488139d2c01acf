#pragma once

#include <filesystem>
#include <string_view>

namespace orvelle {

// Writes the whole content to a temporary file in the same folder and then
// renames it over `path`, so a failed write leaves the previous file intact.
// Throws std::runtime_error with a readable description on failure.
void write_file_atomically(const std::filesystem::path& path, std::string_view content);

// Moves an already written temporary file over `path` (same folder), with the
// same guarantee. Used by writers that produce their file through a library.
void replace_file(const std::filesystem::path& temporary, const std::filesystem::path& path);

// A fresh temporary path beside `path` for writers that need a file name.
std::filesystem::path temporary_path_beside(const std::filesystem::path& path);

}  // namespace orvelle
