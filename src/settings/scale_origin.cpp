/*
 * Writes the origin of the pixel scale into the preferences JSON and reads it back as a source and
 * a basis. put_scale_origin fills the keys "scale_source" and "scale_assumes", which the readers
 * look up again. A reader that meets a missing key or a wrong type falls back to a source judged
 * from the scale's value, to a default basis or to nothing. The source is needed before the basis,
 * because stored_scale_basis relies on it when no "scale_assumes" object is stored.
 */
#include "settings/scale_origin.h"

#include <cmath>

#include "settings/settings_record.h"
#include "support/json_store.h"

namespace orvelle {

bool scale_calibrated(ScaleSource source, bool scale_set) {
    return scale_set && source != ScaleSource::built_in;
}

std::string scale_status_heading(ScaleSource source, bool scale_set) {
    if (!scale_set) return "Scale: NOT set ✗";
    if (!scale_calibrated(source, scale_set)) return "Scale: NOT calibrated ✗ (default)";
    return std::string("Scale: SET ✓ (") + scale_source_text(source) + ")";
}

ScaleSource stored_scale_source(std::optional<double> pixels_per_inch,
                                const nlohmann::ordered_json& prefs) {
    const bool set = pixels_per_inch.has_value() && *pixels_per_inch != 0.0;
    // The comparison is exact: with no name stored, 100.0 equals the default record's scale and
    // gives built_in, while 100.5 gives saved.
    const bool is_default =
        !set || *pixels_per_inch == settings_defaults().pixels_per_inch.value_or(0.0);
    const ScaleSource unnamed = is_default ? ScaleSource::built_in : ScaleSource::saved;
    // A stored name is ignored when the scale is absent or zero, so a leftover "rectangle" cannot
    // make it look measured.
    if (!set || !prefs.is_object()) return unnamed;
    const auto found = prefs.find("scale_source");
    if (found == prefs.end() || !found->is_string()) return unnamed;
    const std::optional<ScaleSource> named = scale_source_named(found->get<std::string>());
    return named.value_or(unnamed);
}

void put_scale_origin(nlohmann::ordered_json& prefs, ScaleSource source, const ScaleBasis& basis) {
    prefs["scale_source"] = scale_source_text(source);
    // Assigning a new object drops the "rectangle" of an earlier scale, which would otherwise
    // outlive a basis that has none.
    prefs["scale_assumes"] = {{"lens", basis.lens}, {"perspective", basis.perspective}};
    if (basis.board_to_picture) {
        nlohmann::ordered_json rows = nlohmann::ordered_json::array();
        for (int r = 0; r < 3; ++r)
            rows.push_back({(*basis.board_to_picture)(r, 0), (*basis.board_to_picture)(r, 1),
                            (*basis.board_to_picture)(r, 2)});
        prefs["scale_assumes"]["rectangle"] = std::move(rows);
    }
}

ScaleBasis stored_scale_basis(const nlohmann::ordered_json& prefs, ScaleSource source,
                              std::optional<cv::Size> warped_size, bool lens_calibrated) {
    const auto assumes = prefs.is_object() ? prefs.find("scale_assumes") : prefs.end();
    if (!prefs.is_object() || assumes == prefs.end() || !assumes->is_object()) {
        if (source == ScaleSource::perspective && warped_size)
            return perspective_scale_basis(*warped_size, lens_calibrated);
        return {};
    }
    // A flag that is missing or not a boolean reads as false; the number 1 does not count as true.
    const auto stage = [&](const char* key) {
        const auto found = assumes->find(key);
        return found != assumes->end() && found->is_boolean() && found->get<bool>();
    };
    ScaleBasis basis;
    basis.lens = stage("lens");
    // The stored flag counts only while a warp size exists. Without one the basis is unwarped and
    // may take the stored rectangle; with one the rectangle is left out.
    basis.perspective = stage("perspective") && warped_size;
    if (basis.perspective) basis.warped_size = warped_size;
    if (!basis.perspective) basis.board_to_picture = stored_scale_rectangle(prefs);
    return basis;
}

std::optional<cv::Matx33d> stored_scale_rectangle(const nlohmann::ordered_json& prefs) {
    if (!prefs.is_object()) return std::nullopt;
    const auto assumes = prefs.find("scale_assumes");
    if (assumes == prefs.end() || !assumes->is_object()) return std::nullopt;
    const auto rows = assumes->find("rectangle");
    if (rows == assumes->end() || !rows->is_array() || rows->size() != 3) return std::nullopt;
    cv::Matx33d homography;
    for (int r = 0; r < 3; ++r) {
        const auto& row = (*rows)[static_cast<std::size_t>(r)];
        if (!row.is_array() || row.size() != 3) return std::nullopt;
        for (int c = 0; c < 3; ++c) {
            const auto& value = row[static_cast<std::size_t>(c)];
            // One unusable cell rejects the whole matrix, so a partly filled homography is never
            // returned.
            if (!value.is_number() || !std::isfinite(value.get<double>())) return std::nullopt;
            homography(r, c) = value.get<double>();
        }
    }
    return homography;
}

bool store_scale_origin(const std::filesystem::path& prefs_file, ScaleSource source,
                        const ScaleBasis& basis) {
    nlohmann::ordered_json prefs = nlohmann::ordered_json::object();
    std::error_code ignored;
    if (std::filesystem::exists(prefs_file, ignored)) {
        try {
            prefs = read_json_store(prefs_file);
        } catch (const std::exception&) {
            return false;
        }
        // An array or a plain value cannot take string keys, so such a file is left as it is.
        if (!prefs.is_object()) return false;
    }
    put_scale_origin(prefs, source, basis);
    write_json_store(prefs_file, prefs);
    return true;
}

}  // namespace orvelle
