#pragma once

#include <opencv2/core.hpp>
#include <optional>
#include <string>

#include "corrections/picture_history.h"
#include "export/drawing_export.h"
#include "processing/image_processor.h"
#include "settings/scale_basis.h"
#include "settings/settings_record.h"

namespace orvelle {

// The one builder of a processing job from the settings record. The window,
// the command line and the bench all take their processor settings, drawing
// options and scale check from here, so that the same record gives the same
// figures and drawings in each.

// Puts the record's scale and processing settings onto `processor`.
void configure_processor(ImageProcessor& processor, const SettingsRecord& record);

// The processing settings alone, the scale left as it is: the window keeps a
// scale measured separately in X and Y, which the record cannot hold.
void configure_processing(ImageProcessor& processor, const SettingsRecord& record);

// What the record says a drawing is written with: the multipliers, the
// simplification, the line lengths, the outline tolerance and the unit. The
// offset and one drawing per part are chosen per export and stay off.
DrawingOptions drawing_options(const SettingsRecord& record);

// Why a scale of `pixels_per_inch` measured on `basis` cannot measure a
// picture of `size` that went through `history`; nothing when it can, and
// nothing without a scale (a run then uses the built-in one and says so).
std::optional<std::string> scale_problem(const ScaleBasis& basis, const PictureHistory& history,
                                         cv::Size size, std::optional<double> pixels_per_inch);

}  // namespace orvelle
