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
#include "gui/settings_dialog.h"
#include "gui/widget_style.h"
#include "platform/prompts.h"
#include "support/diagnostics.h"
#include "support/json_store.h"

namespace orvelle {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// A value of a hand-edited record that cannot be used; the text names the key.
class BadValue : public std::runtime_error {
  public:
    BadValue(const char* key, const std::string& expected, const Json& found)
        : std::runtime_error(describe(key, expected, found)) {}

  private:
    static std::string describe(const char* key, const std::string& expected, const Json& found) {
        std::string shown = found.dump();
        if (shown.size() > 60) shown = shown.substr(0, 57) + "...";
        return "\"" + std::string(key) + "\": expected " + expected + ", found " + shown;
    }
};

// Reads the keys of one record; a missing key gives its default.
class RecordReader {
  public:
    explicit RecordReader(const Json& record) : record_(record) {}

    const Json* find(const char* key) const {
        const auto found = record_.find(key);
        return found == record_.end() ? nullptr : &*found;
    }

    double real(const char* key, double fallback) const {
        const Json* value = find(key);
        if (value == nullptr) return fallback;
        if (!value->is_number() || !std::isfinite(value->get<double>())) {
            throw BadValue(key, "a finite number", *value);
        }
        return value->get<double>();
    }

    // Multipliers divide the scale at export, so zero cannot be used.
    double divisor(const char* key, double fallback) const {
        const double result = real(key, fallback);
        if (result == 0.0) throw BadValue(key, "a non-zero number", *find(key));
        return result;
    }

    int integer(const char* key, int fallback) const {
        const Json* value = find(key);
        if (value == nullptr) return fallback;
        return to_int(key, *value);
    }

    std::string text(const char* key, const std::string& fallback) const {
        const Json* value = find(key);
        if (value == nullptr) return fallback;
        if (!value->is_string()) throw BadValue(key, "a text", *value);
        return value->get<std::string>();
    }

    // Whole-valued reals (5.0) count as integers; 5.5 or 1e20 do not.
    static int to_int(const char* key, const Json& value) {
        if (value.is_number_integer()) {
            if (value.is_number_unsigned()) {
                if (value.get<std::uint64_t>() <=
                    static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
                    return static_cast<int>(value.get<std::uint64_t>());
                }
            } else {
                const auto whole = value.get<std::int64_t>();
                if (whole >= std::numeric_limits<int>::min() &&
                    whole <= std::numeric_limits<int>::max()) {
                    return static_cast<int>(whole);
                }
            }
        } else if (value.is_number_float()) {
            const double real = value.get<double>();
            if (std::isfinite(real) && real == std::trunc(real) &&
                std::fabs(real) <= 2147483647.0) {
                return static_cast<int>(real);
            }
        }
        throw BadValue(key, "an integer", value);
    }

