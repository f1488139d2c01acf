#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace orvelle {

// What was opened is no regular file (a folder, a named pipe, a device).
class NotARegularFile : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using OpenedFile = std::unique_ptr<std::FILE, FileCloser>;

// Opens `path` to read, without ever waiting, and keeps it only when the
// opened file itself is a regular file. A look at the path before opening is
// not enough: a named pipe put there in between would block the open, or
// the first read, until a writer comes. Throws NotARegularFile, or
// std::system_error with the reason the open failed (missing, a link loop,
// no permission).
OpenedFile open_regular_file(const std::filesystem::path& path);

// The whole content of a regular file, opened as above. Throws as
// open_regular_file, and std::system_error when reading fails.
std::string read_regular_file(const std::filesystem::path& path);

}  // namespace orvelle
