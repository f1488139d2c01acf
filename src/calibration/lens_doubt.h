#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "calibration/calibration.h"

namespace orvelle {

// What the stored lens calibration's own quality says against it, so that
// no drawing made through it comes without a word: the quality report's
// warnings in full (quality_warnings) and in a few words (warning_names).
// Both empty for a lens without warnings, one not calibrated, or a record
// from before its quality was recorded.
struct LensDoubts {
    std::vector<std::string> warnings;
    std::vector<std::string> names;
    bool empty() const { return names.empty(); }
};
LensDoubts lens_doubts(const CameraCalibration& lens);

// "lens in doubt: only 4 photographs, remaining error 0.82 px", for a
// status line or the dimensions panel; empty without doubts.
std::string lens_doubt_note(const LensDoubts& doubts);

// The line a run through such a lens gives, naming its record `file`.
std::string lens_doubt_line(const std::filesystem::path& file, const LensDoubts& doubts);

}  // namespace orvelle
