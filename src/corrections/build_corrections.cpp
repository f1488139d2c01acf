/*
 * Chooses what a capture is corrected with, then turns that choice into an ordered list of stages.
 * build_corrections only gathers settings and pointers, and may pass on a null or uncalibrated
 * model; correction_stages is where such models are dropped.
 */
#include "corrections/build_corrections.h"

#include "calibration/calibration.h"
#include "calibration/spatial_calibration.h"
#include "settings/settings_record.h"

namespace orvelle {

Corrections build_corrections(const CameraCalibration* lens, const SpatialCalibration* spatial,
                              const SettingsRecord& record, ChainStages stages) {
    Corrections corrections;
    corrections.adjustment = {record.brightness, record.contrast};
    corrections.lens = lens;
    if (stages.spatial) corrections.spatial = spatial;
    if (stages.perspective && record.perspective_matrix && record.perspective_size)
        corrections.perspective =
            PerspectiveWarp{*record.perspective_matrix, *record.perspective_size};
    return corrections;
}

CorrectionStages correction_stages(const Corrections& corrections) {
    CorrectionStages stages;
    stages.push_back(std::make_unique<AdjustmentStage>(corrections.adjustment));
    if (corrections.lens && corrections.lens->is_calibrated())
        stages.push_back(std::make_unique<LensStage>(*corrections.lens));
    std::unique_ptr<GridMapStage> grid;
    if (corrections.spatial && corrections.spatial->is_calibrated())
        grid = std::make_unique<GridMapStage>(*corrections.spatial);
    // The map belongs in the picture space its grid was photographed in.
    if (grid && !grid->runs_after_warp()) stages.push_back(std::move(grid));
    if (corrections.perspective)
        stages.push_back(std::make_unique<PerspectiveStage>(*corrections.perspective));
    // Reached with a stage only for a grid measured after the warp, giving adjustment, lens, warp,
    // grid map. It is added even when no warp is set.
    if (grid) stages.push_back(std::move(grid));
    return stages;
}

}  // namespace orvelle
