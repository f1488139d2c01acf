#pragma once

#include <optional>
#include <string_view>

namespace orvelle {

// Where the processor's pixels-per-inch came from, for the status bar.
enum class ScaleSource {
    built_in,     // the 100 px/inch nobody measured
    saved,        // the stored settings of an earlier session
    rectangle,    // Set Scale on a rectangle of known size
    perspective,  // perspective correction, which fixes its own scale
    preset,       // a loaded preset
    adjusted,     // fine-tuned from a drawing's measurement
};

inline const char* scale_source_text(ScaleSource source) {
    switch (source) {
        case ScaleSource::built_in:
            return "default";
        case ScaleSource::saved:
            return "saved settings";
        case ScaleSource::rectangle:
            return "rectangle";
        case ScaleSource::perspective:
            return "perspective";
        case ScaleSource::preset:
            return "preset";
        case ScaleSource::adjusted:
            return "adjusted";
    }
    return "";
}

// The source a text of scale_source_text names; nothing for another text.
inline std::optional<ScaleSource> scale_source_named(std::string_view text) {
    for (ScaleSource source :
         {ScaleSource::built_in, ScaleSource::saved, ScaleSource::rectangle,
          ScaleSource::perspective, ScaleSource::preset, ScaleSource::adjusted}) {
        if (text == scale_source_text(source)) return source;
    }
    return std::nullopt;
}

}  // namespace orvelle
