#pragma once

#include <opencv2/core/types.hpp>
#include <optional>
#include <string>
#include <vector>

#include "export/outline_offset.h"
#include "processing/subpixel_contour.h"
#include "support/length_unit.h"

namespace orvelle {

class ImageProcessor;

// What one export wrote.
struct ExportStatistics {
    int contours = 0;  // contours given
    int lines = 0;     // LINE entities written for the contours
    int points = 0;    // vertices after simplification, over all contours
    std::string filename;
    // Holes an offset closed, "part 1, hole 2", left out of the drawing.
    std::vector<std::string> vanished_holes;
};

// Writes contours as an inch-based DXF drawing, converting with the scale in
// force in the shared processor at the moment of writing.
class DXFExporter {
  public:
    explicit DXFExporter(ImageProcessor& processor) : processor_(processor) {}

    // The unit the drawing is written in. Every length given to the writer
    // (line limits, tolerance) stays in inches and keeps its size.
    void set_units(LengthUnit unit) { units_ = unit; }

    // Grows the material by `inches` (outlines outward, holes inward) after
    // simplification, exactly on the simplified polygons; a rounded corner is
    // drawn as lines within the simplification's tolerance. Throws as
    // offset_parts does.
    void set_offset(double inches, OffsetCorners corners) {
        offset_ = inches;
        offset_corners_ = corners;
    }

    // The outline of part n goes on layer PART_{n}, its holes on
    // PART_{n}_HOLE_{m} (parts and holes in reading order, as the closed
    // outlines have them), five description texts on METADATA. Overwrites `filename` (UTF-8;
    // through a temporary file beside it); errors of the writer or the file system are thrown to
    // the caller. A drawing of more than 1,000,000 lines is refused with std::runtime_error before
    // anything is written.
    //
    // A contour of whole-pixel points (as traced) is simplified with
    // `epsilon` times its perimeter. One located between pixels is, when
    // `simplify_tolerance` is given, simplified with that tolerance in
    // drawing units instead, and its vertices nearer than the minimum line
    // length are merged so that its outline stays closed.
    ExportStatistics contours_to_dxf(const SubpixelContourList& contours,
                                     const std::string& filename, double epsilon = 0.001,
                                     double min_line_length = 0.01, double max_line_length = 12.0,
                                     std::optional<double> simplify_tolerance = std::nullopt);
    ExportStatistics contours_to_dxf(const ContourList& contours, const std::string& filename,
                                     double epsilon = 0.001, double min_line_length = 0.01,
                                     double max_line_length = 12.0);

  private:
    ImageProcessor& processor_;
    LengthUnit units_ = LengthUnit::inches;
    double offset_ = 0.0;
    OffsetCorners offset_corners_ = OffsetCorners::sharp;
};

}  // namespace orvelle
