#pragma once

#include "gui/corner_picker.h"
#include "support/length_unit.h"

namespace orvelle {

// The "No Image" warning of a command that needs the current picture; most
// users have photos, not a camera.
inline constexpr const char* kNoPictureText =
    "There is no picture yet.\n\nOpen a photo (File > Open Image...), import a photo as the "
    "camera took it (File > Import Photo...), or capture one with the camera.";

// The corner picker as Set Scale uses it; the caller adds the apply action.
CornerPickerProfile scale_picker_profile();

// The corner picker as Setup Perspective Correction uses it; the caller adds
// the apply action.
CornerPickerProfile perspective_picker_profile();

// The picker's texts naming the rectangle's size in `unit` (sizes given in
// inches) instead of in inches.
void name_sizes_in(CornerPickerProfile& profile, LengthUnit unit, double width_inches,
                   double height_inches);

// The measurement shown once the four corners of the scale use are placed.
QString scale_measurement_summary(const Corners& corners, double rect_width, double rect_height);

}  // namespace orvelle
