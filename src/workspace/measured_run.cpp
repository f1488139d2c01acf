/*
 * Gets the figures of one traced picture: dimensions the trace already carries are copied,
 * otherwise the parts and fine openings are measured from its edges at the export scale.
 */
#include "workspace/measured_run.h"

#include <stdexcept>

#include "processing/dimensions_report.h"
#include "support/diagnostics.h"

namespace orvelle {

std::optional<MeasuredRun> measure_run(const TracedPicture& traced, double scale_multiplier,
                                       double y_multiplier, ScaleSource source) {
    MeasuredRun run;
    if (traced.dimensions) {
        run.dimensions = *traced.dimensions;
        // Only this branch can report a measured scale; on the path below `calibrated` keeps its
        // default false.
        run.calibrated = source != ScaleSource::built_in;
        return run;
    }
    try {
        // Figures at the built-in scale still tell proportions and counts.
        ImageProcessor built_in;
        const std::optional<MeasurementScale> scale =
            export_scale(built_in, scale_multiplier, y_multiplier);
        // No scale and a rejected argument both end as nullopt, but only the latter prints a
        // message.
        if (!scale) return std::nullopt;
        run.dimensions = measure_parts(traced.found.edges, *scale);
        run.dimensions.fine_openings =
            place_fine_openings(traced.found.fine_openings, traced.found.edges,
                                scale->x_pixels_per_inch, scale->y_pixels_per_inch);
        return run;
    } catch (const std::invalid_argument& error) {
        print_line(std::string("Could not measure the part: ") + error.what());
        return std::nullopt;
    }
}

}  // namespace orvelle
