#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "settings/scale_basis.h"
#include "settings/scale_source.h"

namespace orvelle {

// A scale counts as calibrated when somebody measured it: the built-in
// 100 px/inch and an absent or zero scale do not.
bool scale_calibrated(ScaleSource source, bool scale_set);

// The scale's heading in the calibration status report, the same in the
// window and on the command line: "Scale: SET ✓ (rectangle)",
// "Scale: NOT calibrated ✗ (default)" or "Scale: NOT set ✗".
std::string scale_status_heading(ScaleSource source, bool scale_set);

// Where the stored scale came from, as app_prefs.json (`prefs`, which may be
// anything) names it; without a name, the built-in value reads as the
// default and any other as saved settings. No scale is the default.
ScaleSource stored_scale_source(std::optional<double> pixels_per_inch,
                                const nlohmann::ordered_json& prefs);

// Puts the scale's source and the corrections it assumes into `prefs`.
void put_scale_origin(nlohmann::ordered_json& prefs, ScaleSource source, const ScaleBasis& basis);

// The pictures the stored scale holds for, as `prefs` (app_prefs.json, which
// may be anything) keeps it; `warped_size` is the output size of the stored
// perspective correction when there is one. Preferences of an earlier
// version name only the source: a scale from the warp then holds for its
// output. The window and the command line both judge a picture by this.
ScaleBasis stored_scale_basis(const nlohmann::ordered_json& prefs, ScaleSource source,
                              std::optional<cv::Size> warped_size, bool lens_calibrated);

// The rectangle a scale was measured on without the perspective warp (see
// ScaleBasis::board_to_picture), as put_scale_origin keeps it; nothing when
// there is none or it cannot be read.
std::optional<cv::Matx33d> stored_scale_rectangle(const nlohmann::ordered_json& prefs);

// The same, kept in the preferences file with its other keys as they are.
// A file that cannot be read is left for the window to set aside: false.
// Throws std::runtime_error when the file cannot be written.
bool store_scale_origin(const std::filesystem::path& prefs_file, ScaleSource source,
                        const ScaleBasis& basis);

}  // namespace orvelle
