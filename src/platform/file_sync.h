#pragma once

#include <filesystem>

namespace orvelle {

// Forces a written file's content onto the disk, so a power loss right after
// cannot leave it empty or partly written. Throws std::system_error.
void flush_file_to_disk(const std::filesystem::path& path);

// Renames `from` over `to` (same folder) and makes the new name itself
// survive a power loss. Throws std::system_error when the rename fails.
void rename_durably(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace orvelle
