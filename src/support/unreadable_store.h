#pragma once

#include <filesystem>

namespace orvelle {

// Moves a store that cannot be read out of the way of the next save, to
// "{name}.unreadable-{timestamp}" beside it (a number is added when that name
// is taken), so a hand edit gone wrong is never overwritten. Returns the new
// path; throws std::filesystem::filesystem_error when the move fails.
std::filesystem::path set_aside_unreadable_store(const std::filesystem::path& file);

}  // namespace orvelle
