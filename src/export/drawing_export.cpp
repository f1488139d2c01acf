#include "export/drawing_export.h"

#include <cmath>
#include <stdexcept>

#include "support/number_format.h"

namespace orvelle {

namespace {

// Puts the remembered scale back when the export ends, however it ends.
class ScaleRestore {
  public:
    ScaleRestore(ImageProcessor& processor, double x, double y)
        : processor_(processor), x_(x), y_(y) {}
    ~ScaleRestore() { processor_.set_scale(x_, y_); }
    ScaleRestore(const ScaleRestore&) = delete;
    ScaleRestore& operator=(const ScaleRestore&) = delete;

  private:
    ImageProcessor& processor_;
    double x_;
    double y_;
};

// A multiplier of zero, a negative or a non-finite one would give an
// infinite or mirrored scale and a drawing that only looks valid.
void check_multiplier(const char* name, double value) {
    if (!(value > 0) || !std::isfinite(value)) {
        throw std::invalid_argument(std::string(name) + " must be a positive number, not " +
                                    format_shortest(value));
    }
}

}  // namespace

ExportStatistics export_drawing(ImageProcessor& processor, const SubpixelContourList& contours,
                                const std::string& filename, const DrawingOptions& options) {
    if (!processor.scale_is_set() || !processor.pixels_per_inch_x || !processor.pixels_per_inch_y) {
        throw std::runtime_error("The pixel scale is not set. Set the scale first.");
    }
    check_multiplier("The scale multiplier", options.scale_multiplier);
    check_multiplier("The Y multiplier", options.y_multiplier);
    const double original_x = *processor.pixels_per_inch_x;
    const double original_y = *processor.pixels_per_inch_y;

    // The multipliers hold only for this export; the writer reads the
    // processor's scale while it writes.
    processor.set_scale(original_x / options.scale_multiplier,
                        original_y / options.scale_multiplier / options.y_multiplier);
    ScaleRestore restore(processor, original_x, original_y);
    DXFExporter exporter(processor);
    return exporter.contours_to_dxf(contours, filename, options.epsilon, options.min_line,
                                    options.max_line, options.thickness,
                                    options.simplify_tolerance);
}

}  // namespace orvelle
