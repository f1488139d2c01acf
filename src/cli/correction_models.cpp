#include "cli/correction_models.h"

namespace orvelle::cli {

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
