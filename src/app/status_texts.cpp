/*
 * Turns scale state and picture history into short display texts; it keeps no state and touches no
 * widgets.
 */
#include "app/status_texts.h"

#include <string>

#include "settings/scale_origin.h"

namespace orvelle {

ScaleLabel scale_label(ScaleSource source, bool scale_set) {
    // The order matters: a missing scale is reported before an uncalibrated one, and the switch is
    // reached only when both checks have passed.
    if (!scale_set) return {"Scale: ✗ Not Set", "red"};
    if (!scale_calibrated(source, scale_set)) return {"Scale: ✗ Not Calibrated", "red"};
    switch (source) {
        // Leaves the switch for the "Not Set" answer at the end, which also serves a value
        // matching no case.
        case ScaleSource::built_in:
            break;
        case ScaleSource::saved:
            return {"Scale: ✓ Set (Loaded)", "green"};
        case ScaleSource::rectangle:
            return {"Scale: ✓ Set (X/Y)", "green"};
        case ScaleSource::perspective:
            return {"Scale: ✓ Set (Perspective)", "green"};
        case ScaleSource::preset:
            return {"Scale: ✓ Set (Preset)", "green"};
        case ScaleSource::adjusted:
            return {"Scale: ✓ Set (Adjusted)", "green"};
    }
    return {"Scale: ✗ Not Set", "red"};
}

QString picture_caption(const PictureHistory& history) {
    return "Picture: " + QString::fromStdString(history_text(history));
}

}  // namespace orvelle
