/*
 * Saves go through a sibling file: write_file_atomically takes a name from temporary_path_beside,
 * fills and closes that file, and replace_file flushes it and renames it over the target. Writers
 * that produce the temporary themselves join at replace_file. The names have one fixed shape,
 * which is_temporary_save_name parses back so that remove_stale_temporaries can pick leftovers out
 * of a folder; the code that makes the names and the code that parses them must change together.
 */
#include "support/atomic_file.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/file_sync.h"

namespace orvelle {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTemporaryMark = ".orvelle-tmp-";

// Differs between program runs, so two running copies never share a name.
const std::string& run_token() {
    static const std::string token = [] {
        std::random_device source;
        // Eight digits and the terminator. The zero padding matters, since is_temporary_save_name
        // insists on eight: 0x2a becomes "0000002a".
        char text[9];
        std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(source()));
        return std::string(text);
    }();
    return token;
}

// A file whose time cannot be read counts as too recent, so it is kept.
bool written_at_or_before(const fs::directory_entry& entry, fs::file_time_type time) {
    std::error_code error;
    const fs::file_time_type written = entry.last_write_time(error);
    return !error && written <= time;
}

}  // namespace

fs::path temporary_path_beside(const fs::path& path) {
    // Atomic, so threads saving the same path at once still get different names.
    static std::atomic<unsigned> counter{0};
    fs::path temporary = path;
    temporary += std::string(kTemporaryMark) + run_token() + "-" + std::to_string(++counter);
    return temporary;
}

bool is_temporary_save_name(const fs::path& name) {
    // {file}.orvelle-tmp-{8 hex digits}-{counter}, possibly followed by the
    // ".XXXXXX" of the ZIP library's own temporary file made from it.
    const std::string text = name.filename().string();
    const std::size_t mark = text.find(kTemporaryMark);
    // At position 0 no target name stands before the mark, so the name is refused.
    if (mark == 0 || mark == std::string::npos) return false;
    std::size_t at = mark + kTemporaryMark.size();
    for (int i = 0; i < 8; ++i, ++at) {
        if (at >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[at]))) return false;
    }
    if (at >= text.size() || text[at++] != '-') return false;
    const std::size_t digits = at;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
    if (at == digits) return false;
    if (at == text.size()) return true;
    // After the counter only a dot and six letters or digits may follow:
    // "a.json.orvelle-tmp-0000002a-7.Ab12Cd" passes, while the same name ending in "-7.bak" leaves
    // three characters and fails.
    if (text[at++] != '.' || text.size() - at != 6) return false;
    for (; at < text.size(); ++at) {
        if (!std::isalnum(static_cast<unsigned char>(text[at]))) return false;
    }
    return true;
}

int remove_stale_temporaries(const fs::path& folder, std::chrono::seconds older_than) {
    const fs::file_time_type written_before = fs::file_time_type::clock::now() - older_than;
    int removed = 0;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        // With an age of zero the time is not looked at, so files with an unreadable or future
        // time go too. The removal comes last in the condition, so only files really removed are
        // counted.
        if (it->is_regular_file(ignored) && is_temporary_save_name(it->path()) &&
            (older_than.count() == 0 || written_at_or_before(*it, written_before)) &&
            fs::remove(it->path(), ignored)) {
            ++removed;
        }
    }
    return removed;
}

void replace_file(const fs::path& temporary, const fs::path& path) {
    try {
        // The content must be on the disk before the new name points at it.
        flush_file_to_disk(temporary);
        rename_durably(temporary, path);
    } catch (const std::system_error& error) {
        std::error_code ignored;
        // A failure here goes to its own error code, so the caller still hears why the replacement
        // failed.
        fs::remove(temporary, ignored);
        throw std::runtime_error("Could not replace " + path.string() + ": " +
                                 error.code().message());
    }
}

void write_file_atomically(const fs::path& path, std::string_view content) {
    const fs::path temporary = temporary_path_beside(path);
    {
        // The enclosing block closes the stream before replace_file flushes and renames the file.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            throw std::runtime_error("Could not write " + path.string() + ": " +
                                     std::strerror(errno));
        }
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        // Pushes out buffered bytes now, so that a full disk shows in the stream's state; the
        // destructor would swallow the error.
        out.flush();
        if (!out) {
            // Copied first, because closing and removing may change errno.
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
