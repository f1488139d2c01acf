#pragma once

#include <filesystem>

#include "camera/calibration.h"
#include "camera/spatial_calibration.h"
#include "processing/correction_chain.h"
#include "settings/settings_record.h"

namespace orvelle::cli {

// The stored lens and grid models of one config folder.
struct CorrectionModels {
    explicit CorrectionModels(const std::filesystem::path& config_dir)
        : lens(config_dir), spatial(config_dir) {}
    CameraCalibration lens;
    SpatialCalibration spatial;
};

// Which stages of a scan capture a photo goes through.
struct ChainStages {
    bool spatial = true;
    bool perspective = true;
};

// The corrections a capture gets with the stored models and settings.
Corrections capture_corrections(const CorrectionModels& models, const SettingsRecord& record,
                                ChainStages stages);

}  // namespace orvelle::cli
