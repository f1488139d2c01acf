#pragma once

#include <opencv2/core.hpp>
#include <optional>
#include <string>

#include "export/drawing_export.h"
#include "processing/correction_chain.h"
#include "processing/image_processor.h"
#include "processing/measured_dimensions.h"
#include "processing/part_extraction.h"
#include "processing/subpixel_contour.h"

namespace orvelle {

// The one path from a photograph to figures and a drawing. The window and
// the command line both run these stages, so that the same photo and stores
// give them the same numbers and the same files:
//   capture_photo  photo -> corrected picture (the capture chain)
//   trace_picture  picture -> contours -> dimensions
//   write_drawing  contours -> drawing file
// A front end only gathers the inputs and shows or writes the results.

// The photo as a scan capture makes it: the correction chain, in its order.
cv::Mat capture_photo(const cv::Mat& photo, const Corrections& corrections);

// One traced picture: its contours and what they measure.
struct TracedPicture {
    Extraction found;
    // At the export's scale (the processor's divided by the multipliers);
    // nothing when there are no contours, the processor has no scale or a
    // multiplier cannot be used (then `unmeasured` says why).
    std::optional<MeasuredDimensions> dimensions;
    std::string unmeasured;
};

// Thresholds, closes, finds the contours and measures them with the
// processor's settings and scale.
TracedPicture trace_picture(ImageProcessor& processor, const cv::Mat& picture,
                            double scale_multiplier, double y_multiplier);

// What one drawing holds, by its style.
struct WrittenDrawing {
    std::optional<ExportStatistics> lines;      // the line style
    std::optional<OutlineStatistics> outlines;  // closed outlines, DXF or SVG
};

// Writes the contours in the chosen style at the export scale; throws as
// export_drawing and export_outline_drawing do.
WrittenDrawing write_drawing(ImageProcessor& processor, const SubpixelContourList& contours,
                             const std::string& filename, const DrawingOptions& options,
                             DrawingStyle style);

}  // namespace orvelle
