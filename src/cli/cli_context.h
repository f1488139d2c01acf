#pragma once

#include <QStringList>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "settings/scale_source.h"
#include "settings/settings_record.h"
#include "support/config_lock.h"

namespace orvelle::cli {

// Exit statuses.
inline constexpr int kSuccess = 0;
inline constexpr int kFailed = 1;
inline constexpr int kWrongUsage = 2;

// Arguments the command cannot run with; exits with kWrongUsage.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A step that failed; exits with kFailed.
class StepFailed : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The stores one run reads and writes, all in one config folder.
struct Stores {
    std::filesystem::path config_dir;

    std::filesystem::path settings_file() const { return config_dir / "user_settings.json"; }
    // The window's preferences; the command line keeps only where the scale
    // came from there.
    std::filesystem::path prefs_file() const { return config_dir / "app_prefs.json"; }
};

// The window's preferences; null when there are none or they cannot be read
// (the window sets such a file aside; here it only names nothing).
nlohmann::ordered_json window_prefs(const Stores& stores);

// The same, for what they say of the stored scale: null too when there is no
// settings file, since what they say then is of a scale gone.
nlohmann::ordered_json stored_prefs(const Stores& stores);

// Where the stored scale came from, as the window's preferences name it.
ScaleSource stored_scale_source(const Stores& stores, const SettingsRecord& record);

// The scale the lens quality report gives inches at: the one an export
// converts with, but only when somebody measured it (the built-in 100 px/inch
// would read as a measurement); absent otherwise.
std::optional<double> measured_report_scale(const Stores& stores, const SettingsRecord& record);

// Throws StepFailed when the folder does not exist (or is no folder), or,
// with `must_write`, when a file cannot be made in it.
void check_config_folder(const std::filesystem::path& folder, bool must_write);

// Held by a command that changes the stores from before it reads them until
// it has written everything it changes, so that the window and another
// command wait instead of writing back what they read before. Checks the
// folder as check_config_folder does for writing; throws StepFailed naming
// the folder when another program holds it too long.
class StoreWrite {
  public:
    explicit StoreWrite(const Stores& stores);

  private:
    std::optional<ConfigLock> lock_;
};

// The stored settings record (defaults for keys it lacks). A value that
// cannot be used is named on standard error and keeps its default (and is
// added to `problems` when given); a file that cannot be read throws
// StepFailed. A file that holds no JSON object is set aside as the window
// does, so that no later save overwrites it.
SettingsRecord load_record(const Stores& stores, std::vector<std::string>* problems = nullptr);

// "Photo not found: {path}", or "Cannot read photo {path}: it is {what},
// not a picture file" when something else than a regular file stands there
// (a folder, a named pipe, a link loop); nothing for a regular file.
std::optional<std::string> photo_path_problem(const std::string& path);

// The photo in colour, through the program's picture reader (size limit and
// truncation check included). Throws StepFailed naming the file when it is
// missing, no picture, cut short or too large.
cv::Mat read_photo(const std::string& path);

// A line on standard error, flushed.
void print_error(const std::string& line);
// Text on standard output, flushed.
void print_out(const std::string& text);

// "[2/5] name" on standard error, for runs over several photos.
void print_progress(std::size_t index, std::size_t count, const std::string& photo);

// An argument as the bytes it was given as (UTF-8, a name in another
// encoding kept byte for byte): see process_arguments.h.
std::string utf8(const QString& text);

}  // namespace orvelle::cli
