#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace orvelle {

class CameraCalibration;
class SpatialCalibration;

// Which stored corrections a run goes through.
struct CorrectionUse {
    bool lens = true;
    bool spatial = true;
    bool perspective = true;  // the warp kept in the settings record
    bool scale = true;        // the settings record's pixels per inch
    // The stored brightness and contrast a photo is adjusted by. The window
    // leaves them out: its sliders show the start values a refused one
    // keeps, and moving a slider sets it again.
    bool adjustment = false;
};

// The line among the settings problems that stands for a settings record
// that could not be read at all: the scale and the perspective it held are
// lost with it, so nothing may be measured until they are set again.
std::string unreadable_settings_problem(const std::string& reason);
bool is_unreadable_settings_problem(const std::string& problem);

// Why a correction that is configured cannot be used: the file that holds it
// and what is wrong with it, with what to do; nothing when every correction
// `use` names loaded or is not configured. A run through a broken chain would
// give wrong sizes without a word, so callers stop instead.
// `settings_problems` are the lines reading the settings record gave
// (read_settings_record); those on the perspective keys and the scale count,
// and with `adjustment` those on brightness and contrast. An unreadable
// record (unreadable_settings_problem) counts for the scale and the warp.
std::optional<std::string> broken_correction(const CameraCalibration& lens,
                                             const SpatialCalibration& spatial,
                                             std::span<const std::string> settings_problems,
                                             const std::filesystem::path& settings_file,
                                             CorrectionUse use);

}  // namespace orvelle
