// Export to DXF.
#include <QFileInfo>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <exception>
#include <optional>

#include "app/camera_app.h"
#include "export/drawing_export.h"
#include "platform/desktop.h"
#include "platform/prompts.h"
#include "support/clock.h"
#include "support/number_format.h"

namespace orvelle {

namespace {

const char* const kThicknessText =
    "Enter part thickness in inches:\n\n(Enter 0 if unknown or not needed)\n"
    "Example: 0.125 for 1/8\" sheet";

QString export_report(const QString& file, double sx, double sy, double multiplier,
                      double y_multiplier, const ExportStatistics& stats) {
    return QString(
               "DXF exported successfully!\n\nFile: %1\n\n"
               "Scale used: X=%2, Y=%3 px/inch\n  (Multiplier: %4, Y Multiplier: %5)\n\n"
               "Statistics:\n  • Contours: %6\n  • Line segments: %7\n  • Total points: %8\n\n"
               "Layers:\n  • OUTLINE - main boundary (red)\n  • HOLE_# - holes (green)\n"
               "  • METADATA - export info\n\nOpen in CAD software to verify!")
        .arg(file, QString::fromStdString(format_fixed(sx, 2)),
             QString::fromStdString(format_fixed(sy, 2)),
             QString::fromStdString(format_fixed(multiplier, 4)),
             QString::fromStdString(format_fixed(y_multiplier, 4)), QString::number(stats.contours),
             QString::number(stats.lines), QString::number(stats.points));
}

}  // namespace

void CameraApp::export_dxf() {
    if (!detected_contours || detected_contours->empty()) {
        prompts().show_warning(root, "No Data", "Process an image first!");
        return;
    }
    const std::optional<double> thickness =
        prompts().ask_real(root, "Part Thickness", kThicknessText, 0.0, 0.0, 2.0);
    if (!thickness) return;

    const QString proposed = QString::fromStdString("part_" + capture_timestamp() + ".dxf");
    const QString filename =
        prompts().choose_save_file(root, "Save DXF File", QString::fromStdString(dxf_dir), proposed,
                                   {"DXF files (*.dxf)", "All files (*.*)"}, ".dxf");
    if (filename.isEmpty()) return;

    try {
        const ExportStatistics stats =
            export_drawing(*processor, *detected_contours, filename.toStdString(),
                           {scale_multiplier, y_multiplier, epsilon, min_line, max_line, *thickness,
                            simplify_tolerance});
        // The export leaves the processor's scale as it found it.
        const double original_x = *processor->pixels_per_inch_x;
        const double original_y = *processor->pixels_per_inch_y;

        const QFileInfo file(filename);
        report_action("Exported " + file.fileName());
        const QString report =
            export_report(file.fileName(), original_x / scale_multiplier,
                          original_y / scale_multiplier, scale_multiplier, y_multiplier, stats);
        const QString folder = file.absolutePath();
        // A folder that cannot be opened is an export error like any other.
        const auto open_folder = [&] {
            if (!desktop().open_path(folder))
                throw std::runtime_error("Could not open the folder " + folder.toStdString());
        };
        if (skip_dialogs.get()) {
            open_folder();
            return;
        }
        prompts().show_info(root, "Export Complete", report);
        if (prompts().ask_yes_no(root, "Open Folder?", "Open folder containing DXF file?")) {
            open_folder();
        }
    } catch (const std::exception& error) {
        prompts().show_error(root, "Export Error",
                             QString("Error exporting DXF:\n\n") + QString::fromUtf8(error.what()));
    }
}

}  // namespace orvelle
