#pragma once

#include <filesystem>
#include <vector>

#include "cli/cli_context.h"
#include "export/drawing_export.h"

namespace orvelle::cli {

// Stores `style` as the default drawing style in the window's preferences,
// which the save chooser and later traces start from. Throws StepFailed when
// the preferences cannot be read or written.
void keep_drawing_style(const Stores& stores, DrawingStyle style);

// The extension a style's drawings are written under: ".dxf" or ".svg".
const char* drawing_extension(DrawingStyle style);

// The folders the drawings (and part drawings) go into, each once.
std::vector<std::filesystem::path> drawing_folders(
    const std::vector<std::filesystem::path>& drawings);

// Throws UsageError when `drawing` ends in the extension of the other format
// (in any case): a viewer would open SVG text as a broken DXF, or the other
// way round. Other extensions, or none, are the user's choice.
void refuse_other_format(const std::filesystem::path& drawing, DrawingStyle style);

// Throws UsageError, naming both paths, when a file the run would write (a
// drawing, or with `per_part` the part drawings beside it) is one of the
// photos, lies in the config folder, or is another file the run writes.
// Paths are compared by the file they name, through links and other
// spellings.
void refuse_clashing_outputs(const std::vector<std::filesystem::path>& photos,
                             const std::vector<std::filesystem::path>& drawings, bool per_part,
                             const std::filesystem::path& config_dir);

}  // namespace orvelle::cli
