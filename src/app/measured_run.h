#pragma once

#include <QString>

#include "support/length_unit.h"
#include "workspace/measured_run.h"

namespace orvelle {

// The dimensions panel's text: "(scale not calibrated)" first when it
// applies, then the lens note, then the thickness the parts were measured at when above 0, then
// one line per part and per hole, in `unit`.
QString dimensions_panel_text(const MeasuredRun& run, LengthUnit unit = LengthUnit::inches);

}  // namespace orvelle
