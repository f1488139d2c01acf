/*
 * Takes an exclusive lock on a file without waiting, with LockFileEx on Windows and flock
 * elsewhere. try_lock wraps the handle in a FileLock only once the lock is held; if locking fails,
 * it closes the handle itself. From then on the object owns the handle: a move leaves kNoHandle
 * behind, on which release does nothing, so a handle is closed once. The lock file stays on disk
 * after release.
 */
#include "platform/file_lock.h"

#include <cerrno>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace orvelle {

namespace {

// No descriptor on POSIX; INVALID_HANDLE_VALUE on Windows.
constexpr std::intptr_t kNoHandle = -1;

}  // namespace

#ifdef _WIN32

std::optional<FileLock> FileLock::try_lock(const std::filesystem::path& path) {
    // Full sharing lets a second caller open the file too, so that it fails at the lock and gets
    // nullopt, not a sharing error.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "open lock file");
    }
    OVERLAPPED start{};
    // Locks one byte at offset 0; release must name the same range.
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &start)) {
        // Read before CloseHandle, which may overwrite it.
        const DWORD error = GetLastError();
        CloseHandle(file);
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return std::nullopt;
        throw std::system_error(static_cast<int>(error), std::system_category(), "lock");
    }
    return FileLock(reinterpret_cast<std::intptr_t>(file));
}

void FileLock::release() noexcept {
    if (handle_ == kNoHandle) return;
    HANDLE file = reinterpret_cast<HANDLE>(handle_);
    OVERLAPPED start{};
    UnlockFileEx(file, 0, 1, 0, &start);
    CloseHandle(file);
    handle_ = kNoHandle;
}

#else

std::optional<FileLock> FileLock::try_lock(const std::filesystem::path& path) {
    // Close-on-exec: a program the window starts must not inherit the lock
    // and keep holding it after the window let go.
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor < 0) throw std::system_error(errno, std::generic_category(), "open lock file");
    int result;
    // A signal can interrupt the call, which says nothing about the lock, so it is tried again.
    do {
        result = ::flock(descriptor, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int error = errno;
        ::close(descriptor);
        if (error == EWOULDBLOCK) return std::nullopt;
        throw std::system_error(error, std::generic_category(), "lock");
    }
    return FileLock(descriptor);
}

void FileLock::release() noexcept {
    if (handle_ == kNoHandle) return;
    // Closing the only descriptor of the open file drops its lock.
    ::close(static_cast<int>(handle_));
    handle_ = kNoHandle;
}

#endif

FileLock::FileLock(FileLock&& other) noexcept : handle_(std::exchange(other.handle_, kNoHandle)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    // Without this test a self-move would drop the lock it should keep.
    if (this != &other) {
        release();
        handle_ = std::exchange(other.handle_, kNoHandle);
    }
    return *this;
}

FileLock::~FileLock() { release(); }

}  // namespace orvelle
