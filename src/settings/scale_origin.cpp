/*
 * Decides whether a scale counts as measured, words that for the status report, and keeps the
 * scale's source in the preferences. Saving writes the source as its display text and loading
 * turns that text back into the enum, so changing one of those texts makes names already stored
 * unrecognised.
 */
#include "settings/scale_origin.h"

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
    // The comparison is exact: with the default of 100, a stored 100.0 reads as built-in and 100.5
    // as saved.
    const bool is_default =
        !set || *pixels_per_inch == settings_defaults().pixels_per_inch.value_or(0.0);
    const ScaleSource unnamed = is_default ? ScaleSource::built_in : ScaleSource::saved;
    if (!set || !prefs.is_object()) return unnamed;
    const auto found = prefs.find("scale_source");
    if (found == prefs.end() || !found->is_string()) return unnamed;
    const std::optional<ScaleSource> named = scale_source_named(found->get<std::string>());
    // An unknown name falls back to the guess from the value instead of failing.
    return named.value_or(unnamed);
}

void put_scale_origin(nlohmann::ordered_json& prefs, ScaleSource source, const ScaleBasis& basis) {
    prefs["scale_source"] = scale_source_text(source);
    prefs["scale_assumes"] = {{"lens", basis.lens}, {"perspective", basis.perspective}};
}

bool store_scale_origin(const std::filesystem::path& prefs_file, ScaleSource source,
                        const ScaleBasis& basis) {
    nlohmann::ordered_json prefs = nlohmann::ordered_json::object();
    std::error_code ignored;
    if (std::filesystem::exists(prefs_file, ignored)) {
        try {
            prefs = read_json_store(prefs_file);
        } catch (const std::exception&) {
            // Returning before the write keeps the unreadable file's content from being replaced
            // by an object holding only these two keys.
            return false;
        }
        if (!prefs.is_object()) return false;
    }
    put_scale_origin(prefs, source, basis);
    write_json_store(prefs_file, prefs);
    return true;
}

}  // namespace orvelle
