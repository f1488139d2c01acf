#pragma once

#include <optional>
#include <string>

#include "photo/photo_pipeline.h"
#include "processing/measured_dimensions.h"
#include "settings/scale_source.h"

namespace orvelle {

// The figures of one processing run and whether its scale was measured.
struct MeasuredRun {
    MeasuredDimensions dimensions;
    // False while the scale is the built-in 100 px/inch nobody measured (or
    // no scale is set, when the built-in one is used for the figures).
    bool calibrated = false;
    // The warnings of the lens calibration the picture went through, in a
    // few words (lens_doubt_note); empty when there are none.
    std::string lens_note{};
};

// The traced picture's figures at the scale the export writes with, or at
// the built-in scale when none is set. Nothing when they cannot be measured
// (a multiplier out of range).
std::optional<MeasuredRun> measure_run(const TracedPicture& traced, double scale_multiplier,
                                       double y_multiplier, ScaleSource source);

}  // namespace orvelle
