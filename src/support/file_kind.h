#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace orvelle {

// What stands at `path` when it is not a regular file (or a link to one), as
// a phrase that follows "is": "missing", "a folder", "a named pipe (FIFO)",
// "a link to nothing", "a link loop", "a socket", "a device", or why it
// cannot be looked at; nothing for a regular file. Opening a named pipe or a
// device to read waits for a writer that may never come, so every reader of
// a file the user names or keeps asks this first.
std::optional<std::string> not_a_regular_file(const std::filesystem::path& path);

// Throws std::runtime_error "Could not read {path}: is not a regular file
// ({what})" unless `path` is a regular file: the one check before a store
// is opened.
void require_regular_store(const std::filesystem::path& path);

// The whole content of the store at `path`, checked as require_regular_store
// does and then opened so that whatever stands there by then cannot block
// the program. Throws std::runtime_error "Could not read {path}: ..." with
// what stands there or why it could not be read.
std::string read_regular_store(const std::filesystem::path& path);

// What the error of a failed open_regular_file or read_regular_file means for
// `path`: the phrase of not_a_regular_file when something other than a
// regular file stands there now, or the error's own reason.
std::string open_failure_text(const std::filesystem::path& path, const std::exception& failure);

}  // namespace orvelle
