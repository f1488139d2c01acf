// Saves must survive a killed program and a power loss: the target holds the
// old or the new content, never an empty or partial file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "fakes/temp_home.h"
#include "support/atomic_file.h"

namespace orvelle {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::run_command;
using testing::TempDir;

// Counts the direct entries of the folder, subfolders included, without descending into them.
std::size_t files_in(const fs::path& folder) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(DurableSave, TemporaryNamesAreRecognisedAndNothingElse) {
    const fs::path made = temporary_path_beside("/x/user_settings.json");
    EXPECT_EQ(made.parent_path(), fs::path("/x"));
    EXPECT_TRUE(is_temporary_save_name(made));
    // Two calls for the same target give different names, so two saves of it do not write into one
    // temporary file.
    EXPECT_NE(temporary_path_beside("/x/a.png"), temporary_path_beside("/x/a.png"));
    // The ZIP library writes an archive through "{name}.XXXXXX" first.
    fs::path zip_temporary = temporary_path_beside("/x/spatial_calibration.npz");
    zip_temporary += ".Ab3xZ9";
    EXPECT_TRUE(is_temporary_save_name(zip_temporary));

    // The later names come close and fail on one detail: 0123abcg holds a letter that is no hex
    // digit, "a.orvelle-tmp-0123abcd-" lacks the final number, and ".orvelle-tmp-0123abcd-1" has
    // no file name in front.
    for (const char* name :
         {"part.dxf", "capture_20240101_120000.png", "presets.json.tmp1", "a.orvelle-tmp-",
          "a.orvelle-tmp-0123abcd", "a.orvelle-tmp-0123abcd-", "a.orvelle-tmp-0123abcg-1",
          "a.orvelle-tmp-0123abcd-1.txt", "a.orvelle-tmp-0123abcd-1.Ab3xZ9.png",
          ".orvelle-tmp-0123abcd-1", "notes about .orvelle-tmp- files.txt"}) {
        EXPECT_FALSE(is_temporary_save_name(name)) << name;
    }
}

TEST(DurableSave, StaleTemporariesAreRemovedAndOtherFilesKept) {
    TempDir dir;
    const fs::path ours = temporary_path_beside(dir.path() / "presets.json");
    fs::path zip_temporary = temporary_path_beside(dir.path() / "spatial_calibration.npz");
    zip_temporary += ".q1W2e3";
    for (const fs::path& file : {ours, zip_temporary, dir.path() / "presets.json",
                                 dir.path() / "presets.json.tmp1", dir.path() / "notes.txt"}) {
        std::ofstream(file) << "x";
    }
    // A folder is never removed, whatever its name.
    fs::create_directories(temporary_path_beside(dir.path() / "folder"));
    fs::create_directories(dir.path() / "sub");
    const fs::path nested = temporary_path_beside(dir.path() / "sub" / "x.png");
    std::ofstream(nested) << "x";

    // The two are ours and zip_temporary; the folder with a temporary name is not counted.
    EXPECT_EQ(remove_stale_temporaries(dir.path()), 2);
    EXPECT_FALSE(fs::exists(ours));
    EXPECT_FALSE(fs::exists(zip_temporary));
    // Left are presets.json, presets.json.tmp1, notes.txt, the folder with the temporary name and
    // sub.
    EXPECT_EQ(files_in(dir.path()), 5u);
    // The clean-up does not descend: a stale file in a subfolder stays until that folder is
    // cleaned itself.
    EXPECT_TRUE(fs::exists(nested));
    // A folder that does not exist gives 0 and no exception.
    EXPECT_EQ(remove_stale_temporaries(dir.path() / "missing"), 0);
}

// A save loop in a child process killed at random moments: every time, the
// target must hold one whole version.
TEST(DurableSave, KilledSaveNeverLeavesAnEmptyOrPartialFile) {
    TempDir dir;
    const fs::path target = dir.path() / "user_settings.json";
    // Both versions are 1 MiB long, so size alone cannot tell them apart and the whole content is
    // compared, which also exposes a mix of the two.
    const std::string first(1 << 20, 'a');
    const std::string second = std::string(1 << 19, 'b') + std::string(1 << 19, 'c');
    write_file_atomically(target, first);

    // The fixed seed repeats the same delays in each run, though where a kill lands still depends
    // on scheduling.
    std::mt19937 random(7);
    std::size_t saw_second = 0;
    for (int round = 0; round < 12; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The target already holds first, so the child starts with second (i = 0); reading
            // second therefore proves that a save of the child was completed. The loop has no exit
            // of its own: the parent's kill ends it.
            for (unsigned i = 0;; ++i) write_file_atomically(target, i % 2 ? first : second);
        }
        if (round == 0) {
            // Once, wait for a finished save, so the rounds cannot all end
            // before the first rename on a slow (or instrumented) machine.
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (std::chrono::steady_clock::now() < give_up) {
                if (read_file(target) == second) {
                    ++saw_second;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        } else {
            // Gives a delay of 2000 to 21999 microseconds, so the kills fall at different points
            // of a save.
            std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 20000));
        }
        kill(child, SIGKILL);
        int status = 0;
        // Wait before reading: once the child is reaped it can no longer rename anything, so the
        // content checked below is final.
        waitpid(child, &status, 0);
        // A child that ended by itself would not have been killed during a save, and the round
        // would show nothing.
        ASSERT_TRUE(WIFSIGNALED(status));
        const std::string content = read_file(target);
        ASSERT_TRUE(content == first || content == second)
            << "round " << round << ": " << content.size() << " bytes";
        // Adds 1 when the comparison holds. Round 0 can count twice, here and in the wait above,
        // but only zero or non-zero matters.
        saw_second += content == second;
    }
    // The child did save; otherwise the test would prove nothing.
    EXPECT_GT(saw_second, 0u);
    // What the killed saves left behind goes at the next start.
    remove_stale_temporaries(dir.path());
    // The target alone remains. A killed save may leave its temporary file, so several can have
    // gathered over the twelve rounds.
    EXPECT_EQ(files_in(dir.path()), 1u);
}

