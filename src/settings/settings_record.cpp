#include "settings/settings_record.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "support/json_store.h"
#include "support/number_format.h"
#include "support/picture_limits.h"

namespace orvelle {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

constexpr double kNoLimit = std::numeric_limits<double>::infinity();
constexpr double kIntMax = std::numeric_limits<int>::max();
constexpr double kLargestWarpEntry = 1e12;

// An accepted range; the lower end is left out when `above` is set.
struct Range {
    double minimum;
    double maximum;
    bool above = false;
};

SettingField real_field(const char* key, double SettingsRecord::*member, double fallback,
                        Range range, OutOfRange out_of_range = OutOfRange::refuse) {
    SettingField field{.key = key, .kind = SettingKind::real, .default_number = fallback};
    field.minimum = range.minimum;
    field.maximum = range.maximum;
    field.minimum_excluded = range.above;
    field.out_of_range = out_of_range;
    field.real = member;
    return field;
}

SettingField integer_field(const char* key, int SettingsRecord::*member, int fallback, Range range,
                           OutOfRange out_of_range = OutOfRange::refuse) {
    SettingField field{
        .key = key, .kind = SettingKind::integer, .default_number = double(fallback)};
    field.minimum = range.minimum;
    field.maximum = range.maximum;
    field.out_of_range = out_of_range;
    field.integer = member;
    return field;
}

SettingField text_field(const char* key, std::string SettingsRecord::*member, const char* fallback,
                        std::span<const char* const> choices) {
    SettingField field{.key = key, .kind = SettingKind::text, .default_text = fallback};
    field.choices = choices;
    field.text = member;
    return field;
}

SettingField scale_field(const char* key, std::optional<double> SettingsRecord::*member,
                         double fallback, Range range) {
    SettingField field{.key = key, .kind = SettingKind::scale, .default_number = fallback};
    field.minimum = range.minimum;
    field.maximum = range.maximum;
    field.scale = member;
    return field;
}

SettingField pair_field(const char* key, SettingKind kind) {
    return SettingField{.key = key, .kind = kind};
}

constexpr const char* kThresholdMethods[] = {"otsu", "adaptive", "manual"};
constexpr const char* kEdgePrecisions[] = {"subpixel", "pixel"};
constexpr const char* kUnits[] = {"in", "mm"};

// The ranges are those the controls accept; a stored value outside its
// range is refused. Only the camera's focus and exposure are clamped, as
// their sliders would: they steer the live picture, which shows what they
// do, and no drawing takes them in. A clamped brightness, contrast,
// threshold or simplification would change a drawing without a word.
// Multipliers divide the scale at export, so they keep the scale windows'
// range.
const SettingField kFields[] = {
    real_field("scale_multiplier", &SettingsRecord::scale_multiplier, 1.0,
               {kSmallestMultiplier, kLargestMultiplier}),
    real_field("y_multiplier", &SettingsRecord::y_multiplier, 1.0,
               {kSmallestMultiplier, kLargestMultiplier}),
    // The slider ends at 0.01; the dialog keeps values finer than its
    // first step, so the range reaches down to 0.
    real_field("epsilon", &SettingsRecord::epsilon, 0.001, {0.0, 0.01}),
    real_field("min_line", &SettingsRecord::min_line, 0.01, {0.0, 1.0}),
    // The box takes typed lengths above its arrows' 100; any positive length splits.
    real_field("max_line", &SettingsRecord::max_line, 12.0, {0.0, kNoLimit, true}),
    integer_field("brightness", &SettingsRecord::brightness, 0, {-100, 100}),
    real_field("contrast", &SettingsRecord::contrast, 1.0, {0.5, 3.0}),
    integer_field("focus", &SettingsRecord::focus, 128, {0, 255}, OutOfRange::clamp),
    integer_field("exposure", &SettingsRecord::exposure, -6, {-13, -1}, OutOfRange::clamp),
    integer_field("camera_index", &SettingsRecord::camera_index, 0, {0, 2}),
    scale_field("pixels_per_inch", &SettingsRecord::pixels_per_inch, 100.0,
                {kSmallestPixelsPerInch, kLargestPixelsPerInch}),
    pair_field("perspective_matrix", SettingKind::perspective_matrix),
    pair_field("perspective_size", SettingKind::perspective_size),
    pair_field("perspective_px_per_inch", SettingKind::perspective_density),
    integer_field("blur_size", &SettingsRecord::blur_size, 5, {1, 15}),
    text_field("threshold_method", &SettingsRecord::threshold_method, "otsu", kThresholdMethods),
    integer_field("threshold_value", &SettingsRecord::threshold_value, 127, {0, 255}),
    integer_field("morph_kernel_size", &SettingsRecord::morph_kernel_size, 3, {1, 11}),
    integer_field("grayscale_levels", &SettingsRecord::grayscale_levels, 256, {2, 256}),
    text_field("edge_precision", &SettingsRecord::edge_precision, "subpixel", kEdgePrecisions),
    // A tenth of an inch already rounds off every detail worth tracing.
    real_field("simplify_tolerance", &SettingsRecord::simplify_tolerance, 0.0005, {0.0, 0.1}),
    // Half a pixel at 100 px/inch: a sub-pixel contour scatters about 0.004
    // inch round a true circle, so a tighter fit would follow the noise.
    // Below a ten-thousandth the fit follows single pixels into millions of pieces.
    real_field("outline_tolerance", &SettingsRecord::outline_tolerance, 0.005, {0.0001, 0.1}),
    real_field("part_thickness", &SettingsRecord::part_thickness, 0.0, {0.0, kLargestThickness}),
    // Records written before drawings could be in millimetres load as inches.
    text_field("units", &SettingsRecord::units, "in", kUnits),
};

// A value of a hand-edited record that cannot be used; the text names the key.
class BadValue : public std::runtime_error {
  public:
    BadValue(const char* key, const std::string& expected, const Json& found)
        : std::runtime_error(bad_value_text(key, expected, found)) {}
};

// A number outside the field's range: clamped or refused, as the field says.
double within_range(const SettingField& field, double value, const Json& stored) {
    if (in_range(field, value)) return value;
    if (field.out_of_range == OutOfRange::clamp)
        return std::clamp(value, field.minimum, field.maximum);
    throw BadValue(field.key, range_text(field), stored);
}

double to_real(const SettingField& field, const Json& value) {
    if (!value.is_number() || !std::isfinite(value.get<double>()))
        throw BadValue(field.key, range_text(field), value);
    return within_range(field, value.get<double>(), value);
}

// Whole-valued reals (5.0) count as integers; 5.5 or 1e20 do not.
int to_int(const char* key, const Json& value, const std::string& expected = "an integer") {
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
        if (std::isfinite(real) && real == std::trunc(real) && std::fabs(real) <= kIntMax) {
            return static_cast<int>(real);
        }
    }
    throw BadValue(key, expected, value);
}

