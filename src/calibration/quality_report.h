#pragma once

#include <optional>
#include <string>
#include <vector>

#include "calibration/calibration_quality.h"

namespace orvelle {

// Below these a calibration gets a warning with advice.
constexpr int kEnoughViews = 8;
constexpr double kQuadrantCoverageMinimum = 25.0;  // percent of the quarter
constexpr double kRemainingErrorLimit = 0.5;       // px

// One plain sentence per problem, each saying what to do about it; empty for
// a calibration without problems.
std::vector<std::string> quality_warnings(const CalibrationQuality& quality);

// A few words for each warning that applies ("only 5 photographs",
// "top-left quarter barely covered", ...), for a status line.
std::vector<std::string> warning_names(const CalibrationQuality& quality);

// One line telling that the calibration has warnings and naming them, to
// stand beside "Calibration successful!"; empty without warnings.
std::string warning_notice(const CalibrationQuality& quality);

// What a new calibration (`after`) that replaces a stored one (`before`,
// nothing when there was none or it kept no quality) must say when it rests
// on less: fewer photographs, or a remaining error estimate half again as
// large (and 0.1 px more). Empty when it is as well founded.
std::string replacement_notice(const std::optional<CalibrationQuality>& before,
                               const CalibrationQuality& after);

// The quality as lines of text for the calibration result and the status
// report; distances also in inches when a scale (pixels per inch) is given,
// which callers give only for a measured scale (the built-in one would read
// as a measurement).
std::vector<std::string> quality_report_lines(const CalibrationQuality& quality,
                                              std::optional<double> pixels_per_inch);

// The same lines joined by line breaks, without a trailing one.
std::string quality_report(const CalibrationQuality& quality,
                           std::optional<double> pixels_per_inch);

}  // namespace orvelle
