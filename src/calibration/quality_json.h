#pragma once

#include <nlohmann/json.hpp>
#include <optional>

#include "calibration/calibration_quality.h"

namespace orvelle {

// The quality as stored beside the lens model in camera_calibration.json
// (under "quality"), so the status report can show it after a restart.
nlohmann::ordered_json quality_to_json(const CalibrationQuality& quality);

// The stored quality; absent when the value is not a quality record this
// program wrote. The lens model does not depend on it, so a damaged record
// only costs the report.
std::optional<CalibrationQuality> quality_from_json(const nlohmann::ordered_json& value);

}  // namespace orvelle