std::string to_text(const SettingField& field, const Json& value) {
    if (!value.is_string()) throw BadValue(field.key, range_text(field), value);
    const std::string text = value.get<std::string>();
    if (!field.choices.empty() &&
        std::find(field.choices.begin(), field.choices.end(), text) == field.choices.end())
        throw BadValue(field.key, range_text(field), value);
    return text;
}

// Python's truth test of the original record format: a missing, null or
// empty perspective entry means "no perspective correction".
bool present(const Json* value) {
    return value != nullptr && !value->is_null() && !(value->is_array() && value->empty());
}

cv::Mat to_matrix(const Json& value) {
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
    // A warp that cannot be undone maps the board onto a line or a point;
    // entries beyond any warp of a photo overflow the toolkit's arithmetic.
    const double determinant = cv::determinant(matrix);
    if (!cv::checkRange(matrix, true, nullptr, -kLargestWarpEntry, kLargestWarpEntry) ||
        !std::isfinite(determinant) || determinant == 0.0)
        throw BadValue(key, "3 rows of 3 numbers within 1e12 making an invertible warp", value);
    return matrix;
}

cv::Size to_size(const Json& value) {
    const char* key = "perspective_size";
    const char* expected =
        "[width, height] of integers from 1 to 32767, at most 120 megapixels in all";
    if (!value.is_array() || value.size() != 2) throw BadValue(key, expected, value);
    const int width = to_int(key, value[0]);
    const int height = to_int(key, value[1]);
    // The caps the perspective set-up itself keeps: a larger warp would
    // take gigabytes at every capture.
    if (!is_workable_picture_size(width, height)) throw BadValue(key, expected, value);
    return {width, height};
}

