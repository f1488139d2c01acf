#pragma once

#include <string>

#include "export/dxf_exporter.h"
#include "processing/image_processor.h"
#include "processing/subpixel_contour.h"

namespace orvelle {

// Everything a drawing is written with besides the contours and the
// processor's scale.
struct DrawingOptions {
    double scale_multiplier = 1.0;
    double y_multiplier = 1.0;
    double epsilon = 0.001;
    double min_line = 0.01;
    double max_line = 12.0;
    double thickness = 0.0;
    // Inches; for contours located between pixels instead of `epsilon`.
    double simplify_tolerance = 0.0005;
};

// Writes the line drawing of `contours` to `filename` at the processor's
// scale divided by the scale multiplier (and Y also by the Y multiplier).
// The processor's scale is the same afterwards, however the export ends.
// Throws std::runtime_error when the scale is not set, std::invalid_argument
// for a multiplier that is not a positive number, and whatever the writer
// throws.
ExportStatistics export_drawing(ImageProcessor& processor, const SubpixelContourList& contours,
                                const std::string& filename, const DrawingOptions& options);

}  // namespace orvelle
