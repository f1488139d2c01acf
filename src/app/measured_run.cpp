#include "app/measured_run.h"

#include <QStringList>
#include <stdexcept>

#include "processing/dimensions_report.h"
#include "processing/subpixel_contour.h"
#include "support/diagnostics.h"

namespace orvelle {

std::optional<MeasuredRun> measure_run(const TracedPicture& traced, double scale_multiplier,
                                       double y_multiplier, ScaleSource source) {
    MeasuredRun run;
    if (traced.dimensions) {
        run.dimensions = *traced.dimensions;
        run.calibrated = source != ScaleSource::built_in;
        return run;
    }
    try {
        // Figures at the built-in scale still tell proportions and counts.
        ImageProcessor built_in;
        const std::optional<MeasurementScale> scale =
            export_scale(built_in, scale_multiplier, y_multiplier);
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

QString dimensions_panel_text(const MeasuredRun& run, LengthUnit unit) {
    QStringList lines;
    if (!run.calibrated) lines << "(scale not calibrated)";
    if (!run.lens_note.empty()) lines << QString::fromStdString("(⚠ " + run.lens_note + ")");
    if (run.dimensions.thickness > 0) {
        lines << QString::fromStdString("(measured " + length_text(run.dimensions.thickness, unit) +
                                        " " + unit_key(unit) +
                                        " thick: the footprint, not the shadow)");
    }
    for (const std::string& line : dimensions_text(run.dimensions, unit)) {
        lines << QString::fromStdString(line);
    }
    return lines.join('\n');
}

}  // namespace orvelle
