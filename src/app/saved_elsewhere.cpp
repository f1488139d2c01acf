// Corrections another program (the command line, a second window) saved
// while the window was open.
#include <QLabel>
#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/camera_app.h"
#include "app/shown_picture.h"
#include "calibration/lens_run.h"
#include "settings/scale_origin.h"
#include "settings/settings_merge.h"
#include "settings/settings_record.h"
#include "support/diagnostics.h"
#include "support/json_store.h"
#include "support/path_text.h"

namespace orvelle {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

bool same_mat(const std::optional<cv::Mat>& a, const std::optional<cv::Mat>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    if (a->size() != b->size() || a->type() != b->type()) return false;
    return a->empty() || cv::norm(*a, *b, cv::NORM_INF) == 0.0;
}

bool same_lens(const CameraCalibration& a, const CameraCalibration& b) {
    return same_mat(a.camera_matrix, b.camera_matrix) && same_mat(a.dist_coeffs, b.dist_coeffs) &&
           a.framing == b.framing && a.target == b.target;
}

bool same_grid(const SpatialCalibration& a, const SpatialCalibration& b) {
    return a.is_calibrated() == b.is_calibrated() && same_mat(a.map_x, b.map_x) &&
           same_mat(a.map_y, b.map_y) &&
           a.measured_after_perspective == b.measured_after_perspective;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

}  // namespace

void CameraApp::note_correction_files() {
    lens_stamp = stamp_of(utf8_of(workspace_.lens->calibration_file()));
    grid_stamp = stamp_of(utf8_of(workspace_.grid->calibration_file));
}

void CameraApp::take_corrections_saved_elsewhere() {
    // Reasons another program's save cannot be taken; one is enough to take
    // none of it, since the corrections were measured together.
    std::vector<std::string> unusable;

    // The lens and the grid map, read again only when their files changed.
    std::unique_ptr<CameraCalibration> lens;
    const std::optional<FileStamp> lens_now =
        stamp_of(utf8_of(workspace_.lens->calibration_file()));
    if (lens_now != lens_stamp) {
        lens = std::make_unique<CameraCalibration>(folders.config_dir);
        if (lens->load_error) {
            unusable.push_back(utf8_of(lens->calibration_file()) + ": " + *lens->load_error);
        } else if (same_lens(*lens, *workspace_.lens)) {
            lens.reset();
        }
    }
    std::unique_ptr<SpatialCalibration> grid;
    const std::optional<FileStamp> grid_now = stamp_of(utf8_of(workspace_.grid->calibration_file));
    if (grid_now != grid_stamp) {
        grid = std::make_unique<SpatialCalibration>(folders.config_dir);
        if (grid->load_error) {
            unusable.push_back(utf8_of(grid->calibration_file) + ": " + *grid->load_error);
        } else if (same_grid(*grid, *workspace_.grid)) {
            grid.reset();
        }
    }

    // The settings keys changed on disk and not here. A key changed here as
    // well holds the newer choice: the user's own. The perspective keys go
    // together, as they were measured together.
    const fs::path file = get_settings_file();
    std::vector<std::string> taken;
    Json settings;
    std::error_code missing;
    if (!settings_seen.empty() && fs::exists(file, missing)) {
        const Json seen = Json::parse(settings_seen);
        const Json mine = settings_record_json(current_settings());
        try {
            const Json on_disk = read_json_store(file);
            if (!on_disk.is_object())
                throw std::runtime_error("the settings record is not a JSON object");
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
            settings = with_keys_from(mine, on_disk, taken);
            SettingsRecord trial = current_settings();
            for (const std::string& problem : read_settings_record(settings, trial))
                unusable.push_back(utf8_of(file) + ": " + problem);
        } catch (const std::exception& error) {
            // Alone it has nothing to take (the save replaces it); beside a
            // new lens or grid map it holds the settings measured with them.
            if (lens || grid) unusable.push_back(error.what());
        }
    }

    if (!unusable.empty()) {
        for (const std::string& reason : unusable)
            print_line("Not taken from another program: " + reason);
        report_action(QString::fromStdString(
            "Kept this window's corrections: another program's save cannot be used (" +
            joined(unusable) + ")"));
        return;
    }
    lens_stamp = lens_now;
    grid_stamp = grid_now;
    if (!lens && !grid && taken.empty()) return;

    std::vector<std::string> took;
    if (lens) {
        take_lens_model(*workspace_.lens, *lens);
        workspace_.lens->load_error.reset();
        took.push_back("lens calibration");
    }
    if (grid) {
        *workspace_.grid = std::move(*grid);
        took.push_back("grid map");
    }
    if (!taken.empty()) {
        // Putting settings in forgets where the scale came from; a scale not
        // taken here keeps its origin, a taken one gets the origin stored with it.
        const ScaleSource source = scale_source;
        const ScaleBasis basis = scale_basis;
        apply_settings_dict(settings);
        forget_settings_problems(taken);
        took.push_back("settings " + joined(taken));
        const bool scale_taken =
            std::any_of(taken.begin(), taken.end(), [](const std::string& key) {
                return key == "pixels_per_inch" || key.rfind("perspective_", 0) == 0;
            });
        if (scale_taken) {
            take_scale_origin_on_disk();
        } else {
            scale_source = source;
            scale_basis = basis;
        }
        // A scale or multiplier taken here changes what Export writes.
        if (!result_current()) refigure_result();
    }
    show_lens_status();
    update_status_bar();
    const std::string text = "Took corrections saved by another program: " + joined(took);
    print_line(text);
    report_action(QString::fromStdString(text));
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
    scale_source = stored_scale_source(workspace_.processor->pixels_per_inch, prefs);
    read_scale_basis(prefs);
    // Taken, not changed here: the next save leaves the stored origin alone.
    Json written = prefs_written.empty() ? own_app_prefs() : Json::parse(prefs_written);
    put_scale_origin(written, scale_source, scale_basis);
    prefs_written = written.dump();
}

}  // namespace orvelle
