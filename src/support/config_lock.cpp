/*
 * Guards a folder with a file lock and a per-thread list of the locks already held. The
 * constructor looks its folder up in the list and only raises the depth when it is there;
 * otherwise it polls the lock file until it succeeds or the wait runs out. The destructor counts
 * down and drops the FileLock with the last holder.
 */
#include "support/config_lock.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/file_lock.h"
#include "support/file_kind.h"
#include "support/path_text.h"

namespace orvelle {

namespace fs = std::filesystem;

namespace {

struct Held {
    fs::path key;
    FileLock lock;
    // Live ConfigLock objects sharing this entry, starting with the one that took the lock.
    int depth = 1;
};

// The locks this thread holds; another thread takes its own and waits for
// this one like another program would.
thread_local std::vector<Held> held_here;

// Different spellings of one folder, such as "conf" and "conf/../conf", must give equal keys, or a
// nested lock would not find its entry.
fs::path folder_key(const fs::path& folder) {
    std::error_code ignored;
    const fs::path absolute = fs::weakly_canonical(folder, ignored);
    return ignored ? folder.lexically_normal() : absolute;
}

std::vector<Held>::iterator find_held(const fs::path& key) {
    return std::find_if(held_here.begin(), held_here.end(),
                        [&](const Held& held) { return held.key == key; });
}

// An empty result means the lock is held elsewhere and worth retrying; an exception ends the wait
// at once.
std::optional<FileLock> try_folder_lock(const fs::path& folder) {
    try {
        return FileLock::try_lock(folder / kConfigLockName);
    } catch (const std::system_error& error) {
        const fs::path file = folder / kConfigLockName;
        if (const auto what = not_a_regular_file(file); what && *what != "missing") {
            throw std::runtime_error("The lock file " + utf8_of(file) + " is " + *what +
                                     ", not a file: remove it");
        }
        throw std::runtime_error("Cannot make the lock file in the config folder " +
                                 utf8_of(folder) + ": " + error.code().message());
    }
}

}  // namespace

ConfigLock::ConfigLock(const fs::path& folder, std::chrono::milliseconds wait)
    : key_(folder_key(folder)) {
    if (const auto held = find_held(key_); held != held_here.end()) {
        ++held->depth;
        return;
    }
    const auto give_up = std::chrono::steady_clock::now() + wait;
    // Tried before the deadline is looked at, so even a wait of zero gets one attempt.
    std::optional<FileLock> lock = try_folder_lock(folder);
    while (!lock) {
        if (std::chrono::steady_clock::now() >= give_up) {
            // The wait is rounded up to whole seconds: 1500 ms gives (1500 + 999) / 1000 = 2.
            throw ConfigFolderBusy("Another Orvelle program is writing the config folder " +
                                   utf8_of(folder) + " and did not finish within " +
                                   std::to_string((wait.count() + 999) / 1000) +
                                   " s; try again when it is done");
        }
        // Short steps: a writer holds the lock for milliseconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        lock = try_folder_lock(folder);
    }
    // Listed only once the lock is held, so a constructor that throws leaves no entry behind.
    held_here.push_back(Held{key_, std::move(*lock)});
}

// Must run on the thread that built the object, since the list searched is that thread's own.
ConfigLock::~ConfigLock() {
    const auto held = find_held(key_);
    if (held == held_here.end()) return;
    if (--held->depth == 0) held_here.erase(held);
}

}  // namespace orvelle
