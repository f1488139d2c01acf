#pragma once

#include <opencv2/core.hpp>
#include <optional>
#include <string>

#include "corrections/correction_chain.h"
#include "export/drawing_export.h"
#include "processing/image_processor.h"
#include "processing/measured_dimensions.h"
#include "processing/part_extraction.h"
#include "processing/subpixel_contour.h"
#include "processing/thickness_correction.h"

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
// The same, giving up the photo, whose pixels are freed on the way.
cv::Mat capture_photo(cv::Mat&& photo, const Corrections& corrections);

// One traced picture: its contours and what they measure.
struct TracedPicture {
    // Its edges lie on the footprint: moved there from the silhouette when
    // the part has a height.
    Extraction found;
    // The located edges as the silhouette shows them, before any height
    // correction; the same as found.edges for parts as thin as paper.
    SubpixelContourList silhouette;
    // At the export's scale (the processor's divided by the multipliers);
    // nothing when there are no contours, the processor has no scale or a
    // multiplier cannot be used (then `unmeasured` says why).
    std::optional<MeasuredDimensions> dimensions;
    std::string unmeasured;
};

// Thresholds, closes, finds the contours and measures them with the
// processor's settings and scale. Given a part height above 0, the located
// edges are moved from the silhouette onto the footprint first (see
// correct_for_height), at the processor's scale, which must be set.
// Widths and heights are those of the closed outlines fitted within
// `outline_tolerance` inches (see measure_parts).
TracedPicture trace_picture(ImageProcessor& processor, const cv::Mat& picture,
                            double scale_multiplier, double y_multiplier,
                            const PartHeight* height = nullptr,
                            double outline_tolerance = kDefaultOutlineTolerance);
// The same, giving up the picture: a colour picture is turned grey first
// (as the thresholding would) and its colour pixels freed, the largest
// block a trace would otherwise hold to its end.
TracedPicture trace_picture(ImageProcessor& processor, cv::Mat&& picture, double scale_multiplier,
                            double y_multiplier, const PartHeight* height = nullptr,
                            double outline_tolerance = kDefaultOutlineTolerance);

// The measuring half of trace_picture, for contours found already: the same
// figures again at another part height, from `found` as the silhouette
// shows it.
TracedPicture measure_found(const ImageProcessor& processor, Extraction found,
                            double scale_multiplier, double y_multiplier,
                            const PartHeight* height = nullptr,
                            double outline_tolerance = kDefaultOutlineTolerance);

// Why a part of `thickness` inches cannot be traced from pictures whose
// camera stands at `placement`: the camera's place is not known, or the
// part would reach it. Nothing for thickness 0 or when it can.
std::optional<std::string> thickness_problem(double thickness, const CameraPlacement& placement);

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
