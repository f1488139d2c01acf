#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

namespace orvelle {

// Writes the whole content to a temporary file in the same folder, forces it
// onto the disk and then renames it over `path`, so neither a failed write nor
// a power loss right after leaves anything but the old or the new content.
// Throws std::runtime_error with a readable description on failure.
void write_file_atomically(const std::filesystem::path& path, std::string_view content);

// Moves an already written temporary file over `path` (same folder), with the
// same guarantee. Used by writers that produce their file through a library.
void replace_file(const std::filesystem::path& temporary, const std::filesystem::path& path);

// A fresh temporary path beside `path` for writers that need a file name.
// Its name marks it as ours, so a save cut short can be cleaned up later.
std::filesystem::path temporary_path_beside(const std::filesystem::path& path);

// True for names of temporary files made by temporary_path_beside (and any
// file a library derives from one while writing it).
bool is_temporary_save_name(const std::filesystem::path& name);

// Removes what saves cut short by a crash or power loss left in `folder`
// (not its sub-folders): only files with our temporary names, last written
// at least `older_than` ago (a folder other runs may be writing into right
// now keeps their fresh ones). Returns how many were removed; failures are
// ignored, the next start tries again.
int remove_stale_temporaries(const std::filesystem::path& folder,
                             std::chrono::seconds older_than = std::chrono::seconds(0));

}  // namespace orvelle
