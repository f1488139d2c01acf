#include "platform/regular_file.h"

#include <cerrno>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orvelle {

namespace {

std::system_error open_failure(int error) {
    return std::system_error(error, std::generic_category(), "open");
}

}  // namespace

#ifdef _WIN32

OpenedFile open_regular_file(const std::filesystem::path& path) {
    // Named pipes live outside the file system on Windows; a folder cannot
    // be opened as a file; a device name (CON, NUL) can, and is told by its
    // handle's type.
    OpenedFile file(_wfopen(path.c_str(), L"rb"));
    if (!file) throw open_failure(errno);
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file.get())));
    if (GetFileType(handle) != FILE_TYPE_DISK) throw NotARegularFile("not a regular file");
    return file;
}

#else

OpenedFile open_regular_file(const std::filesystem::path& path) {
    // Without O_NONBLOCK, opening a named pipe waits for a writer.
    int descriptor;
    do {
        descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) throw open_failure(errno);
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        const int error = errno;
        ::close(descriptor);
        throw open_failure(error);
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(descriptor);
        throw NotARegularFile("not a regular file");
    }
    // A regular file never blocks; reads go on as usual.
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    OpenedFile file(::fdopen(descriptor, "rb"));
    if (!file) {
        const int error = errno;
        ::close(descriptor);
        throw open_failure(error);
    }
    return file;
}

#endif

std::string read_regular_file(const std::filesystem::path& path) {
    const OpenedFile file = open_regular_file(path);
    std::string bytes;
    char buffer[1 << 16];
    for (;;) {
        const std::size_t count = std::fread(buffer, 1, sizeof buffer, file.get());
        bytes.append(buffer, count);
        if (count < sizeof buffer) break;
    }
    if (std::ferror(file.get()))
        throw std::system_error(errno ? errno : EIO, std::generic_category(), "read");
    return bytes;
}

}  // namespace orvelle
