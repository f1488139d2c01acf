/*
 * Tells whether a path leads to a regular file and words the refusal when it does not.
 * read_regular_store checks the path, then opens it; as the path can change in between,
 * open_failure_text looks again after a failure and prefers what stands there now to the error
 * itself.
 */
#include "support/file_kind.h"

#include <stdexcept>
#include <system_error>

#include "platform/regular_file.h"
#include "support/path_text.h"

namespace orvelle {

namespace fs = std::filesystem;

std::optional<std::string> not_a_regular_file(const fs::path& path) {
    std::error_code error;
    // Follows links, so a link to a regular file passes.
    const fs::file_status target = fs::status(path, error);
    if (fs::is_regular_file(target)) return std::nullopt;
    // Asked before the type, which says nothing useful for a loop.
    if (error == std::errc::too_many_symbolic_link_levels) return "a link loop";
    if (target.type() == fs::file_type::not_found) {
        std::error_code ignored;
        // Looks at the link itself: if one is there although its target was not found, it is
        // dangling.
        return fs::is_symlink(fs::symlink_status(path, ignored)) ? "a link to nothing" : "missing";
    }
    if (error) return "out of reach: " + error.message();
    switch (target.type()) {
        case fs::file_type::directory:
            return "a folder";
        case fs::file_type::fifo:
            return "a named pipe (FIFO)";
        case fs::file_type::socket:
            return "a socket";
        case fs::file_type::block:
        case fs::file_type::character:
            return "a device";
        default:
            return "of an unknown kind";
    }
}

void require_regular_store(const fs::path& path) {
    if (const auto what = not_a_regular_file(path)) {
        throw std::runtime_error("Could not read " + utf8_of(path) + ": is not a regular file (" +
                                 *what + ")");
    }
}

std::string open_failure_text(const fs::path& path, const std::exception& failure) {
    if (const auto what = not_a_regular_file(path)) return "is not a regular file (" + *what + ")";
    // A regular file again by now: it changed while it was opened.
    if (dynamic_cast<const NotARegularFile*>(&failure)) return "was not a regular file when opened";
    // The code's message alone, because what() may put further text before the reason and the
    // caller already names the path.
    if (const auto* system = dynamic_cast<const std::system_error*>(&failure))
        return system->code().message();
    return failure.what();
}

std::string read_regular_store(const fs::path& path) {
    require_regular_store(path);
    try {
        return read_regular_file(path);
    } catch (const std::exception& failure) {
        throw std::runtime_error("Could not read " + utf8_of(path) + ": " +
                                 open_failure_text(path, failure));
    }
}

}  // namespace orvelle
