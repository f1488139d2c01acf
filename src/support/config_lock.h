#pragma once

#include <chrono>
#include <filesystem>
#include <stdexcept>

namespace orvelle {

// The file in the config folder whose lock every Orvelle program holds while
// it reads, changes and writes back the stores, so that none of them undoes
// another's change.
inline constexpr const char* kConfigLockName = ".orvelle.lock";

// How long a command waits for another to finish writing before giving up.
// A command holds the lock from reading the stores to writing its result,
// finding a target's corners on a large photo included: seconds on a slow
// machine.
inline constexpr std::chrono::milliseconds kConfigLockWait{10000};
// The window waits less: its saves run on the event loop.
inline constexpr std::chrono::milliseconds kWindowLockWait{3000};

// Another program kept the config folder locked for the whole wait.
class ConfigFolderBusy : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Holds the lock of a config folder for its lifetime. Taken again on the same
// thread while held, it only counts, so the saves of one correction can run
// inside the lock of the whole correction.
class ConfigLock {
  public:
    // Waits up to `wait` for the lock. Throws ConfigFolderBusy naming the
    // folder when another program holds it all that time, and
    // std::runtime_error when the lock file cannot be made (a folder that
    // cannot be written).
    explicit ConfigLock(const std::filesystem::path& folder,
                        std::chrono::milliseconds wait = kConfigLockWait);
    ConfigLock(const ConfigLock&) = delete;
    ConfigLock& operator=(const ConfigLock&) = delete;
    ~ConfigLock();

  private:
    std::filesystem::path key_;
};

}  // namespace orvelle
