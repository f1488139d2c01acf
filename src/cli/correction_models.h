#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "calibration/calibration.h"
#include "calibration/spatial_calibration.h"
#include "cli/cli_context.h"
#include "corrections/build_corrections.h"
#include "corrections/correction_chain.h"
#include "corrections/stored_corrections.h"
#include "processing/camera_position.h"
#include "processing/thickness_correction.h"
#include "settings/settings_record.h"

namespace orvelle::cli {

// The stored lens and grid models of one config folder.
struct CorrectionModels {
    explicit CorrectionModels(const std::filesystem::path& config_dir)
        : lens(config_dir), spatial(config_dir) {}
    CameraCalibration lens;
    SpatialCalibration spatial;
};

// Throws StepFailed naming the file and the reason when a correction the
// run goes through (`use`) is configured but cannot be loaded: a drawing
// made without it would carry wrong sizes.
void require_usable_corrections(const CorrectionModels& models, const Stores& stores,
                                std::span<const std::string> settings_problems, CorrectionUse use);

// Throws StepFailed when the stored scale does not hold for photos through
// the stored corrections (scale_mismatch), as the window refuses them: a
// scale measured on lens-corrected pictures with no lens calibration left
// would give a drawing of wrong sizes without a word.
void require_fitting_scale(const CorrectionModels& models, const Stores& stores,
                           const SettingsRecord& record);

// Where the camera stands by the stores: from the perspective correction, or
// from the scale's rectangle when the scale was measured without the warp
// (then its homography comes along, see ScaleBasis::board_to_picture).
struct StoredCamera {
    CameraPlacement placement;
    std::optional<cv::Matx33d> board_to_picture;
};
StoredCamera stored_camera(const CorrectionModels& models, const Stores& stores,
                           const SettingsRecord& record);

// The height a trace at `thickness` inches corrects for, from the stored
// camera; none for a thickness of 0. Throws StepFailed when the camera's
// place is not known well enough for it.
std::optional<PartHeight> stored_part_height(const CorrectionModels& models, const Stores& stores,
                                             const SettingsRecord& record, double thickness);

// The corrections a capture gets with the stored models and settings.
Corrections capture_corrections(const CorrectionModels& models, const SettingsRecord& record,
                                ChainStages stages);

}  // namespace orvelle::cli
