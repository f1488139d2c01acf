#include "cli/correction_models.h"

#include <filesystem>
#include <nlohmann/json.hpp>

#include "settings/scale_origin.h"
#include "support/json_store.h"

namespace orvelle::cli {

void require_usable_corrections(const CorrectionModels& models, const Stores& stores,
                                std::span<const std::string> settings_problems, CorrectionUse use) {
    if (const auto problem = broken_correction(models.lens, models.spatial, settings_problems,
                                               stores.settings_file(), use)) {
        throw StepFailed(*problem);
    }
}

StoredCamera stored_camera(const CorrectionModels& models, const Stores& stores,
                           const SettingsRecord& record) {
    nlohmann::ordered_json prefs = nlohmann::ordered_json::object();
    try {
        if (std::filesystem::exists(stores.prefs_file()))
            prefs = read_json_store(stores.prefs_file());
    } catch (const std::exception&) {
        // An unreadable preferences file names no rectangle.
    }
    const auto assumes = prefs.is_object() ? prefs.find("scale_assumes") : prefs.end();
    const bool warped_scale =
        assumes != prefs.end() && assumes->is_object() && assumes->value("perspective", false);
    if (const std::optional<cv::Matx33d> rectangle = stored_scale_rectangle(prefs);
        rectangle && !warped_scale) {
        return {camera_from_rectangle(&models.lens, *rectangle), rectangle};
    }
    return {camera_from_corrections(&models.lens,
                                    capture_corrections(models, record, ChainStages{}).perspective,
                                    record.perspective_px_per_inch),
            std::nullopt};
}

Corrections capture_corrections(const CorrectionModels& models, const SettingsRecord& record,
                                ChainStages stages) {
    Corrections corrections;
    corrections.adjustment = {record.brightness, record.contrast};
    corrections.lens = &models.lens;
    if (stages.spatial) corrections.spatial = &models.spatial;
    if (stages.perspective && record.perspective_matrix && record.perspective_size) {
        corrections.perspective =
            PerspectiveWarp{*record.perspective_matrix, *record.perspective_size};
    }
    return corrections;
}

}  // namespace orvelle::cli
