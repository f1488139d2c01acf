#include "support/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace orvelle {

namespace fs = std::filesystem;

fs::path temporary_path_beside(const fs::path& path) {
    static std::atomic<unsigned> counter{0};
    fs::path temporary = path;
    temporary += ".tmp" + std::to_string(++counter);
    return temporary;
}

void replace_file(const fs::path& temporary, const fs::path& path) {
    std::error_code error;
    fs::rename(temporary, path, error);
    if (error) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw std::runtime_error("Could not replace " + path.string() + ": " + error.message());
    }
}

void write_file_atomically(const fs::path& path, std::string_view content) {
    const fs::path temporary = temporary_path_beside(path);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            throw std::runtime_error("Could not write " + path.string() + ": " +
                                     std::strerror(errno));
        }
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.flush();
        if (!out) {
            const std::string reason = std::strerror(errno);
            out.close();
            std::error_code ignored;
            fs::remove(temporary, ignored);
            throw std::runtime_error("Could not write " + path.string() + ": " + reason);
        }
    }
    replace_file(temporary, path);
}

}  // namespace orvelle
