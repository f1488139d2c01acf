/*
 * Turns the stored calibration settings into two reports: a multi-line text for people and an
 * ordered JSON object. Both take the scale figures from the same SettingsRecord and leave the
 * verdict on the scale's source to scale_calibrated. The text takes the perspective state from its
 * caller, while the JSON derives it from the record. Nothing here changes the settings.
 */
#include "settings/calibration_status.h"

#include <nlohmann/json.hpp>

#include "settings/scale_origin.h"
#include "support/number_format.h"

namespace orvelle {

namespace {

// A stored 0 counts as no scale, just like an absent value. Callers dereference pixels_per_inch
// only after this returns true.
bool scale_is_set(const SettingsRecord& record) {
    return record.pixels_per_inch.has_value() && *record.pixels_per_inch != 0.0;
}

// Both the matrix and the size must be present, because the JSON report reads the size straight
// after this check.
bool perspective_is_set(const SettingsRecord& record) {
    return record.perspective_matrix.has_value() && record.perspective_size.has_value();
}

}  // namespace

std::string calibration_status_text(bool lens_calibrated, const SettingsRecord& record,
                                    ScaleSource scale_source, bool perspective_set,
                                    const std::vector<std::string>& lens_quality,
                                    const std::string& camera_position) {
    std::string text;
    if (!lens_calibrated) {
        text = "Camera: NOT calibrated ✗\n\n";
    } else {
        text = "Camera: CALIBRATED ✓\n";
        for (const std::string& line : lens_quality) text += "  " + line + "\n";
        text += "\n";
    }
    // Having a number and being calibrated are separate questions: the first decides whether
    // figures are printed, the second whether the hint to set the scale appears below.
    const bool scale_set = scale_is_set(record);
    const bool calibrated = scale_calibrated(scale_source, scale_set);
    text += scale_status_heading(scale_source, scale_set) + "\n";
    if (scale_set) {
        const double ppi = *record.pixels_per_inch;
        const double multiplier = record.scale_multiplier;
        text += "  " + format_fixed(ppi, 2) + " pixels/inch\n\n";
        text += "  (Multiplier: " + format_fixed(multiplier, 4) + ")\n";
        // A zero multiplier only comes from a hand-edited settings file; the
        // export could not use it either.
        text += multiplier != 0.0
                    ? "  Effective: " + format_fixed(ppi / multiplier, 2) + " px/in\n\n"
                    : "  Effective: not available (multiplier is 0)\n\n";
    } else {
        text += "\n";
    }
    const bool perspective = perspective_set;
    text += perspective ? "Perspective: CORRECTED ✓\n" : "Perspective: Not corrected\n";
    if (!camera_position.empty()) text += camera_position + "\n";
    text += "\n";
    if (!lens_calibrated) text += "Run camera calibration first.\n";
    if (!calibrated) text += "Set scale using a reference object.\n";
    // This hint has no newline of its own, since the closing line starts with one; without the
    // hint, that newline leaves a blank line instead.
    if (!perspective) text += "Setup perspective correction for better accuracy.";
    text += "\n💾 All settings are saved automatically.";
    return text;
}

nlohmann::ordered_json calibration_status_json(bool lens_calibrated, bool spatial_calibrated,
                                               const SettingsRecord& record,
                                               ScaleSource scale_source) {
    nlohmann::ordered_json status;
    status["lens_calibrated"] = lens_calibrated;
    status["spatial_calibrated"] = spatial_calibrated;
    if (scale_is_set(record)) {
        const double ppi = *record.pixels_per_inch;
        nlohmann::ordered_json scale;
        scale["pixels_per_inch"] = ppi;
        scale["scale_multiplier"] = record.scale_multiplier;
        // Dividing by the multiplier gives the effective scale: 100 pixels per inch with a
        // multiplier of 1.25 yields 80. A zero multiplier gives null, so the key is still present.
        scale["effective_pixels_per_inch"] =
            record.scale_multiplier != 0.0 ? nlohmann::ordered_json(ppi / record.scale_multiplier)
                                           : nlohmann::ordered_json(nullptr);
        // The literal true holds because this branch runs only when scale_is_set passed.
        scale["calibrated"] = scale_calibrated(scale_source, true);
        scale["source"] = scale_source_text(scale_source);
        status["scale"] = std::move(scale);
    } else {
        status["scale"] = nullptr;
    }
    status["y_multiplier"] = record.y_multiplier;
    if (perspective_is_set(record)) {
        status["perspective"] = {{"width", record.perspective_size->width},
                                 {"height", record.perspective_size->height}};
    } else {
        status["perspective"] = nullptr;
    }
    return status;
}

}  // namespace orvelle
