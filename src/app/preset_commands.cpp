// Named presets: presets.json and the two Presets menu commands.
#include <QDialog>
#include <QMainWindow>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "app/camera_app.h"
#include "gui/presets_window.h"
#include "platform/prompts.h"
#include "settings/scale_origin.h"
#include "support/diagnostics.h"
#include "support/json_store.h"

namespace orvelle {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

QString quoted_name(const std::string& name) { return "'" + QString::fromStdString(name) + "'"; }

// What a preset's scale holds for. A preset keeps its scale's source and
// basis beside the record; one saved before it did is judged as the stored
// settings of an earlier version are: with a perspective correction, its
// scale holds for the warp's output only.
ScaleBasis preset_scale_basis(const Json& preset, ScaleSource source,
                              std::optional<cv::Size> warped_size, bool lens_calibrated) {
    const bool kept = preset.is_object() && preset.contains("scale_assumes");
    if (!kept && warped_size) return perspective_scale_basis(*warped_size, lens_calibrated);
    return stored_scale_basis(preset, source, warped_size, lens_calibrated);
}

}  // namespace

void CameraApp::take_preset_scale(const Json& preset) {
    // The built-in scale stays uncalibrated when it comes from a preset. One
    // saved before presets kept the source: a scale that is the warp's own
    // density came with the warp.
    const bool warped = settings().perspective_matrix && settings().perspective_size;
    ScaleSource kept = stored_scale_source(workspace_.processor->pixels_per_inch, preset);
    if (!preset.contains("scale_source") && warped &&
        workspace_.processor->pixels_per_inch == settings().perspective_px_per_inch)
        kept = ScaleSource::perspective;
    scale_basis =
        preset_scale_basis(preset, kept, warped ? settings().perspective_size : std::nullopt,
                           workspace_.lens->is_calibrated());
    set_scale_source(kept == ScaleSource::built_in ? ScaleSource::built_in : ScaleSource::preset);
    refigure_result();
}

fs::path CameraApp::get_presets_file() const { return folders.config_dir / "presets.json"; }

// Tells three cases apart: no file gives an empty object, a readable file gives its object, and a
// failed read gives nullopt, with the reason in error when the caller passed one. Callers must not
// take nullopt for an empty set.
std::optional<Json> CameraApp::load_presets(std::string* error) {
    const fs::path file = get_presets_file();
    std::error_code ignored;
    // exists also returns false when the check itself fails. Only a definite absence counts as
    // empty; with an error code set, the read below is tried so that the real failure gets
    // reported.
    if (!fs::exists(file, ignored) && !ignored) return Json::object();
    try {
        Json presets = read_json_store(file);
        // A file holding an array, say, parses without error, but callers look presets up by name,
        // so it is turned into a failure that the handler below reports.
        if (!presets.is_object())
            throw std::runtime_error("presets.json is not a JSON object of presets");
        return presets;
    } catch (const std::exception& failure) {
        print_line(std::string("Could not load presets: ") + failure.what());
        if (error) *error = failure.what();
        return std::nullopt;
    }
}

// The path goes through UTF-16 so that folder names outside ASCII show correctly whatever the
// platform's narrow encoding is.
QString CameraApp::unreadable_presets_text(const std::string& error) const {
    return "Could not read the presets file:\n" +
           QString::fromStdU16String(get_presets_file().u16string()) + "\n\n" +
           QString::fromStdString(error);
}

bool CameraApp::save_presets(const Json& presets, QWidget* parent) {
    std::optional<std::string> failure;
    const auto busy = under_config_lock([&] { failure = write_presets(presets); });
    if (busy) failure = busy;
    // The box comes after the lock is let go: no other program waits on it.
    if (!failure) return true;
    prompts().show_error(parent ? parent : root, "Error",
                         "Could not save presets:\n" + QString::fromStdString(*failure));
    return false;
}

