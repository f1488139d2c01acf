#pragma once

#include "gui/corner_picker.h"

namespace orvelle {

// The corner picker as Set Scale uses it; the caller adds the apply action.
CornerPickerProfile scale_picker_profile();

// The corner picker as Setup Perspective Correction uses it; the caller adds
// the apply action.
CornerPickerProfile perspective_picker_profile();

// The measurement shown once the four corners of the scale use are placed.
QString scale_measurement_summary(const Corners& corners, double rect_width, double rect_height);

}  // namespace orvelle
