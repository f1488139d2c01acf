#pragma once

#include <QString>

#include "corrections/picture_history.h"
#include "settings/scale_source.h"

namespace orvelle {

// The control panel's scale line: set only for a scale somebody measured,
// naming where it came from.
struct ScaleLabel {
    QString text;
    const char* colour;
};
ScaleLabel scale_label(ScaleSource source, bool scale_set);

// "Picture: lens, perspective" and the like: what the current image has
// been through.
QString picture_caption(const PictureHistory& history);

}  // namespace orvelle