// The system calls of one save, as strace reports them.
struct SaveTrace {
    std::map<std::string, int> fsync_before_rename;  // path -> count
    std::map<std::string, int> fsync_after_rename;
    // Source path of the rename onto the target, as written in the log; empty until that rename is
    // seen.
    std::string renamed_from;
    bool renamed = false;
};

// Runs the save tool under strace and replays the log line by line. fsync names only a descriptor,
// so open_files maps it back to a path: after openat(..., "/t/a", ...) = 3, the line fsync(3) = 0
// counts for "/t/a". The arguments pass through a command line, so the caller quotes the paths in
// them.
SaveTrace trace_save(const std::string& arguments, const fs::path& target, const fs::path& log) {
    std::string output;
    const std::string command =
        "strace -f -qq -e trace=openat,open,fsync,fdatasync,close,rename,"
        "renameat,renameat2 -o '" +
        log.string() + "' '" + ORVELLE_SAVE_TOOL + "' " + arguments;
    EXPECT_EQ(run_command(command, &output), 0) << output;

    SaveTrace trace;
    std::map<std::string, std::string> open_files;  // descriptor -> path
    // Only an open that succeeded matches, since a failed one ends in "= -1".
    const std::regex opened(R"re(open(?:at)?\((?:AT_FDCWD, )?"([^"]*)".*\) = (\d+))re");
    // The result must be 0, so a flush that failed is not counted.
    const std::regex synced(R"re((?:fsync|fdatasync)\((\d+)\)\s*= 0)re");
    const std::regex closed(R"re(close\((\d+)\))re");
    const std::regex moved(
        R"re(rename(?:at2?)?\((?:AT_FDCWD, )?"([^"]*)", (?:AT_FDCWD, )?"([^"]*)")re");
    std::istringstream lines(read_file(log));
    std::smatch match;
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_search(line, match, opened)) {
            // Descriptor numbers are reused, so a later open replaces the path and a close drops
            // it. The normal form makes different spellings of one path share a key.
            open_files[match[2]] = fs::path(match[1].str()).lexically_normal().string();
        } else if (std::regex_search(line, match, synced)) {
            const std::string path = open_files[match[1]];
            // The flag picks the map: flushes seen before the rename onto the target go into one,
            // later ones into the other.
            ++(trace.renamed ? trace.fsync_after_rename : trace.fsync_before_rename)[path];
        } else if (std::regex_search(line, match, closed)) {
            open_files.erase(match[1]);
        } else if (std::regex_search(line, match, moved) && fs::path(match[2].str()) == target) {
            // Only a rename whose destination is the target gets here. For an archive, the ZIP
            // library's own move from "{name}.XXXXXX" to the temporary file must not count as the
            // replacement.
            trace.renamed = true;
            trace.renamed_from = match[1];
        }
    }
    return trace;
}

TEST(DurableSave, ContentReachesTheDiskBeforeTheRenameAndTheFolderAfter) {
    // A trial run, because strace may be absent or forbidden to trace here; the test is then
    // skipped, not failed.
    if (run_command("strace -qq -e trace=none true") != 0) GTEST_SKIP() << "strace cannot run";
    TempDir dir;
    // trace_save compares the target with the path in the log and stores opened paths in normal
    // form, so the folder must be in that form too.
    const fs::path folder = dir.path().lexically_normal();
    const fs::path log = dir.path() / "strace.log";
    for (const auto& [arguments, target] :
         {std::pair{std::string("text '") + (folder / "presets.json").string() + "' '{}'",
                    folder / "presets.json"},
          std::pair{std::string("npz '") + (folder / "map.npz").string() + "'",
                    folder / "map.npz"}}) {
        SCOPED_TRACE(arguments);
        const SaveTrace trace = trace_save(arguments, target, log);
        ASSERT_TRUE(trace.renamed);
        EXPECT_TRUE(is_temporary_save_name(trace.renamed_from)) << trace.renamed_from;
        // The flush must go through a descriptor opened under the name that was renamed; for an
        // archive, one made under the ZIP library's earlier name would not be found.
        EXPECT_GT(trace.fsync_before_rename.count(trace.renamed_from), 0u)
            << "the temporary file was not flushed before it replaced the target";
        // A normal path may keep a trailing slash, while the folder is expected in the log without
        // one: "/tmp/x/" is looked up as "/tmp/x".
        std::string folder_text = folder.string();
        if (folder_text.ends_with('/')) folder_text.pop_back();
        EXPECT_GT(trace.fsync_after_rename.count(folder_text), 0u)
            << "the folder was not flushed after the rename";
        // Without this, a second run that wrote no log would be judged by the first one's.
        fs::remove(log);
    }
}

}  // namespace
}  // namespace orvelle
