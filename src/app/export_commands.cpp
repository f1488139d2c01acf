// Export to DXF.
#include <QFileInfo>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

#include "app/camera_app.h"
#include "app/drawing_types.h"
#include "export/drawing_export.h"
#include "photo/photo_pipeline.h"
#include "platform/desktop.h"
#include "platform/prompts.h"
#include "processing/parts.h"
#include "processing/subpixel_contour.h"
#include "settings/scale_origin.h"
#include "settings/settings_record.h"
#include "support/clock.h"
#include "support/length_unit.h"
#include "support/number_format.h"
#include "workspace/run_job.h"

namespace orvelle {

namespace {

const char* const kThicknessText =
    "Enter part thickness in inches:\n\n(Enter 0 if unknown or not needed)\n"
    "Example: 0.125 for 1/8\" sheet";
const char* const kThicknessTextMillimetres =
    "Enter part thickness in millimetres:\n\n(Enter 0 if unknown or not needed)\n"
    "Example: 3.175 for 1/8\" sheet";

// The scale block for the closed-outline report, to two decimals for the scale and four for the
// multipliers. Callers pass the scale with the multiplier already divided out.
QString scale_lines(double sx, double sy, double multiplier, double y_multiplier) {
    return QString("Scale used: X=%1, Y=%2 px/inch\n  (Multiplier: %3, Y Multiplier: %4)")
        .arg(QString::fromStdString(format_fixed(sx, 2)),
             QString::fromStdString(format_fixed(sy, 2)),
             QString::fromStdString(format_fixed(multiplier, 4)),
             QString::fromStdString(format_fixed(y_multiplier, 4)));
}

QString export_report(const QString& file, double sx, double sy, double multiplier,
                      double y_multiplier, const ExportStatistics& stats) {
    return QString(
               "DXF exported successfully!\n\nFile: %1\n\n"
               "Scale used: X=%2, Y=%3 px/inch\n  (Multiplier: %4, Y Multiplier: %5)\n\n"
               "Statistics:\n  • Contours: %6\n  • Line segments: %7\n  • Total points: %8\n\n"
               "Layers:\n  • PART_# - part outline (red)\n  • PART_#_HOLE_# - its holes (green)\n"
               "  • METADATA - export info\n\nOpen in CAD software to verify!")
        .arg(file, QString::fromStdString(format_fixed(sx, 2)),
             QString::fromStdString(format_fixed(sy, 2)),
             QString::fromStdString(format_fixed(multiplier, 4)),
             QString::fromStdString(format_fixed(y_multiplier, 4)), QString::number(stats.contours),
             QString::number(stats.lines), QString::number(stats.points));
}

const char* const kPerPartText = "One drawing per part (closed outlines)";
const char* const kPerPartLinesNote =
    "One drawing per part is written only with closed outlines; this is one drawing of all "
    "parts.";

// What a closed-outline drawing holds, in the report's words.
QString outline_report(DrawingStyle style, const QStringList& files, const QString& scale_lines,
                       const OutlineStatistics& stats) {
    const bool svg = style == DrawingStyle::svg;
    QString text =
        QString(svg ? "SVG" : "DXF") + " exported successfully!\n\n" +
        (files.size() == 1 ? "File: " : "Files: ") + files.join(", ") + "\n\n" + scale_lines +
        "\n\nStatistics:\n" +
        QString("  • Parts: %1\n  • Contours: %2\n").arg(stats.parts).arg(stats.contours);
    if (svg) {
        text += QString("  • Closed paths: %1 (%2 circles; %3 lines and %4 arcs in the others)\n")
                    .arg(stats.contours)
                    .arg(stats.circles)
                    .arg(stats.lines)
                    .arg(stats.arcs);
    } else if (style == DrawingStyle::r12) {
        text += QString("  • LINE: %1\n  • ARC: %2\n  • CIRCLE: %3\n")
                    .arg(stats.lines)
                    .arg(stats.arcs)
                    .arg(stats.circles);
    } else {
        text += QString("  • LWPOLYLINE: %1 (%2 lines, %3 arcs)\n  • CIRCLE: %4\n")
                    .arg(stats.polylines)
                    .arg(stats.lines)
                    .arg(stats.arcs)
                    .arg(stats.circles);
    }
    text += "\nLayers:\n  • PART_# - part outline (red)\n  • PART_#_HOLE_# - its holes (green)\n";
    if (!svg) text += "  • METADATA - export info\n";
    return text +
           (svg ? "\nOpen in laser software to verify!" : "\nOpen in CAD software to verify!");
}

// Heads the report of a drawing written at a scale nobody measured: it is
// written, but nothing in it may be cut to.
QString unmeasured_note(double pixels_per_inch) {
    return QString(
               "The sizes in this drawing are NOT measured: the scale of %1 px/inch was never "
               "calibrated. Set the scale (Calibration > Set Scale) or set up perspective "
               "correction, process the picture again and export again before cutting from "
               "it.\n\n")
        .arg(QString::fromStdString(format_fixed(pixels_per_inch, 2)));
}

// The offset typed into the save chooser, in inches: a length in the
// drawing unit, or with its own ("0.01", "-0.2mm"); empty is none.
std::optional<double> typed_offset(const QString& text, LengthUnit unit) {
    if (text.trimmed().isEmpty()) return 0.0;
    const std::optional<TypedLength> length = parse_length(text.trimmed().toStdString(), unit);
    if (!length || !(std::fabs(length->inches()) <= kLargestOffset)) return std::nullopt;
    return length->inches();
}

// What the offset did, for the report: empty without one.
QString offset_lines(double offset, bool round, LengthUnit unit,
                     const std::vector<std::string>& vanished) {
    if (offset == 0.0) return {};
    QString text = QString("\n\nOffset: %1%2 %3 (%4 corners; outlines outward, holes inward)")
                       .arg(offset > 0 ? "+" : "")
                       .arg(QString::fromStdString(length_text(offset, unit)))
                       .arg(unit_key(unit))
                       .arg(round ? "round" : "sharp");
    for (const std::string& hole : vanished)
        text += QString("\n  • The offset closes %1: left out").arg(QString::fromStdString(hole));
    return text;
}

// The chosen name with the extension of its type when it has none of a known
// type, so that an SVG is never written under a .dxf name or the other way
// round.
QString with_type_extension(const QString& path, const DrawingType& type) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    // The comparison is in lower case but the path is returned as typed, so "plate.DXF" keeps its
    // capitals.
    if ("." + suffix == type.extension) return path;
    // The extra 1 removes the dot: "plate.svg" has 9 characters, 9 - 3 - 1 leaves "plate", and a
    // DXF type makes it "plate.dxf".
    if (suffix == "dxf" || suffix == "svg")
        return path.left(path.size() - suffix.size() - 1) + type.extension;
    // An unknown suffix is taken as part of the name, so "part.v2" becomes "part.v2.dxf".
    return path + type.extension;
}

// The drawing's name before its extension: the photograph's own name, so
// bracket.jpg gives bracket.dxf; the program's captures are named by time.
std::string drawing_stem(const std::optional<std::string>& imported_from,
                         const std::optional<std::string>& current_image, bool opened,
                         const std::string& capture_folder) {
    std::optional<std::string> photo = imported_from;
    if (!photo && opened && current_image) {
        const QFileInfo file(QString::fromStdString(*current_image));
        const bool own_capture =
            file.absolutePath() ==
                QFileInfo(QString::fromStdString(capture_folder)).absoluteFilePath() &&
            file.fileName().startsWith("capture_");
        if (!own_capture) photo = current_image;
    }
    if (photo) {
        const QString stem = QFileInfo(QString::fromStdString(*photo)).completeBaseName();
        if (!stem.isEmpty()) return stem.toStdString();
    }
    return "part_" + capture_timestamp();
}

// The chooser's title for a type: "Save DXF File", "Save SVG File".
QString save_title(int type) {
    const QString extension =
        QString(kDrawingTypes[std::clamp(type, 0, kDrawingTypeCount - 1)].extension)
            .mid(1)
            .toUpper();
    return "Save " + extension + " File";
}

// The chooser's line on what the type and tick will write, for `parts` parts.
QString save_summary(int type, bool per_part, int parts, LengthUnit unit) {
    const DrawingType& picked = kDrawingTypes[std::clamp(type, 0, kDrawingTypeCount - 1)];
    const QString unit_name = unit == LengthUnit::millimetres ? "millimetres" : "inches";
    if (per_part && writes_per_part(picked) && parts > 1) {
        return QString(
                   "One drawing per part: ON - writes %1 files, NAME_part1%2 to NAME_part%1%2, "
                   "each part at the origin, in %3.")
            .arg(parts)
            .arg(picked.extension, unit_name);
    }
    QString text =
        parts == 1
            ? QString("Writes one drawing of the part, in %1.").arg(unit_name)
            : QString("Writes one drawing of all %1 parts, in %2.").arg(parts).arg(unit_name);
    if (parts > 1) {
        text += writes_per_part(picked) ? " One drawing per part: off."
                                        : " One drawing per part is written only with closed "
                                          "outlines.";
    }
    return text;
}

}  // namespace

