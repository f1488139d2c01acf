#pragma once

#include <filesystem>
#include <string>

namespace orvelle::testing {

// Makes at `path` what can stand where a file is expected, by name:
// "regular" (a small JSON file), "link_to_regular", "folder",
// "dangling_link", "link_loop", "fifo" (POSIX only) or "missing" (nothing).
// Fails the running test for any other name or when it cannot be made.
void make_path_kind(const std::string& kind, const std::filesystem::path& path);

}  // namespace orvelle::testing