const Json* find(const Json& stored, const char* key) {
    const auto found = stored.find(key);
    return found == stored.end() ? nullptr : &*found;
}

// Records written before the density could be chosen warped to this.
constexpr double kFormerPerspectiveDensity = 100.0;

double to_density(const Json* value) {
    if (value == nullptr || value->is_null()) return kFormerPerspectiveDensity;
    if (!value->is_number() || !is_usable_density(value->get<double>()))
        throw BadValue("perspective_px_per_inch",
                       "a number from " + format_shortest(kSmallestPixelsPerInch) + " to " +
                           format_shortest(kLargestPixelsPerInch),
                       *value);
    return value->get<double>();
}

// Both parts or none, with the density; a bad or missing part keeps the
// record's correction as it was.
void read_perspective(const Json& stored, SettingsRecord& record) {
    const Json* matrix = find(stored, "perspective_matrix");
    const Json* size = find(stored, "perspective_size");
    if (present(matrix) != present(size)) {
        // Half a correction cannot warp, and dropping it would trace the
        // photos unwarped at the warp's scale: it is a bad value to mend.
        if (present(matrix))
            throw BadValue("perspective_size", "[width, height] to go with perspective_matrix",
                           size ? *size : Json(nullptr));
        throw BadValue("perspective_matrix", "3 rows of 3 numbers to go with perspective_size",
                       matrix ? *matrix : Json(nullptr));
    }
    if (present(matrix) && present(size)) {
        cv::Mat loaded_matrix = to_matrix(*matrix);
        const cv::Size loaded_size = to_size(*size);
        const double density = to_density(find(stored, "perspective_px_per_inch"));
        record.perspective_matrix = loaded_matrix;
        record.perspective_size = loaded_size;
        record.perspective_px_per_inch = density;
    } else {
        record.perspective_matrix.reset();
        record.perspective_size.reset();
        record.perspective_px_per_inch = kFormerPerspectiveDensity;
    }
}

void read_field(const SettingField& field, const Json& stored, SettingsRecord& record) {
    const Json* value = find(stored, field.key);
    switch (field.kind) {
        case SettingKind::real:
            record.*field.real = value ? to_real(field, *value) : field.default_number;
            return;
        case SettingKind::integer:
            record.*field.integer =
                value ? static_cast<int>(within_range(
                            field, to_int(field.key, *value, range_text(field)), *value))
                      : static_cast<int>(field.default_number);
            return;
        case SettingKind::text:
            record.*field.text = value ? to_text(field, *value) : std::string(field.default_text);
            return;
        case SettingKind::scale:
            if (value != nullptr && value->is_null())
                throw BadValue(field.key, range_text(field), *value);
            record.*field.scale = value ? to_real(field, *value) : field.default_number;
            return;
        case SettingKind::perspective_matrix:
            read_perspective(stored, record);
            return;
        case SettingKind::perspective_size:
        case SettingKind::perspective_density:
            return;  // read together with the matrix
    }
}

Json matrix_json(const cv::Mat& stored) {
    cv::Mat matrix;
    stored.convertTo(matrix, CV_64F);
    Json rows = Json::array();
    for (int row = 0; row < 3; ++row) {
        rows.push_back(Json::array(
            {matrix.at<double>(row, 0), matrix.at<double>(row, 1), matrix.at<double>(row, 2)}));
    }
    return rows;
}

Json field_json(const SettingField& field, const SettingsRecord& record) {
    const bool perspective = record.perspective_matrix && record.perspective_size;
    switch (field.kind) {
        case SettingKind::real:
            return record.*field.real;
        case SettingKind::integer:
            return record.*field.integer;
        case SettingKind::text:
            return record.*field.text;
        case SettingKind::scale:
            return record.*field.scale ? Json(*(record.*field.scale)) : Json(nullptr);
        case SettingKind::perspective_matrix:
            return perspective ? matrix_json(*record.perspective_matrix) : Json(nullptr);
        case SettingKind::perspective_size:
            return perspective ? Json::array({record.perspective_size->width,
                                              record.perspective_size->height})
                               : Json(nullptr);
        case SettingKind::perspective_density:
            return perspective ? Json(record.perspective_px_per_inch) : Json(nullptr);
    }
    return nullptr;
}

