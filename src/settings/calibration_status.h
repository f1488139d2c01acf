#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "settings/scale_source.h"
#include "settings/settings_record.h"

namespace orvelle {

// The calibration status report: lens, scale (with where it came from, the
// multiplier and the effective scale), perspective, then what is still to
// do. The built-in scale reads as not calibrated. The record's own
// perspective keys are not read: the window counts a matrix without its size.
// `lens_quality` are the stored calibration's quality lines, shown indented
// under the camera line. `camera_position` (where the camera stands over the
// board, or why that is not known) follows the perspective line.
std::string calibration_status_text(bool lens_calibrated, const SettingsRecord& record,
                                    ScaleSource scale_source, bool perspective_set,
                                    const std::vector<std::string>& lens_quality = {},
                                    const std::string& camera_position = "");

// The same facts for programs:
//   {"lens_calibrated", "spatial_calibrated",
//    "scale": null | {"pixels_per_inch", "scale_multiplier", "effective_pixels_per_inch",
//                     "calibrated", "source"},
//    "y_multiplier", "perspective": null | {"width", "height"}}
// "effective_pixels_per_inch" is null when the multiplier is 0.
nlohmann::ordered_json calibration_status_json(bool lens_calibrated, bool spatial_calibrated,
                                               const SettingsRecord& record,
                                               ScaleSource scale_source);

}  // namespace orvelle