  private:
    const Json& record_;
};

// Python's truth test of the original record format: a missing, null or
// empty perspective entry means "no perspective correction".
bool present(const Json* value) {
    return value != nullptr && !value->is_null() && !(value->is_array() && value->empty());
}

cv::Mat read_matrix(const Json& value) {
    const char* key = "perspective_matrix";
    const char* expected = "3 rows of 3 finite numbers";
    if (!value.is_array() || value.size() != 3) throw BadValue(key, expected, value);
    cv::Mat matrix(3, 3, CV_64F);
    for (int row = 0; row < 3; ++row) {
        const Json& cells = value[static_cast<size_t>(row)];
        if (!cells.is_array() || cells.size() != 3) throw BadValue(key, expected, value);
        for (int column = 0; column < 3; ++column) {
            const Json& cell = cells[static_cast<size_t>(column)];
            if (!cell.is_number() || !std::isfinite(cell.get<double>()))
                throw BadValue(key, expected, value);
            matrix.at<double>(row, column) = cell.get<double>();
        }
    }
    return matrix;
}

cv::Size read_size(const Json& value) {
    const char* key = "perspective_size";
    const char* expected = "[width, height] of positive integers";
    if (!value.is_array() || value.size() != 2) throw BadValue(key, expected, value);
    const int width = RecordReader::to_int(key, value[0]);
    const int height = RecordReader::to_int(key, value[1]);
    if (width <= 0 || height <= 0) throw BadValue(key, expected, value);
    return {width, height};
}

// Writes a store; the reason on failure, nothing on success.
std::optional<std::string> write_store(const fs::path& path, const Json& value) {
    try {
        write_json_store(path, value);
        return std::nullopt;
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
}

}  // namespace

fs::path CameraApp::get_settings_file() const { return folders.config_dir / "user_settings.json"; }

fs::path CameraApp::get_app_prefs_file() const { return folders.config_dir / "app_prefs.json"; }

Json CameraApp::get_current_settings_dict() const {
    Json record = Json::object();
    record["scale_multiplier"] = scale_multiplier;
    record["y_multiplier"] = y_multiplier;
    record["epsilon"] = epsilon;
    record["min_line"] = min_line;
    record["max_line"] = max_line;
    record["brightness"] = brightness;
    record["contrast"] = contrast;
    record["focus"] = focus;
    record["exposure"] = exposure_slider_value();
    record["camera_index"] = camera_index;
    record["pixels_per_inch"] =
        processor->pixels_per_inch ? Json(*processor->pixels_per_inch) : Json(nullptr);
    if (perspective_matrix && perspective_size) {
        cv::Mat matrix;
        perspective_matrix->convertTo(matrix, CV_64F);
        Json rows = Json::array();
        for (int row = 0; row < 3; ++row) {
            rows.push_back(Json::array(
                {matrix.at<double>(row, 0), matrix.at<double>(row, 1), matrix.at<double>(row, 2)}));
        }
        record["perspective_matrix"] = rows;
        record["perspective_size"] =
            Json::array({perspective_size->width, perspective_size->height});
    } else {
        record["perspective_matrix"] = nullptr;
        record["perspective_size"] = nullptr;
    }
    record["blur_size"] = processor->blur_size;
    record["threshold_method"] = processor->threshold_method;
    record["threshold_value"] = processor->threshold_value;
    record["morph_kernel_size"] = processor->morph_kernel_size;
    record["grayscale_levels"] = processor->grayscale_levels;
    return record;
}

std::vector<std::string> CameraApp::apply_settings_dict(const Json& settings) {
    if (!settings.is_object()) return {"the settings record is not a JSON object"};
    const RecordReader read(settings);
    std::vector<std::string> errors;
    // One unusable value must not cost the others: a later save writes the
    // whole record, and would otherwise replace every stored key after it.
    const auto apply = [&errors](auto&& step) {
        try {
            step();
        } catch (const BadValue& error) {
            errors.emplace_back(error.what());
        }
    };

    // 1. Application fields.
    apply([&] { scale_multiplier = read.divisor("scale_multiplier", 1.0); });
    apply([&] { y_multiplier = read.divisor("y_multiplier", 1.0); });
    apply([&] { epsilon = read.real("epsilon", 0.001); });
    apply([&] { min_line = read.real("min_line", 0.01); });
    apply([&] { max_line = read.real("max_line", 12.0); });
    apply([&] { brightness = read.integer("brightness", 0); });
    apply([&] { contrast = read.real("contrast", 1.0); });
    apply([&] { focus = read.integer("focus", 128); });
    apply([&] { exposure = read.integer("exposure", -6); });
    apply([&] { camera_index = read.integer("camera_index", 0); });

    // 2. Scale: X and Y both become the single stored value.
    std::optional<double> loaded_scale;
    apply([&] {
        const Json* stored = read.find("pixels_per_inch");
        if (stored != nullptr && stored->is_null())
            throw BadValue("pixels_per_inch", "a finite number", *stored);
        loaded_scale = read.real("pixels_per_inch", 100.0);
        processor->set_scale(*loaded_scale);
    });

    // 3. Perspective: both parts or none.
    apply([&] {
        const Json* matrix = read.find("perspective_matrix");
        const Json* size = read.find("perspective_size");
        if (present(matrix) && present(size)) {
            cv::Mat loaded_matrix = read_matrix(*matrix);
            const cv::Size loaded_size = read_size(*size);
            perspective_matrix = loaded_matrix;
            perspective_size = loaded_size;
        } else {
            perspective_matrix.reset();
            perspective_size.reset();
        }
    });

    // 4. Processor settings, taken as written.
    apply([&] { processor->blur_size = read.integer("blur_size", 5); });
    apply([&] { processor->threshold_method = read.text("threshold_method", "adaptive"); });
    apply([&] { processor->threshold_value = read.integer("threshold_value", 127); });
    apply([&] { processor->morph_kernel_size = read.integer("morph_kernel_size", 3); });
    apply([&] { processor->grayscale_levels = read.integer("grayscale_levels", 256); });

    // 5. Controls, once the window has them; their handlers do not run.
    if (brightness_slider && contrast_slider && focus_slider && exposure_slider) {
        push_loaded_values_into_sliders();
        if (camera && camera->is_opened())
            camera->set(cv::CAP_PROP_EXPOSURE, exposure_slider_value());
    }

    // 6. Scale status.
    if (scale_status_label && loaded_scale && *loaded_scale != 0.0) {
        set_label(scale_status_label, "Scale: ✓ Set (Loaded)", "green");
    }
    return errors;
}

bool CameraApp::save_settings(std::string* error) {
    const std::optional<std::string> failure =
        write_store(get_settings_file(), get_current_settings_dict());
    if (!failure) return true;
    print_line("Could not save settings: " + *failure);
    if (error) *error = *failure;
    return false;
}

void CameraApp::load_settings() {
    const fs::path file = get_settings_file();
    std::error_code ignored;
    if (!fs::exists(file, ignored) && !ignored) return;
    try {
        for (const std::string& error : apply_settings_dict(read_json_store(file))) {
            print_line("Could not load settings: " + error);
        }
    } catch (const std::exception& error) {
        print_line(std::string("Could not load settings: ") + error.what());
    }
}

void CameraApp::load_app_prefs() {
    const fs::path file = get_app_prefs_file();
    std::error_code ignored;
    if (!fs::exists(file, ignored) && !ignored) return;
    try {
        const Json prefs = read_json_store(file);
        if (!prefs.is_object()) throw std::runtime_error("app_prefs.json is not a JSON object");
        const auto found = prefs.find("skip_dialogs");
        if (found == prefs.end()) return;
        if (!found->is_boolean()) throw BadValue("skip_dialogs", "true or false", *found);
        skip_dialogs.set(found->get<bool>());
    } catch (const std::exception& error) {
        print_line(std::string("Could not load app preferences: ") + error.what());
    }
}

void CameraApp::save_app_prefs() {
    Json prefs = Json::object();
    prefs["skip_dialogs"] = skip_dialogs.get();
    if (const auto failure = write_store(get_app_prefs_file(), prefs)) {
        print_line("Could not save app preferences: " + *failure);
    }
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
                        "These will load automatically next time you start the app.");
}

void CameraApp::show_settings() {
    SettingsDialog dialog(root, *processor, prompts(), epsilon, min_line, max_line,
                          processor->grayscale_levels);
    const std::optional<SettingsResult> result = dialog.show();
    if (!result) return;
    epsilon = result->epsilon;
    min_line = result->min_line;
    max_line = result->max_line;
    save_settings();
    prompts().show_info(root, "Settings Updated", "Processing settings have been updated.");
}

}  // namespace orvelle
