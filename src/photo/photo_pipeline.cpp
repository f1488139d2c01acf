/*
 * Joins the correction, tracing and drawing stages, passing each stage's result on to the next.
 * trace_picture extracts the contours with the processor and hands them to measure_found, which
 * can also be called alone with contours kept from an earlier trace. There the edges are copied as
 * the silhouette, then moved for the part's height, and only then measured, so the figures
 * describe the footprint. A missing or refused scale does not fail the trace: the contours still
 * come back, with the reason in `unmeasured`.
 */
#include "photo/photo_pipeline.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

#include "processing/subpixel_corners.h"
#include "support/number_format.h"

namespace orvelle {

cv::Mat capture_photo(const cv::Mat& photo, const Corrections& corrections) {
    return correct_capture(photo, corrections);
}

cv::Mat capture_photo(cv::Mat&& photo, const Corrections& corrections) {
    // Inside the function `photo` is an lvalue, so without the move its pixels could not be given
    // up on the way.
    return correct_capture(std::move(photo), corrections);
}

namespace {

// The part's height noted on the figures of the parts it was corrected for.
void note_height(MeasuredDimensions& dimensions, const std::vector<HiddenByHeight>& hidden,
                 double thickness) {
    dimensions.thickness = thickness;
    for (PartDimensions& part : dimensions.parts) {
        for (const HiddenByHeight& entry : hidden) {
            // Parts and entries are paired by contour number, not by position in their lists. A
            // part without an entry keeps the figures measure_parts gave it.
            if (entry.outline != part.outline.contour) continue;
            part.openings_hidden_below = entry.openings_below;
            for (HoleDimensions& hole : part.holes)
                hole.narrowed_by_height = std::find(entry.narrowed.begin(), entry.narrowed.end(),
                                                    hole.figures.contour) != entry.narrowed.end();
        }
    }
}

}  // namespace

std::optional<std::string> thickness_problem(double thickness, const CameraPlacement& placement) {
    // Returns for 0, negative values and NaN before the placement is looked at. measure_found
    // treats the same values as a flat part, as its own test is also thickness > 0.
    if (!(thickness > 0)) return std::nullopt;
    if (!placement.position) {
        return "A part thickness needs the camera's place over the board, which comes from the "
               "lens calibration and the perspective correction (or a scale from a rectangle "
               "on the lens-corrected picture): " +
               placement.unknown + ". Calibrate them, or give the thickness as 0.";
    }
    // The limit itself is refused: with the camera 20 in above the board, a 10 in part is turned
    // down and a 9.9 in part passes.
    if (thickness >= placement.position->height / 2) {
        return "A part " + format_shortest(thickness) +
               " in thick would reach halfway to the camera, " +
               format_fixed(placement.position->height, 1) +
               " in above the board: check the thickness and the perspective correction.";
    }
    return std::nullopt;
}

TracedPicture trace_picture(ImageProcessor& processor, const cv::Mat& picture,
                            double scale_multiplier, double y_multiplier, const PartHeight* height,
                            double outline_tolerance) {
    return measure_found(processor, extract_part(processor, picture), scale_multiplier,
                         y_multiplier, height, outline_tolerance);
}

TracedPicture trace_picture(ImageProcessor& processor, cv::Mat&& picture, double scale_multiplier,
                            double y_multiplier, const PartHeight* height,
                            double outline_tolerance) {
    cv::Mat grey;
    if (picture.channels() > 1) {
        cv::cvtColor(picture, grey, cv::COLOR_BGR2GRAY);
    } else {
        // Shares the pixels instead of copying them, so the release below drops one reference and
        // the grey picture stays alive.
        grey = picture;
    }
    // Must come before the trace: after a conversion this lets go of the colour pixels while only
    // the grey ones are still needed.
    picture.release();
    // Goes to the const overload, which does the work; moving `grey` in would call this overload
    // again without end.
    return trace_picture(processor, static_cast<const cv::Mat&>(grey), scale_multiplier,
                         y_multiplier, height, outline_tolerance);
}

TracedPicture measure_found(const ImageProcessor& processor, Extraction found,
                            double scale_multiplier, double y_multiplier, const PartHeight* height,
                            double outline_tolerance) {
    TracedPicture traced;
    traced.found = std::move(found);
    // Copied before the height correction and the corner restoring change found.edges.
    traced.silhouette = traced.found.edges;
    // No contours is not an error: both `dimensions` and `unmeasured` stay empty.
    if (traced.found.contours.empty()) return traced;
    const bool raised = height != nullptr && height->thickness > 0;
    // Checked before the two optional pixel scales are dereferenced below. A flat part goes on
    // without a scale and gets the same message further down.
    if (raised && !processor.scale_is_set()) {
        traced.unmeasured = "The pixel scale is not set. Set the scale first.";
        return traced;
    }
    std::vector<HiddenByHeight> hidden;
    if (raised) {
        hidden = correct_for_height(traced.found.edges, *height,
                                    {*processor.pixels_per_inch_x, *processor.pixels_per_inch_y});
        // The silhouette's walls hid some corners of the footprint from the
        // corner restorer (a chamfer's end beside a wall): the footprint's
        // own corners are put back now, at the blur its edges showed.
        const std::vector<double>& blurs = traced.found.edge_blurs;
        // Both lengths bound the loop, as there may be fewer blurs than edges. An edge with a blur
        // of 0 is left as it is.
        for (std::size_t c = 0; c < blurs.size() && c < traced.found.edges.size(); ++c)
            if (blurs[c] > 0)
                traced.found.edges[c] = restore_corners(traced.found.edges[c], blurs[c]);
    }
    try {
        if (const std::optional<MeasurementScale> scale =
                export_scale(processor, scale_multiplier, y_multiplier)) {
            traced.dimensions = measure_parts(traced.found.edges, *scale, outline_tolerance);
            traced.dimensions->fine_openings =
                place_fine_openings(traced.found.fine_openings, traced.found.edges,
                                    scale->x_pixels_per_inch, scale->y_pixels_per_inch);
            // Comes after measuring, because it writes into the parts and holes that measure_parts
            // made.
            if (raised) note_height(*traced.dimensions, hidden, height->thickness);
        } else {
            traced.unmeasured = "The pixel scale is not set. Set the scale first.";
        }
    } catch (const std::invalid_argument& error) {
        // A multiplier that cannot be used ends here as a message; exceptions of other types go on
        // to the caller.
        traced.unmeasured = error.what();
    }
    return traced;
}

WrittenDrawing write_drawing(ImageProcessor& processor, const SubpixelContourList& contours,
                             const std::string& filename, const DrawingOptions& options,
                             DrawingStyle style) {
    WrittenDrawing written;
    // Only one member is filled: `lines` for the line style, `outlines` for the others, where the
    // style is passed on to the exporter.
    if (style == DrawingStyle::lines) {
        written.lines = export_drawing(processor, contours, filename, options);
    } else {
        written.outlines = export_outline_drawing(processor, contours, filename, options, style);
    }
    return written;
}

}  // namespace orvelle
