#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace orvelle {

// An advisory lock on a file, honoured by every program that takes it the
// same way (flock on POSIX, LockFileEx on Windows). Two holders conflict even
// inside one process, so it also keeps threads apart. Released when destroyed.
class FileLock {
  public:
    // Opens `path` (making it when missing) and locks it without waiting:
    // nothing when someone else holds it. Throws std::system_error when the
    // file cannot be opened or locked for another reason.
    static std::optional<FileLock> try_lock(const std::filesystem::path& path);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

  private:
    explicit FileLock(std::intptr_t handle) : handle_(handle) {}
    void release() noexcept;

    std::intptr_t handle_;
};

}  // namespace orvelle
