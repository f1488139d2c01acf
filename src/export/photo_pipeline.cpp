/*
 * Carries a photo through correction, tracing and drawing as free functions that hold no state of
 * their own: the caller passes each result on to the next stage. Tracing can fail to measure and
 * still return its contours, so a drawing does not depend on the dimensions.
 */
#include "export/photo_pipeline.h"

#include <stdexcept>

namespace orvelle {

cv::Mat capture_photo(const cv::Mat& photo, const Corrections& corrections) {
    return correct_capture(photo, corrections);
}

TracedPicture trace_picture(ImageProcessor& processor, const cv::Mat& picture,
                            double scale_multiplier, double y_multiplier) {
    TracedPicture traced;
    traced.found = extract_part(processor, picture);
    // With no contours `unmeasured` stays empty too, so this case can be told from a missing
    // scale.
    if (traced.found.contours.empty()) return traced;
    try {
        if (const std::optional<MeasurementScale> scale =
                export_scale(processor, scale_multiplier, y_multiplier)) {
            traced.dimensions = measure_parts(traced.found.edges, *scale);
        } else {
            traced.unmeasured = "The pixel scale is not set. Set the scale first.";
        }
    } catch (const std::invalid_argument& error) {
        // A rejected scale or multiplier becomes text here; other exceptions pass through to the
        // caller.
        traced.unmeasured = error.what();
    }
    return traced;
}

WrittenDrawing write_drawing(ImageProcessor& processor, const SubpixelContourList& contours,
                             const std::string& filename, const DrawingOptions& options,
                             DrawingStyle style) {
    WrittenDrawing written;
    // Only one member is filled, so the caller can tell the style from which one is set.
    if (style == DrawingStyle::lines) {
        written.lines = export_drawing(processor, contours, filename, options);
    } else {
        written.outlines = export_outline_drawing(processor, contours, filename, options, style);
    }
    return written;
}

}  // namespace orvelle
