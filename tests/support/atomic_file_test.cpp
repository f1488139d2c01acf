/*
 * Checks that write_file_atomically either replaces the whole target or throws std::runtime_error
 * and leaves it as it was. The tests save into a fresh TempDir, then read the target back or count
 * the folder's entries to find leftovers.
 */
#include "support/atomic_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "fakes/temp_home.h"

namespace orvelle {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;

TEST(AtomicFile, WritesAndReplacesWholeContent) {
    TempDir dir;
    const fs::path file = dir.path() / "store.json";
    // The first text is the longer one, so writing over it without truncation would leave its tail
    // behind "second".
    write_file_atomically(file, "first, longer content");
    write_file_atomically(file, "second");
    EXPECT_EQ(read_file(file), "second");
    // No temporary files are left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(AtomicFile, FailedWriteKeepsThePreviousFile) {
    if (geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
    TempDir dir;
    const fs::path file = dir.path() / "store.json";
    write_file_atomically(file, "kept");
    // store.json itself stays writable; what fails is making a new file in a folder without write
    // permission.
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(write_file_atomically(file, "lost"), std::runtime_error);
    // Entries can be removed from the folder again only once it is writable.
    fs::permissions(dir.path(), fs::perms::owner_all);
    EXPECT_EQ(read_file(file), "kept");
}

TEST(AtomicFile, TargetThatCannotBeReplacedKeepsItAndLeavesNoTemporary) {
    TempDir dir;
    const fs::path target = dir.path() / "occupied";
    fs::create_directories(target / "inside");  // a non-empty folder cannot be renamed over
    EXPECT_THROW(write_file_atomically(target, "content"), std::runtime_error);
    EXPECT_TRUE(fs::is_directory(target / "inside"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace orvelle
