#pragma once

#include <string>

#include "camera/calibration.h"

namespace orvelle::cli {

// What a lens calibration run reports: the photos used, the RMS error and
// what the engine says of the result.
std::string lens_report_text(const CalibrationResult& result);

}  // namespace orvelle::cli
