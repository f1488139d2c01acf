#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "export/dxf_exporter.h"
#include "export/outline_offset.h"
#include "processing/image_processor.h"
#include "processing/part_outlines.h"
#include "processing/subpixel_contour.h"
#include "support/length_unit.h"

namespace orvelle {

// Everything a drawing is written with besides the contours and the
// processor's scale.
struct DrawingOptions {
    double scale_multiplier = 1.0;
    double y_multiplier = 1.0;
    double epsilon = 0.001;
    double min_line = 0.01;
    double max_line = 12.0;
    // Inches; for contours located between pixels instead of `epsilon`.
    double simplify_tolerance = 0.0005;
    // Closed-outline drawings only.
    double outline_tolerance = kDefaultOutlineTolerance;  // inches
    bool per_part = false;                                // one drawing per part
    // The unit the drawing is written in; every length above stays in inches.
    LengthUnit units = LengthUnit::inches;
    // Inches added to the material all round (outlines outward, holes
    // inward); negative takes it away.
    double offset = 0.0;
    OffsetCorners offset_corners = OffsetCorners::sharp;
};

// The most lines and arcs one drawing may hold, in every style: a tiny
// scale, maximum line length or tolerance would otherwise write hundreds of
// megabytes. And the most files one drawing per part may make.
inline constexpr long long kMaxDrawingSegments = 1'000'000;
inline constexpr std::size_t kMaxDrawingFiles = 1000;
// Why a drawing without a single line or arc is refused (nothing is written):
// it would look like a successful export of nothing.
inline constexpr const char* kEmptyDrawingText =
    "The drawing would hold no line: every edge is shorter than the shortest line, or the scale "
    "makes the part too small. Check the minimum line length and the scale.";
// The largest offset, inches, either way.
inline constexpr double kLargestOffset = 2.0;

// The finest outline tolerance, inches: far below what a camera resolves.
inline constexpr double kMinOutlineTolerance = 0.0001;

// Separate lines, or one closed entity per contour as DXF or SVG, or the
// closed outlines as R12 lines, arcs and circles.
enum class DrawingStyle { lines, outlines, svg, r12 };

// Writes the line drawing of `contours` to `filename` at the processor's
// scale divided by the scale multiplier (and Y also by the Y multiplier).
// The processor's scale is the same afterwards, however the export ends.
// Throws std::runtime_error when the scale is not set, std::invalid_argument
// for a multiplier that is not a positive number, and whatever the writer
// throws.
ExportStatistics export_drawing(ImageProcessor& processor, const SubpixelContourList& contours,
                                const std::string& filename, const DrawingOptions& options);

// Writes the closed-outline drawing (DXF or SVG, by `style`, which must not
// be lines) of `contours` at the same export scale as export_drawing: every
// part with its holes, or with `per_part` one file per part named
// {stem}_part{n}{extension} beside `filename`, each moved so that its box
// starts at (0, 0). The processor is not changed. Throws as export_drawing
// does, std::invalid_argument for a tolerance under kMinOutlineTolerance, and
// std::runtime_error, before writing, beyond kMaxDrawingSegments or
// kMaxDrawingFiles.
OutlineStatistics export_outline_drawing(const ImageProcessor& processor,
                                         const SubpixelContourList& contours,
                                         const std::string& filename, const DrawingOptions& options,
                                         DrawingStyle style);

// The file of part `number` when a drawing is written per part.
std::string part_file_name(const std::string& filename, int number);

// True when `name` (a file name without folder) is one part_file_name gives
// for `filename` with a number a drawing per part can reach.
bool is_part_file_name(const std::string& filename, const std::filesystem::path& name);

}  // namespace orvelle
