/*
 * Joins the loaded models and the settings record into the corrections a photo goes through, and
 * stops a run that needs one it cannot use.
 */
#include "cli/correction_models.h"

namespace orvelle::cli {

void require_usable_corrections(const CorrectionModels& models, const Stores& stores,
                                std::span<const std::string> settings_problems, CorrectionUse use) {
    if (const auto problem = broken_correction(models.lens, models.spatial, settings_problems,
                                               stores.settings_file(), use)) {
        throw StepFailed(*problem);
    }
}

Corrections capture_corrections(const CorrectionModels& models, const SettingsRecord& record,
                                ChainStages stages) {
    Corrections corrections;
    corrections.adjustment = {record.brightness, record.contrast};
    // The result points into `models`, which must therefore outlive it.
    corrections.lens = &models.lens;
    if (stages.spatial) corrections.spatial = &models.spatial;
    // The warp needs both matrix and size; with either missing, the stage is left out without an
    // error.
    if (stages.perspective && record.perspective_matrix && record.perspective_size) {
        corrections.perspective =
            PerspectiveWarp{*record.perspective_matrix, *record.perspective_size};
    }
    return corrections;
}

}  // namespace orvelle::cli
