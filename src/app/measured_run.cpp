/*
 * Gathers the lines that apply and joins them with newlines, so a caveat that does not apply
 * leaves no blank line in the panel.
 */
#include "app/measured_run.h"

#include <QStringList>

#include "processing/dimensions_report.h"

namespace orvelle {

QString dimensions_panel_text(const MeasuredRun& run, LengthUnit unit) {
    QStringList lines;
    if (!run.calibrated) lines << "(scale not calibrated)";
    if (!run.lens_note.empty()) lines << QString::fromStdString("(⚠ " + run.lens_note + ")");
    // At 0 the line is left out, so the panel names a thickness only when there is one.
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
