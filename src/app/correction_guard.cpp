// Stored corrections that cannot be used, and settings saved by another
// program while the window was open.
#include <QLabel>
#include <QMainWindow>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "app/camera_app.h"
#include "platform/prompts.h"
#include "processing/stored_corrections.h"
#include "settings/scale_origin.h"
#include "settings/settings_merge.h"
#include "settings/settings_record.h"
#include "support/diagnostics.h"
#include "support/json_store.h"

namespace orvelle {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

constexpr const char* kBrokenChainTitle = "Calibration Not Usable";

}  // namespace

std::optional<std::string> CameraApp::broken_chain() const {
    if (!calibration || !spatial_cal) return std::nullopt;
    return broken_correction(*calibration, *spatial_cal, settings_load_problems,
                             get_settings_file(), CorrectionUse{});
}

bool CameraApp::refuse_broken_chain() {
    const std::optional<std::string> problem = broken_chain();
    if (!problem) return false;
    report_action("Stopped: a calibration file cannot be used");
    prompts().show_error(
        root, kBrokenChainTitle,
        QString::fromStdString(*problem) + "\n\nNothing is captured or processed until then.");
    return true;
}

void CameraApp::announce_broken_chain() {
    const std::optional<std::string> problem = broken_chain();
    if (!problem) return;
    print_line(*problem);
    update_status_bar();
    prompts().show_error(
        root, kBrokenChainTitle,
        QString::fromStdString(*problem) + "\n\nCapturing and processing are stopped until then.");
}

void CameraApp::forget_settings_problems(std::initializer_list<const char*> keys) {
    std::erase_if(settings_load_problems, [&](const std::string& problem) {
        const std::string key = problem_key(problem);
        return std::any_of(keys.begin(), keys.end(), [&](const char* k) { return key == k; });
    });
    update_status_bar();
}

void CameraApp::take_settings_changed_on_disk(const fs::path& file) {
    if (settings_seen.empty()) return;
    const Json seen = Json::parse(settings_seen);
    Json on_disk;
    try {
        std::error_code missing;
        if (!fs::exists(file, missing)) return;
        on_disk = read_json_store(file);
    } catch (const std::exception&) {
        return;  // nothing readable to take; the save replaces it
    }
    if (!on_disk.is_object() || on_disk == seen) return;
    const Json mine = settings_record_json(current_settings());
    std::vector<std::string> taken;
    // A key changed here as well holds the newer choice: the user's own. The
    // perspective keys go together, as they were measured together.
    const auto changed_here = [&](const std::string& key) {
        const auto found = seen.find(key);
        return found != seen.end() && mine[key] != *found;
    };
    const bool perspective_here =
        changed_here("perspective_matrix") || changed_here("perspective_size");
    for (const std::string& key : settings_changed_on_disk(seen, on_disk)) {
        const bool perspective = key.rfind("perspective_", 0) == 0;
        if (!(perspective ? perspective_here : changed_here(key))) taken.push_back(key);
    }
    if (taken.empty()) return;
    // Putting settings in forgets where the scale came from; a scale not
    // taken here keeps its origin, a taken one gets the origin stored with it.
    const ScaleSource source = scale_source;
    const ScaleBasis basis = scale_basis;
    for (const std::string& problem : apply_settings_dict(with_keys_from(mine, on_disk, taken)))
        print_line("Could not load settings: " + problem);
    const bool scale_taken = std::any_of(taken.begin(), taken.end(), [](const std::string& key) {
        return key == "pixels_per_inch" || key.rfind("perspective_", 0) == 0;
    });
    if (scale_taken) {
        take_scale_origin_on_disk();
    } else {
        scale_source = source;
        scale_basis = basis;
    }
    update_status_bar();
    std::string names;
    for (const std::string& key : taken) names += (names.empty() ? "" : ", ") + key;
    print_line("Settings saved by another program were taken: " + names);
    report_action(QString::fromStdString("Took settings changed on disk: " + names));
}

void CameraApp::take_scale_origin_on_disk() {
    Json prefs = Json::object();
    try {
        std::error_code missing;
        if (fs::exists(get_app_prefs_file(), missing))
            prefs = read_json_store(get_app_prefs_file());
    } catch (const std::exception&) {
        // Without readable preferences the scale's figure alone decides.
    }
    scale_source = stored_scale_source(processor->pixels_per_inch, prefs);
    read_scale_basis(prefs);
    // Taken, not changed here: the next save leaves the stored origin alone.
    Json written = prefs_written.empty() ? own_app_prefs() : Json::parse(prefs_written);
    put_scale_origin(written, scale_source, scale_basis);
    prefs_written = written.dump();
}

}  // namespace orvelle
