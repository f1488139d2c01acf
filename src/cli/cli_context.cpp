#include "cli/cli_context.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "calibration/lens_run.h"
#include "cli/process_arguments.h"
#include "settings/scale_origin.h"
#include "support/atomic_file.h"
#include "support/diagnostics.h"
#include "support/file_kind.h"
#include "support/json_store.h"
#include "support/path_text.h"
#include "support/picture_file.h"
#include "support/unreadable_store.h"

namespace orvelle::cli {

namespace fs = std::filesystem;

void check_config_folder(const fs::path& folder, bool must_write) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        throw StepFailed("The config folder does not exist: " + folder.string());
    }
    if (!must_write) return;
    // Asking the file system is the only reliable test: permission bits say
    // nothing about read-only mounts or access lists.
    // Saves cut short by a kill leave their temporary files; the window
    // clears them at start, and so does every command that writes.
    remove_stale_temporaries(folder);
    const fs::path probe = folder / ".orvelle-cli-write-test";
    bool written = false;
    int reason = 0;
    {
        // The streams keep no reason of their own; errno still holds the
        // failed open's or write's (a full disk, a read-only mount).
        errno = 0;
        std::ofstream file(probe, std::ios::binary);
        written = file && (file << "x") && file.flush();
        reason = errno;
    }
    // Removed also when the write failed (a full disk still makes the file).
    fs::remove(probe, error);
    if (!written) {
        std::string message = "The config folder cannot be written: " + folder.string();
        if (reason != 0) message += ": " + std::generic_category().message(reason);
        throw StepFailed(message);
    }
}

StoreWrite::StoreWrite(const Stores& stores) {
    check_config_folder(stores.config_dir, false);
    try {
        lock_.emplace(stores.config_dir);
    } catch (const ConfigFolderBusy& busy) {
        throw StepFailed(busy.what());
    } catch (const std::exception& error) {
        // The lock file is the first file made there.
        throw StepFailed("The config folder cannot be written: " + stores.config_dir.string() +
                         " (" + error.what() + ")");
    }
    // Under the lock, so no other writer's temporary file is taken for a
    // leftover.
    check_config_folder(stores.config_dir, true);
}

SettingsRecord load_record(const Stores& stores, std::vector<std::string>* problems) {
    SettingsRecord record = settings_defaults();
    // Null when there is no file.
    const auto read_stored = [&]() -> nlohmann::ordered_json {
        try {
            std::error_code missing;
            if (!fs::exists(stores.settings_file(), missing) && !missing) return nullptr;
            return read_json_store(stores.settings_file());
        } catch (const std::exception& error) {
            throw StepFailed(std::string("Could not load settings: ") + error.what());
        }
    };
    nlohmann::ordered_json stored = read_stored();
    if (stored.is_null() && !fs::exists(stores.settings_file())) return record;
    if (!stored.is_object()) {
        // Writing the record over it would lose whatever the user kept there.
        // Set aside under the lock, and only if it still holds no record: a
        // good one another program saved meanwhile stays where it is.
        try {
            const ConfigLock lock(stores.config_dir);
            stored = read_stored();
            if (!stored.is_object() && fs::exists(stores.settings_file())) {
                const fs::path kept = set_aside_unreadable_store(stores.settings_file());
                print_error(
                    "Could not load settings: the settings record is not a JSON object; "
                    "kept the file as " +
                    utf8_of(kept) + " and used the defaults");
            }
        } catch (const StepFailed&) {
            throw;
        } catch (const std::exception& error) {
            throw StepFailed(
                std::string("Could not load settings: the settings record is not a JSON object, "
                            "and it could not be set aside: ") +
                error.what());
        }
        if (!stored.is_object()) return record;
    }
    for (const std::string& problem : read_settings_record(stored, record)) {
        print_error("Could not load settings: " + problem);
        if (problems) problems->push_back(problem);
    }
    return record;
}

nlohmann::ordered_json window_prefs(const Stores& stores) {
    std::error_code missing;
    if (!fs::exists(stores.prefs_file(), missing)) return nullptr;
    try {
        return read_json_store(stores.prefs_file());
    } catch (const std::exception&) {
        return nullptr;
    }
}

nlohmann::ordered_json stored_prefs(const Stores& stores) {
    std::error_code missing;
    // They tell where the stored scale came from; with no settings file (or
    // one set aside) the built-in scale is in force, which nobody measured.
    if (!fs::is_regular_file(stores.settings_file(), missing)) return nullptr;
    return window_prefs(stores);
}

ScaleSource stored_scale_source(const Stores& stores, const SettingsRecord& record) {
    return orvelle::stored_scale_source(record.pixels_per_inch, stored_prefs(stores));
}

std::optional<double> measured_report_scale(const Stores& stores, const SettingsRecord& record) {
    if (!scale_calibrated(stored_scale_source(stores, record), true)) return std::nullopt;
    return lens_report_scale(record.pixels_per_inch, record.scale_multiplier);
}

std::optional<std::string> photo_path_problem(const std::string& path) {
    const auto what = not_a_regular_file(path_from_utf8(path));
    if (!what) return std::nullopt;
    if (*what == "missing") return "Photo not found: " + path;
    return "Cannot read photo " + path + ": it is " + *what + ", not a picture file";
}

cv::Mat read_photo(const std::string& path) {
    if (const auto problem = photo_path_problem(path)) throw StepFailed(*problem);
    cv::Mat image;
    try {
        image = read_picture(path_from_utf8(path));
    } catch (const std::exception& failure) {
        throw StepFailed("Could not read image file " + path + ": " + failure.what());
    }
    if (image.empty()) {
        throw StepFailed("Could not read image file " + path +
                         " (not a picture of a kind the program reads, damaged or cut short)");
    }
    return image;
}

void print_error(const std::string& line) {
    // A photo traced beside others keeps its lines for the run to print in
    // the photos' order.
    if (hold_line(line)) return;
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

void print_out(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

void print_progress(std::size_t index, std::size_t count, const std::string& photo) {
    print_error("[" + std::to_string(index + 1) + "/" + std::to_string(count) + "] " + photo);
}

std::string utf8(const QString& text) { return argument_bytes(text); }

}  // namespace orvelle::cli