QString CameraApp::export_start_folder() const {
    // The folder last saved to, while it is still there.
    if (!export_dir.empty() && QFileInfo(QString::fromStdString(export_dir)).isDir())
        return QString::fromStdString(export_dir);
    return QString::fromStdString(dxf_dir);
}

void CameraApp::open_export_folder(const QString& folder) {
    // The drawing is written whatever happens here: a folder the desktop
    // cannot open is a note, not an export error.
    if (desktop().open_path(folder)) return;
    report_action("Exported; the folder could not be opened");
    prompts().show_warning(
        root, "Open Folder",
        "The drawing was written, but the folder could not be opened:\n\n" + folder);
}

void CameraApp::export_dxf() {
    // A panel measured at another scale would not show what is written: the
    // figures are measured again first, or the result goes with the reason.
    if (!result_current()) refigure_result();
    if (!workspace_.contours || workspace_.contours->empty()) {
        prompts().show_warning(root, "No Data", "Process an image first!");
        return;
    }
    // Asked in the drawing's unit, kept in inches.
    const bool metric = units == LengthUnit::millimetres;
    const std::optional<double> typed = prompts().ask_real(
        root, "Part Thickness", metric ? kThicknessTextMillimetres : kThicknessText,
        to_unit(settings().part_thickness, units), 0.0, to_unit(kLargestThickness, units));
    if (!typed) return;
    // A value shown in millimetres and left as it was is the stored one.
    const double typed_inches = metric ? to_inches(*typed, units) : *typed;
    const std::optional<double> thickness =
        metric && std::abs(typed_inches - settings().part_thickness) < 1e-9
            ? settings().part_thickness
            : std::min(typed_inches, kLargestThickness);
    // The contours were moved onto the footprint for the thickness they were
    // processed at; another one measures them again from their silhouette.
    const double measured_at =
        workspace_.figures ? workspace_.figures->dimensions.thickness : settings().part_thickness;
    if (*thickness != measured_at && !remeasure_at_thickness(*thickness)) return;

    const int offered = std::clamp(drawing_type, 0, kDrawingTypeCount - 1);
    const QString proposed =
        QString::fromStdString(drawing_stem(workspace_.imported_from, workspace_.picture,
                                            current_image_opened, output_dir) +
                               kDrawingTypes[offered].extension);
    // The parts the drawing holds, as the writer groups them.
    const int parts = static_cast<int>(group_parts(*workspace_.contours).size());
    const LengthUnit unit = units;
    const SaveSummary summary{save_title, [parts, unit](int type, bool per_part) {
                                  return save_summary(type, per_part, parts, unit);
                              }};
    const std::optional<SaveChoice> choice = prompts().choose_save_file_with_option(
        root, save_title(offered), export_start_folder(), proposed, drawing_type_filters(), offered,
        kPerPartText, drawing_per_part, per_part_types(),
        {drawing_offset, drawing_offset_round, all_drawing_types()}, summary);
    if (!choice || choice->path.isEmpty()) return;
    const std::optional<double> offset = typed_offset(choice->offset, units);
    if (!offset) {
        prompts().show_warning(root, "Offset",
                               "The offset must be a length from -2 to 2 in (50.8 mm), such as "
                               "0.01 or -0.2mm, not \"" +
                                   choice->offset + "\". Nothing was exported.");
        return;
    }

    const int chosen_type =
        drawing_type_for_name(choice->path, std::clamp(choice->type, 0, kDrawingTypeCount - 1));
    if (chosen_type != drawing_type || choice->checked != drawing_per_part) {
        drawing_type = chosen_type;
        drawing_per_part = choice->checked;
        save_app_prefs();
    }
    const DrawingType& type = kDrawingTypes[chosen_type];
    drawing_offset = choice->offset;
    drawing_offset_round = choice->round_corners;
    const QString filename = with_type_extension(choice->path, type);
    const bool per_part = choice->checked && writes_per_part(type);

    try {
        DrawingOptions options = drawing_options(current_settings());
        options.per_part = per_part;
        options.offset = *offset;
        options.offset_corners =
            choice->round_corners ? OffsetCorners::round : OffsetCorners::sharp;
        const WrittenDrawing drawn = write_drawing(*workspace_.processor, *workspace_.contours,
                                                   filename.toStdString(), options, type.style);
        const std::optional<ExportStatistics>& line_stats = drawn.lines;
        const std::optional<OutlineStatistics>& outline_stats = drawn.outlines;
        // The export leaves the processor's scale as it found it.
        const double original_x = *workspace_.processor->pixels_per_inch_x;
        const double original_y = *workspace_.processor->pixels_per_inch_y;

        const QFileInfo file(filename);
        QString report;
        QStringList written;
        if (line_stats) {
            written << file.fileName();
            report =
                export_report(file.fileName(), original_x / settings().scale_multiplier,
                              original_y / settings().scale_multiplier, settings().scale_multiplier,
                              settings().y_multiplier, *line_stats);
            if (choice->checked) report += "\n\n" + QString(kPerPartLinesNote);
            report +=
                offset_lines(*offset, choice->round_corners, units, line_stats->vanished_holes);
        } else {
            for (const std::string& path : outline_stats->files)
                written << QFileInfo(QString::fromStdString(path)).fileName();
            report =
                outline_report(type.style, written,
                               scale_lines(original_x / settings().scale_multiplier,
                                           original_y / settings().scale_multiplier,
                                           settings().scale_multiplier, settings().y_multiplier),
                               *outline_stats);
            report +=
                offset_lines(*offset, choice->round_corners, units, outline_stats->vanished_holes);
        }
        const bool measured = scale_calibrated(scale_source, workspace_.processor->scale_is_set());
        const QString folder = file.absolutePath();
        // Success is a status line, with the whole report a hover away; a
        // box is kept for what needs the user's eye.
        // Many part drawings by their first and last name, so the line and
        // its link fit the status bar.
        const QString names = written.size() > 2 ? QString("%1 drawings, %2 to %3")
                                                       .arg(written.size())
                                                       .arg(written.front(), written.back())
                                                 : written.join(", ");
        report_export("Exported " + names +
                          (measured ? "" : " (sizes NOT measured: the scale is not calibrated)"),
                      folder, report);
        export_dir = folder.toStdString();
        save_app_prefs();
        // A hole the offset closed changes the part: said even without dialogs.
        const std::vector<std::string>& vanished =
            line_stats ? line_stats->vanished_holes : outline_stats->vanished_holes;
        if (!vanished.empty()) {
            QStringList holes;
            for (const std::string& hole : vanished) holes << QString::fromStdString(hole);
            prompts().show_warning(root, "Holes Closed",
                                   "The offset closes " + holes.join("; ") +
                                       ". The drawing was written without them.");
        }
        if (skip_dialogs.get()) {
            open_export_folder(folder);
            return;
        }
        if (!measured) {
            prompts().show_warning(root, "Export Complete", unmeasured_note(original_x) + report);
        }
    } catch (const std::exception& error) {
        prompts().show_error(root, "Export Error",
                             QString("Error exporting DXF:\n\n") + QString::fromUtf8(error.what()));
    }
}

}  // namespace orvelle
