#include "cli/cli_context.h"

#include <cstdio>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <system_error>

#include "settings/scale_origin.h"
#include "support/json_store.h"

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
    const fs::path probe = folder / ".orvelle-cli-write-test";
    {
        std::ofstream file(probe, std::ios::binary);
        if (!file || !(file << "x") || !file.flush()) {
            throw StepFailed("The config folder cannot be written: " + folder.string());
        }
    }
    fs::remove(probe, error);
}

SettingsRecord load_record(const Stores& stores) {
    SettingsRecord record = settings_defaults();
    try {
        for (const std::string& problem : load_settings_record(stores.settings_file(), record)) {
            print_error("Could not load settings: " + problem);
        }
    } catch (const std::exception& error) {
        throw StepFailed(std::string("Could not load settings: ") + error.what());
    }
    return record;
}

ScaleSource stored_scale_source(const Stores& stores, const SettingsRecord& record) {
    nlohmann::ordered_json prefs;
    std::error_code missing;
    if (fs::exists(stores.prefs_file(), missing)) {
        // The window sets an unreadable file aside; here it only names nothing.
        try {
            prefs = read_json_store(stores.prefs_file());
        } catch (const std::exception&) {
            prefs = nullptr;
        }
    }
    return orvelle::stored_scale_source(record.pixels_per_inch, prefs);
}

cv::Mat read_photo(const std::string& path) {
    std::error_code error;
    if (!fs::is_regular_file(fs::path(path), error)) {
        throw StepFailed("Photo not found: " + path);
    }
    cv::Mat image;
    try {
        image = cv::imread(path, cv::IMREAD_COLOR);
    } catch (const cv::Exception&) {
        image.release();
    }
    if (image.empty()) throw StepFailed("Could not read image file " + path);
    return image;
}

void print_error(const std::string& line) {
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

std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace orvelle::cli
