#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "support/length_unit.h"

namespace orvelle {

// The working settings kept in user_settings.json and in every preset. The
// values carry no initialisers on purpose: the defaults live in the field
// table below, so start from settings_defaults().
struct SettingsRecord {
    double scale_multiplier;
    double y_multiplier;
    double epsilon;
    double min_line;
    double max_line;
    int brightness;
    double contrast;
    int focus;
    int exposure;
    int camera_index;
    std::optional<double> pixels_per_inch;
    // Both present or both absent: a perspective correction needs the two.
    std::optional<cv::Mat> perspective_matrix;  // 3 x 3, CV_64F
    std::optional<cv::Size> perspective_size;   // width, height
    // Output density of the perspective correction; 100 when it has none or
    // was stored before the density could be chosen.
    double perspective_px_per_inch;
    int blur_size;
    std::string threshold_method;
    int threshold_value;
    int morph_kernel_size;
    int grayscale_levels;
    std::string edge_precision;  // "subpixel" or "pixel"
    double simplify_tolerance;   // inches, for sub-pixel edges
    // Closed-outline drawings: how far (inches) the fitted lines and arcs may
    // lie from the traced contour.
    double outline_tolerance;
    // Inches: the parts' height above the board, 0 for parts as thin as
    // paper. Above 0 the traced top edges are moved back onto the footprint.
    double part_thickness;
    // "in" or "mm": the unit of drawings and shown figures. Every stored
    // length above stays in inches whatever the unit.
    std::string units;
};

// The scale and Y multipliers divide the scale at export: at most 2, and
// not below a hundredth, which would make a drawing a hundred times too large.
inline constexpr double kSmallestMultiplier = 0.01;
inline constexpr double kLargestMultiplier = 2.0;
// The thickest part the program corrects for, inches.
inline constexpr double kLargestThickness = 2.0;
inline bool is_usable_multiplier(double value) {
    return value >= kSmallestMultiplier && value <= kLargestMultiplier;
}

enum class SettingKind {
    real,
    integer,
    text,
    scale,                // a real that the record may also hold as null
    perspective_matrix,   // 3 rows of 3 reals, or null
    perspective_size,     // [width, height], or null
    perspective_density,  // pixels per inch of the warp's output, or null
};

// What a number outside its accepted range does when read.
enum class OutOfRange {
    refuse,  // a bad value: the key keeps its current value
    clamp,   // taken at the nearest end of the range
};

// One key of the record: its kind, its default and the values it accepts.
// Exactly the member pointer that matches the kind is set; the two
// perspective keys have none (they are read and written as a pair).
struct SettingField {
    const char* key;
    SettingKind kind;
    double default_number = 0.0;  // real, integer and scale keys
    const char* default_text = nullptr;
    double minimum = 0.0;
    double maximum = 0.0;
    bool minimum_excluded = false;  // (minimum, maximum] rather than [minimum, maximum]
    OutOfRange out_of_range = OutOfRange::refuse;
    std::span<const char* const> choices = {};  // text keys: the accepted texts
    double SettingsRecord::*real = nullptr;
    int SettingsRecord::*integer = nullptr;
    std::string SettingsRecord::*text = nullptr;
    std::optional<double> SettingsRecord::*scale = nullptr;
};

// Every key in the order it is written.
std::span<const SettingField> settings_fields();

// The field of a key; nullptr for a key the record does not have.
const SettingField* settings_field(const std::string& key);

// Whether a number lies in the field's accepted range.
bool in_range(const SettingField& field, double value);

// The accepted range in words: "an integer from 1 to 15".
std::string range_text(const SettingField& field);

// The record every missing key falls back to.
const SettingsRecord& settings_defaults();

// Puts the keys of `stored` onto `record`: a missing key takes its default, a
// value that cannot be used leaves the record's value as it was. Returns one
// line per such key, naming it; keys the table does not name are ignored.
std::vector<std::string> read_settings_record(const nlohmann::ordered_json& stored,
                                              SettingsRecord& record);

// The record as stored: every key, in table order.
nlohmann::ordered_json settings_record_json(const SettingsRecord& record);

// The line that names a stored key whose value cannot be used:
// "key": expected {expected}, found {value}.
std::string bad_value_text(const char* key, const std::string& expected,
                           const nlohmann::ordered_json& found);

// The record's key a problem line of read_settings_record names, or empty.
std::string problem_key(const std::string& problem);

// Reads a settings file onto `record` (which keeps its values when the file
// does not exist). Returns the lines of read_settings_record; throws
// std::runtime_error when the file exists but cannot be read or parsed.
std::vector<std::string> load_settings_record(const std::filesystem::path& path,
                                              SettingsRecord& record);

// The record's unit; inches for anything but "mm".
LengthUnit record_unit(const SettingsRecord& record);

// Replaces the settings file whole, keeping the keys of the file there that
// the record does not have (after the record's own), and the stored values
// of `keep_stored` (values the reader could not use, left for the user to
// mend). Throws std::runtime_error.
void write_settings_record(const std::filesystem::path& path, const SettingsRecord& record,
                           std::span<const std::string> keep_stored = {});

}  // namespace orvelle