SettingsRecord make_defaults() {
    SettingsRecord record{};
    read_settings_record(Json::object(), record);
    return record;
}

}  // namespace

std::string bad_value_text(const char* key, const std::string& expected, const Json& found) {
    // Arrays and objects are named by their type only: written out, a deep
    // one would fill the line (and its printing recurses).
    std::string shown = found.is_array()    ? std::string("an array")
                        : found.is_object() ? std::string("an object")
                                            : found.dump();
    if (shown.size() > 60) shown = shown.substr(0, 57) + "...";
    return "\"" + std::string(key) + "\": expected " + expected + ", found " + shown;
}

std::string problem_key(const std::string& problem) {
    if (problem.empty() || problem.front() != '"') return {};
    const std::size_t end = problem.find("\":", 1);
    if (end == std::string::npos) return {};
    return problem.substr(1, end - 1);
}

std::span<const SettingField> settings_fields() { return kFields; }

const SettingField* settings_field(const std::string& key) {
    for (const SettingField& field : kFields) {
        if (key == field.key) return &field;
    }
    return nullptr;
}

bool in_range(const SettingField& field, double value) {
    const bool above_minimum =
        field.minimum_excluded ? value > field.minimum : value >= field.minimum;
    return above_minimum && value <= field.maximum;
}

std::string range_text(const SettingField& field) {
    if (field.kind == SettingKind::text) {
        if (field.choices.empty()) return "a text";
        std::string text = "one of";
        for (std::size_t i = 0; i < field.choices.size(); ++i)
            text += std::string(i == 0 ? " \"" : ", \"") + field.choices[i] + "\"";
        return text;
    }
    const bool whole = field.kind == SettingKind::integer;
    const auto number = [whole](double value) {
        return whole ? std::to_string(static_cast<long long>(value)) : format_shortest(value);
    };
    std::string text = whole ? "an integer" : "a number";
    if (field.maximum == kNoLimit) {
        return text + (field.minimum_excluded ? " above " : " of at least ") +
               number(field.minimum);
    }
    if (field.minimum_excluded)
        return text + " above " + number(field.minimum) + " and at most " + number(field.maximum);
    return text + " from " + number(field.minimum) + " to " + number(field.maximum);
}

const SettingsRecord& settings_defaults() {
    static const SettingsRecord defaults = make_defaults();
    return defaults;
}

std::vector<std::string> read_settings_record(const Json& stored, SettingsRecord& record) {
    if (!stored.is_object()) return {"the settings record is not a JSON object"};
    std::vector<std::string> problems;
    // One unusable value must not cost the others: a later save writes the
    // whole record, and would otherwise replace every stored key after it.
    for (const SettingField& field : kFields) {
        try {
            read_field(field, stored, record);
        } catch (const BadValue& error) {
            problems.emplace_back(error.what());
        }
    }
    return problems;
}

Json settings_record_json(const SettingsRecord& record) {
    Json stored = Json::object();
    for (const SettingField& field : kFields) stored[field.key] = field_json(field, record);
    return stored;
}

LengthUnit record_unit(const SettingsRecord& record) {
    return unit_from_key(record.units).value_or(LengthUnit::inches);
}

std::vector<std::string> load_settings_record(const fs::path& path, SettingsRecord& record) {
    std::error_code ignored;
    if (!fs::exists(path, ignored) && !ignored) return {};
    return read_settings_record(read_json_store(path), record);
}

void write_settings_record(const fs::path& path, const SettingsRecord& record,
                           std::span<const std::string> keep_stored) {
    Json stored = settings_record_json(record);
    // Keys of a newer version or another tool are not ours to drop.
    std::error_code missing;
    if (fs::exists(path, missing)) {
        try {
            const Json before = read_json_store(path);
            if (before.is_object()) {
                for (const auto& [key, value] : before.items()) {
                    if (!stored.contains(key)) stored[key] = value;
                }
                for (const std::string& key : keep_stored) {
                    if (before.contains(key)) stored[key] = before[key];
                }
            }
        } catch (const std::exception&) {
            // An unreadable file has nothing to keep; replacing it is the save.
        }
    }
    write_json_store(path, stored);
}

}  // namespace orvelle
