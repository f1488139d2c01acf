// Stored corrections that cannot be used.
#include <QLabel>
#include <QMainWindow>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "app/camera_app.h"
#include "corrections/stored_corrections.h"
#include "platform/prompts.h"
#include "settings/scale_origin.h"
#include "settings/settings_record.h"
#include "support/diagnostics.h"
#include "support/json_store.h"

namespace orvelle {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

constexpr const char* kBrokenChainTitle = "Calibration Not Usable";

}  // namespace

// Gives no problem until both the lens and the grid are there, so a caller holding a message may
// dereference either. The answer is worked out afresh from the stored state on each call.
std::optional<std::string> CameraApp::broken_chain() const {
    if (!workspace_.lens || !workspace_.grid) return std::nullopt;
    return broken_correction(*workspace_.lens, *workspace_.grid, settings_load_problems,
                             get_settings_file(), CorrectionUse{});
}

// True tells the caller to stop, and the user has already been told why. The first check only
// decides whether the files are worth taking in again.
bool CameraApp::refuse_broken_chain() {
    // The user may have mended the files meanwhile, here or elsewhere.
    if (broken_chain()) take_corrections_saved_elsewhere();
    // Asked a second time because the reload may have changed the corrections; only what is still
    // broken now stops the work.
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
    // An unreadable settings file had its own box a moment ago.
    const bool settings_unread =
        std::any_of(settings_load_problems.begin(), settings_load_problems.end(),
                    [](const std::string& line) { return is_unreadable_settings_problem(line); });
    // The box is left out only when neither correction has a load error of its own; otherwise the
    // user would not hear of that second fault.
    if (settings_unread && !workspace_.lens->load_error && !workspace_.grid->load_error) return;
    prompts().show_error(
        root, kBrokenChainTitle,
        QString::fromStdString(*problem) + "\n\nCapturing and processing are stopped until then.");
}

void CameraApp::forget_settings_problems(const std::vector<std::string>& keys) {
    // Every way of measuring the scale or the perspective sets the scale.
    const bool measured_again =
        std::find(keys.begin(), keys.end(), "pixels_per_inch") != keys.end();
    // An unreadable settings file is not tied to one key, so its problem goes only when the scale
    // itself was set again. Other problems go when their own key is among those given.
    std::erase_if(settings_load_problems, [&](const std::string& problem) {
        if (is_unreadable_settings_problem(problem)) return measured_again;
        return std::find(keys.begin(), keys.end(), problem_key(problem)) != keys.end();
    });
    update_status_bar();
}

}  // namespace orvelle
