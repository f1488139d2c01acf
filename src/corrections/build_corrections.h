#pragma once

#include <memory>
#include <vector>

#include "corrections/correction_chain.h"

namespace orvelle {

class CameraCalibration;
class SpatialCalibration;
struct SettingsRecord;

// Which stages of a scan capture a photo goes through.
struct ChainStages {
    bool spatial = true;      // off for the grid's own photograph, which the map must not correct
    bool perspective = true;  // off for photos taken to measure a new warp
};

// The corrections a capture gets: the record's brightness, contrast and
// perspective warp (when both its matrix and size are set), the lens model
// and the grid map as loaded. The one builder of the chain, shared by the
// window, the command line and the bench, so that the same stores correct a
// photo the same way everywhere. The models are held by pointer, not copied:
// they must outlive the result.
Corrections build_corrections(const CameraCalibration* lens, const SpatialCalibration* spatial,
                              const SettingsRecord& record, ChainStages stages = {});

// The stages `corrections` make, in the order they run: the adjustment; the
// lens and the grid map when calibrated; the warp when set; the grid map
// after the warp instead when its grid was photographed warped. The stages
// refer to the models of `corrections`, which must outlive them.
using CorrectionStages = std::vector<std::unique_ptr<CorrectionStage>>;
CorrectionStages correction_stages(const Corrections& corrections);

}  // namespace orvelle
