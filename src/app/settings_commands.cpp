// Settings record, its store user_settings.json, the preferences store and
// the Processing Settings command.
#include <QLabel>
#include <QMainWindow>
#include <QSlider>
#include <cmath>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>
#include <opencv2/videoio.hpp>
#include <stdexcept>

#include "app/camera_app.h"
#include "app/drawing_types.h"
#include "corrections/stored_corrections.h"
#include "gui/settings_dialog.h"
#include "gui/widget_style.h"
#include "platform/prompts.h"
#include "settings/scale_origin.h"
#include "settings/settings_record.h"
#include "support/diagnostics.h"
#include "support/json_store.h"
#include "support/path_text.h"
#include "support/unreadable_store.h"
#include "workspace/run_job.h"

namespace orvelle {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// Writes a store; the reason on failure, nothing on success.
std::optional<std::string> write_store(const fs::path& path, const Json& value) {
    try {
        write_json_store(path, value);
        return std::nullopt;
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
}

// The preferences on disk; an empty object when there are none or they
// cannot be read (the save then replaces them, as it always did).
Json read_prefs_object(const fs::path& file) {
    try {
        std::error_code missing;
        if (!fs::exists(file, missing)) return Json::object();
        Json prefs = read_json_store(file);
        return prefs.is_object() ? prefs : Json::object();
    } catch (const std::exception&) {
        return Json::object();
    }
}

// `on_disk` with the keys of `mine` that differ from `before` (the window's
// values when it last read or wrote the file), and with those it lacks. The
// scale's source and what it assumes belong together.
Json prefs_changed_here(Json on_disk, const Json& before, const Json& mine) {
    const auto differs = [&](const std::string& key) {
        const auto was = before.find(key);
        const auto now = mine.find(key);
        if (was == before.end() || now == mine.end())
            return (was == before.end()) != (now == mine.end());
        return *was != *now;
    };
    const bool origin_here = differs("scale_source") || differs("scale_assumes");
    const bool origin_stored = on_disk.contains("scale_source");
    for (const auto& [key, value] : mine.items()) {
        const bool origin = key == "scale_source" || key == "scale_assumes";
        const bool stored = origin ? origin_stored : on_disk.contains(key);
        if ((origin ? origin_here : differs(key)) || !stored) on_disk[key] = value;
    }
    return on_disk;
}

}  // namespace

fs::path CameraApp::get_settings_file() const { return folders.config_dir / "user_settings.json"; }

fs::path CameraApp::get_app_prefs_file() const { return folders.config_dir / "app_prefs.json"; }

SettingsRecord CameraApp::current_settings() const {
    SettingsRecord record = settings();
    record.exposure = exposure_slider_value();
    // The perspective's keys are stored as a pair, with the density only
    // beside a warp.
    if (!record.perspective_matrix || !record.perspective_size) {
        record.perspective_matrix.reset();
        record.perspective_size.reset();
        record.perspective_px_per_inch = settings_defaults().perspective_px_per_inch;
    }
    record.pixels_per_inch = workspace_.processor->pixels_per_inch;
    record.blur_size = workspace_.processor->blur_size;
    record.threshold_method = workspace_.processor->threshold_method;
    record.threshold_value = workspace_.processor->threshold_value;
    record.grayscale_levels = workspace_.processor->grayscale_levels;
    record.edge_precision = workspace_.processor->edge_precision;
    record.units = unit_key(units);
    return record;
}

void CameraApp::put_settings(const SettingsRecord& record) {
    settings() = record;
    // The matrix is the window's own, not shared with the record given.
    if (record.perspective_matrix && record.perspective_size) {
        settings().perspective_matrix = record.perspective_matrix->clone();
    } else {
        settings().perspective_matrix.reset();
        settings().perspective_size.reset();
    }
    // X and Y both become the single stored value.
    workspace_.processor->set_scale(record.pixels_per_inch);
    configure_processing(*workspace_.processor, record);
    if (units != record_unit(record)) {
        units = record_unit(record);
        if (last_measured) show_dimensions(last_measured);
    }

    // Controls, once the window has them; their handlers do not run.
    if (ui_.brightness_slider && ui_.contrast_slider && ui_.focus_slider && ui_.exposure_slider) {
        push_loaded_values_into_sliders();
        if (camera && camera->is_opened())
            camera->set(cv::CAP_PROP_EXPOSURE, exposure_slider_value());
    }

    // A stored scale that still is the built-in one was never measured; the
    // preferences may know better (read after the settings at start-up).
    scale_source = stored_scale_source(record.pixels_per_inch, Json::object());
    scale_basis = ScaleBasis{};
    update_status_bar();
}

Json CameraApp::get_current_settings_dict() const {
    return settings_record_json(current_settings());
}

// Reads the JSON on top of a record of the present settings, so whatever read_settings_record
// leaves untouched keeps its live value. The returned problems do not stop the other values from
// being applied.
std::vector<std::string> CameraApp::apply_settings_dict(const Json& settings) {
    SettingsRecord record = current_settings();
    std::vector<std::string> problems = read_settings_record(settings, record);
    // For JSON that is no object, such as a list, put_settings must not run: it would reset the
    // scale's source and basis even with an unchanged record.
    if (!settings.is_object()) return problems;
    put_settings(record);
    return problems;
}

bool CameraApp::save_settings(std::string* error) {
    const fs::path file = get_settings_file();
    std::string reason;
    bool saved = false;
    const auto busy = under_config_lock([&] { saved = write_settings_file(file, &reason); });
    if (busy) {
        // Nothing was written, so nothing is half saved.
        if (error) {
            *error = *busy;
        } else {
            report_config_busy(*busy);
        }
        return false;
    }
    if (saved) return true;
    print_line("Could not save settings: " + reason);
    // A caller that asks for the reason shows its own box.
    if (error) {
        *error = reason;
    } else {
        report_store_write_failure(file, reason);
    }
    return false;
}

bool CameraApp::write_settings_file(const fs::path& file, std::string* reason) {
    try {
        if (store_writable(file, reason)) {
            // Never undo another program's save: its changes come in first.
            take_corrections_saved_elsewhere();
            // A stored correction that could not be used stays as stored, for
            // the user to mend, until it is set again here.
            std::vector<std::string> kept;
            for (const std::string& problem : settings_load_problems) {
                const std::string key = problem_key(problem);
                if (key.rfind("perspective_", 0) == 0) {
                    kept.insert(kept.end(), {"perspective_matrix", "perspective_size",
                                             "perspective_px_per_inch"});
                } else if (key == "pixels_per_inch") {
                    kept.push_back(key);
                }
            }
            write_settings_record(file, current_settings(), kept);
            settings_seen = read_json_store(file).dump();
            return true;
        }
    } catch (const std::exception& failure) {
        *reason = failure.what();
    }
    return false;
}

void CameraApp::load_settings() {
    const fs::path file = get_settings_file();
    // What a save compares the disk with when there is no readable file.
    settings_seen = settings_record_json(current_settings()).dump();
    std::error_code ignored;
    if (!fs::exists(file, ignored) && !ignored) return;
    Json stored;
    try {
        stored = read_json_store(file);
        if (!stored.is_object())
            throw std::runtime_error("the settings record is not a JSON object");
    } catch (const std::exception& error) {
        print_line(std::string("Could not load settings: ") + error.what());
        keep_unreadable_store(file, error.what(),
                              "The scale and the perspective correction it held are not set: "
                              "nothing is processed until they are set again or the file is "
                              "mended and put back.");
        // The built-in scale would measure in silence whatever the lost
        // correction was: the scale is not set, and runs stop until it is.
        workspace_.processor->set_scale(std::nullopt);
        settings_load_problems.push_back(unreadable_settings_problem(error.what()));
        // Every key of a file put back in its place counts as saved elsewhere.
        settings_seen = "{}";
        return;
    }
    // Single bad values keep their defaults; the rest of the file still counts.
    for (const std::string& error : apply_settings_dict(stored)) {
        print_line("Could not load settings: " + error);
        settings_load_problems.push_back(error);
    }
    settings_seen = stored.dump();
}

void CameraApp::load_app_prefs() {
    read_app_prefs();
    // What later saves tell the user's own changes by.
    prefs_written = own_app_prefs().dump();
}

void CameraApp::read_app_prefs() {
    const fs::path file = get_app_prefs_file();
    std::error_code ignored;
    if (!fs::exists(file, ignored) && !ignored) return;
    Json prefs;
    try {
        prefs = read_json_store(file);
        if (!prefs.is_object()) throw std::runtime_error("app_prefs.json is not a JSON object");
    } catch (const std::exception& error) {
        print_line(std::string("Could not load app preferences: ") + error.what());
        keep_unreadable_store(file, error.what(),
                              "Defaults are used until the preferences are saved again.");
        return;
    }
    if (const auto recent = prefs.find("recent_images"); recent != prefs.end()) {
        if (!recent_images.read_json(*recent)) {
            print_line("Could not load app preferences: " +
                       bad_value_text("recent_images", "a list of file paths", *recent));
        }
    }
    // Where the scale came from is told of the scale in the settings file;
    // without that file the built-in scale is in force, and says so.
    const bool settings_held = fs::is_regular_file(get_settings_file(), ignored);
    if (workspace_.processor->scale_is_set() && settings_held)
        scale_source = stored_scale_source(workspace_.processor->pixels_per_inch, prefs);
    read_scale_basis(settings_held ? prefs : Json::object());
    // Each key on its own: a bad one keeps its default, the others count.
    const auto flag = [&](const char* key) -> std::optional<bool> {
        const auto found = prefs.find(key);
        if (found == prefs.end()) return std::nullopt;
        if (!found->is_boolean()) {
            print_line("Could not load app preferences: " +
                       bad_value_text(key, "true or false", *found));
            return std::nullopt;
        }
        return found->get<bool>();
    };
    if (const auto skip = flag("skip_dialogs")) skip_dialogs.set(*skip);
    if (const auto per_part = flag("per_part_drawings")) drawing_per_part = *per_part;
    if (const auto folder = prefs.find("export_folder");
        folder != prefs.end() && folder->is_string()) {
        export_dir = folder->get<std::string>();
    }
    if (const auto folder = prefs.find("photo_folder");
        folder != prefs.end() && folder->is_string()) {
        photo_dir = folder->get<std::string>();
    }
    if (const auto found = prefs.find("drawing_type"); found != prefs.end()) {
        const int type = found->is_string() ? drawing_type_index(found->get<std::string>()) : -1;
        if (type < 0) {
            print_line("Could not load app preferences: " +
                       bad_value_text("drawing_type", drawing_format_keys(true), *found));
        } else {
            drawing_type = type;
        }
    }
}

void CameraApp::read_scale_basis(const Json& prefs) {
    const bool warp_on = settings().perspective_matrix && settings().perspective_size;
    scale_basis = stored_scale_basis(prefs, scale_source,
                                     warp_on ? settings().perspective_size : std::nullopt,
                                     workspace_.lens->is_calibrated());
}

void CameraApp::save_app_prefs() {
    const fs::path file = get_app_prefs_file();
    std::string reason;
    if (!store_writable(file, &reason)) {
        print_line("Could not save app preferences: " + reason);
        report_store_write_failure(file, reason);
        return;
    }
    std::optional<std::string> failure;
    const auto busy = under_config_lock([&] {
        const Json mine = own_app_prefs();
        const Json before = prefs_written.empty() ? Json::object() : Json::parse(prefs_written);
        // Read again under the lock: what another program stored since stays.
        failure = write_store(file, prefs_changed_here(read_prefs_object(file), before, mine));
        if (!failure) prefs_written = mine.dump();
    });
    if (busy) {
        report_config_busy(*busy);
    } else if (failure) {
        print_line("Could not save app preferences: " + *failure);
        report_store_write_failure(file, *failure);
    }
}

Json CameraApp::own_app_prefs() const {
    Json prefs = Json::object();
    prefs["skip_dialogs"] = skip_dialogs.get();
    prefs["recent_images"] = recent_images.to_json();
    put_scale_origin(prefs, scale_source, scale_basis);
    prefs["drawing_type"] = drawing_type_key(drawing_type);
    prefs["per_part_drawings"] = drawing_per_part;
    if (!export_dir.empty()) prefs["export_folder"] = export_dir;
    if (!photo_dir.empty()) prefs["photo_folder"] = photo_dir;
    return prefs;
}

void CameraApp::keep_unreadable_store(const fs::path& file, const std::string& reason,
                                      const char* consequence) {
    const QString name = QString::fromStdU16String(file.u16string());
    try {
        const fs::path kept = set_aside_unreadable_store(file);
        print_line("Kept the unreadable file as " + utf8_of(kept));
        startup_notices_.push_back(
            QString("Could not read %1:\n\n%2\n\nThe file was kept as:\n%3\n\n%4")
                .arg(name, QString::fromStdString(reason),
                     QString::fromStdU16String(kept.u16string()), consequence));
    } catch (const std::exception& failure) {
        // Left in place, so saving would destroy it: nothing is written to it.
        stuck_unreadable_stores_.push_back(file);
        startup_notices_.push_back(
            QString("Could not read %1:\n\n%2\n\nIt could not be moved aside either (%3), so "
                    "changes will not be saved to it until it is repaired or removed.\n\n%4")
                .arg(name, QString::fromStdString(reason), QString::fromLocal8Bit(failure.what()),
                     consequence));
    }
}

// Writes to *error only when it refuses, and does not test the pointer, so callers must pass a
// real string. The comparison is of the paths as spelled, which works because loading and saving
// take them from the same getter.
bool CameraApp::store_writable(const fs::path& file, std::string* error) const {
    for (const fs::path& stuck : stuck_unreadable_stores_) {
        if (stuck == file) {
            *error =
                utf8_of(file.filename()) + " could not be read at start-up and is left as it was";
            return false;
        }
    }
    return true;
}

void CameraApp::show_startup_notices() {
    for (const QString& notice : startup_notices_) {
        prompts().show_error(root, "Settings Not Loaded", notice);
    }
    startup_notices_.clear();
}

void CameraApp::report_store_write_failure(const fs::path& file, const std::string& reason) {
    for (const fs::path& reported : reported_write_failures_) {
        if (reported == file) return;
    }
    reported_write_failures_.push_back(file);
    show_after_config_lock([this, file, reason] {
        prompts().show_error(root, "Save Error",
                             "Could not save " + QString::fromStdU16String(file.u16string()) +
                                 ":\n\n" + QString::fromStdString(reason));
    });
}

void CameraApp::save_current_as_default() {
    std::string error;
    if (!save_settings(&error)) {
        // Saying "Saved" after a failed write would be a false report.
        prompts().show_error(root, "Error",
                             "Could not save settings:\n" + QString::fromStdString(error));
        return;
    }
    prompts().show_info(root, "Saved",
                        "Current settings saved as default.\n\n"
                        "These will load automatically next time you start the app.\n\n"
                        "Most changes are saved as you make them; this also keeps the "
                        "ones that are not: a loaded preset and the exposure.");
}

void CameraApp::show_settings() {
    SettingsDialog dialog(root, *workspace_.processor, prompts(), settings().epsilon,
                          settings().min_line, settings().max_line,
                          workspace_.processor->grayscale_levels, settings().simplify_tolerance,
                          settings().outline_tolerance, units, settings().part_thickness);
    const std::optional<SettingsResult> result = dialog.show();
    if (!result) return;
    settings().epsilon = result->epsilon;
    settings().simplify_tolerance = result->simplify_tolerance;
    settings().outline_tolerance = result->outline_tolerance;
    settings().part_thickness = result->part_thickness;
    settings().min_line = result->min_line;
    settings().max_line = result->max_line;
    if (units != result->units) {
        units = result->units;
        if (last_measured) show_dimensions(last_measured);
    }
    save_settings();
    prompts().show_info(root, "Settings Updated", "Processing settings have been updated.");
}

}  // namespace orvelle
