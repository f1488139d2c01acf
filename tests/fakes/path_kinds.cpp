/*
 * Turns a kind's name into the matching file system entry, for tests of how paths are handled.
 */
#include "fakes/path_kinds.h"

#include <gtest/gtest.h>

#include <fstream>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace orvelle::testing {

namespace fs = std::filesystem;

void make_path_kind(const std::string& kind, const fs::path& path) {
    const fs::path regular = path.parent_path() / "regular.txt";
    // Source for both the copy and the link. The temporary stream closes at the end of the
    // statement, so the content is written before it is copied.
    if (kind == "regular" || kind == "link_to_regular") std::ofstream(regular) << "{}";
    if (kind == "regular") {
        fs::copy_file(regular, path);
    } else if (kind == "link_to_regular") {
        fs::create_symlink(regular, path);
    } else if (kind == "folder") {
        fs::create_directories(path);
    } else if (kind == "dangling_link") {
        fs::create_symlink(path.parent_path() / "gone.json", path);
    } else if (kind == "link_loop") {
        fs::create_symlink(path.filename().string() + ".other", path);
        // With x.json, x.json points to x.json.other and back; relative targets resolve in the
        // links' own folder.
        fs::create_symlink(path.filename(), fs::path(path).concat(".other"));
    } else if (kind == "fifo") {
#ifndef _WIN32
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
#endif
    } else {
        ASSERT_EQ(kind, "missing");
    }
}

}  // namespace orvelle::testing