std::optional<std::string> CameraApp::write_presets(const Json& presets) {
    try {
        write_json_store(get_presets_file(), presets);
        return std::nullopt;
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
}

bool CameraApp::change_presets(const std::function<void(Json&)>& change, QWidget* parent) {
    std::optional<std::string> unreadable;
    std::optional<std::string> failure;
    // Read again under the lock: a preset another window saved since this
    // one read the file stays.
    const auto busy = under_config_lock([&] {
        std::string error;
        std::optional<Json> presets = load_presets(&error);
        if (!presets) {
            unreadable = error;
            return;
        }
        change(*presets);
        failure = write_presets(*presets);
    });
    QWidget* front = parent ? parent : root;
    if (unreadable) {
        // Writing would replace the presets that could not be read.
        prompts().show_error(front, "Error",
                             unreadable_presets_text(*unreadable) +
                                 "\n\nNothing was saved, so the presets in that file are kept.");
        return false;
    }
    if (busy) failure = busy;
    if (!failure) return true;
    prompts().show_error(front, "Error",
                         "Could not save presets:\n" + QString::fromStdString(*failure));
    return false;
}

void CameraApp::save_current_as_preset() {
    const std::optional<QString> answer =
        prompts().ask_text(root, "Save Preset", "Enter a name for this preset:");
    if (!answer || answer->isEmpty()) return;
    const QString trimmed = answer->trimmed();
    if (trimmed.isEmpty()) return;
    const std::string name = trimmed.toStdString();

    std::string error;
    std::optional<Json> presets = load_presets(&error);
    if (!presets) {
        // Writing now would replace the presets that could not be read.
        prompts().show_error(root, "Error",
                             unreadable_presets_text(error) +
                                 "\n\nThe preset was not saved, so the presets in that file "
                                 "are kept.");
        return;
    }
    if (presets->contains(name) && !prompts().ask_yes_no(root, "Overwrite?",
                                                         "A preset named " + quoted_name(name) +
                                                             " already exists.\n\nOverwrite it?")) {
        return;
    }
    // An existing name keeps its place. The scale's origin goes with it, so
    // that a loaded preset's scale is judged as the scale was when saved.
    Json record = get_current_settings_dict();
    put_scale_origin(record, scale_source, scale_basis);
    if (!change_presets([&](Json& stored) { stored[name] = record; })) return;
    prompts().show_info(root, "Saved", "Preset " + quoted_name(name) + " saved.");
}

void CameraApp::manage_presets() {
    std::string error;
    std::optional<Json> presets = load_presets(&error);
    if (!presets) {
        // "No presets yet" would be untrue: they are there, only unreadable.
        prompts().show_error(root, "Error", unreadable_presets_text(error));
        return;
    }
    if (presets->empty()) {
        prompts().show_info(root, "No Presets",
                            "You haven't saved any presets yet.\n\n"
                            "Use Presets > Save Current as New Preset to create one.");
        return;
    }
    std::vector<std::string> names;
    for (const auto& [name, record] : presets->items()) names.push_back(name);
    // Byte order of UTF-8 is character-code order.
    std::sort(names.begin(), names.end());

    PresetsWindow window(root, names);
    QWidget* front = window.dialog;

    const auto do_load = [&] {
        const std::optional<std::string> name = window.selected_name();
        if (!name) {
            prompts().show_warning(front, "No Selection", "Select a preset first.");
            return;
        }
        const std::vector<std::string> errors = apply_settings_dict(presets->at(*name));
        take_preset_scale(presets->at(*name));
        const QString applied = "Preset " + quoted_name(*name) + " applied.";
        if (errors.empty()) {
            prompts().show_info(front, "Loaded", applied);
        } else {
            QString list;
            for (const std::string& error : errors) list += "\n" + QString::fromStdString(error);
            prompts().show_warning(
                front, "Loaded",
                applied + "\n\nThese values could not be used and were left as they were:" + list);
        }
        window.close();
    };
    const auto do_delete = [&] {
        const std::optional<std::string> name = window.selected_name();
        if (!name) {
            prompts().show_warning(front, "No Selection", "Select a preset first.");
            return;
        }
        if (!prompts().ask_yes_no(
                front, "Delete Preset?",
                "Delete preset " + quoted_name(*name) + "? This cannot be undone.")) {
            return;
        }
        presets->erase(*name);
        change_presets([&](Json& stored) { stored.erase(*name); }, front);
        window.remove_name(*name);
    };
    window.on_load = do_load;
    window.on_delete = do_delete;
    window.show();
}

}  // namespace orvelle
