/*
 * Gives the result's own message, ended by a line break.
 */
#include "cli/lens_report.h"

namespace orvelle::cli {

std::string lens_report_text(const CalibrationResult& result) { return result.message + "\n"; }

}  // namespace orvelle::cli
