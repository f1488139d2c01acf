#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "calibration/calibration.h"

namespace orvelle {

// One lens calibration from photograph files, as both front ends run it.
struct LensRun {
    CalibrationResult result;
    // Files given that are no pictures at all: left out before the run.
    std::vector<std::string> not_pictures;
};

// Calibrates `engine` from the photographs at `photos` (the engine reads
// them one at a time, so a long series never sits in memory) and stores the
// result when it succeeds. Files that are no pictures are left out and
// named. `pixels_per_inch` only serves the report (distances in inches).
// Runs on any thread; it touches nothing but `engine`.
LensRun run_lens_calibration(CameraCalibration& engine, const std::vector<std::string>& photos,
                             std::optional<double> pixels_per_inch,
                             const CalibrationWatch& watch = {});

// What a run reports to the user: the engine's message (photographs used and
// skipped with the reason, RMS error, quality and warnings) and the files
// that were left out. No trailing line break.
std::string lens_report_text(const LensRun& run);

// The scale an export converts with, for distances in the lens report;
// absent while no usable scale or multiplier is set.
std::optional<double> lens_report_scale(std::optional<double> pixels_per_inch, double multiplier);

// The lens calibration photographs kept in `folder` (calib_*.png), by name.
std::vector<std::string> calibration_photos_in(const std::filesystem::path& folder);

// Puts the lens model of `from` in force in `to`, as a fresh load of its
// stored record would (model, board and its kind, quality and framing).
void take_lens_model(CameraCalibration& to, const CameraCalibration& from);

}  // namespace orvelle
