// The processing run and its result view.
#include <QAction>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

#include "app/background_write.h"
#include "app/busy_cursor.h"
#include "app/camera_app.h"
#include "app/error_text.h"
#include "app/measured_run.h"
#include "calibration/lens_doubt.h"
#include "corrections/picture_history.h"
#include "gui/picker_profiles.h"
#include "photo/photo_pipeline.h"
#include "platform/prompts.h"
#include "processing/drawing_checks.h"
#include "processing/picture_space.h"
#include "processing/result_picture.h"
#include "support/clock.h"
#include "support/number_format.h"
#include "support/path_text.h"
#include "support/picture_file.h"
#include "support/png_file.h"
#include "workspace/run_job.h"

namespace orvelle {

namespace fs = std::filesystem;

namespace {

// Read in colour, so grey files work too. An unreadable file is named here
// rather than left to surface as an empty-image error further on.
cv::Mat read_colour_image(const std::string& path) {
    cv::Mat image = read_picture(path_from_utf8(path));
    if (image.empty()) throw std::runtime_error("Could not read image file " + path);
    return image;
}

}  // namespace

void CameraApp::process_image() {
    if (!workspace_.picture || !QFileInfo::exists(QString::fromStdString(*workspace_.picture))) {
        prompts().show_warning(root, "No Image", kNoPictureText);
        return;
    }
    if (refuse_broken_chain()) return;
    const bool scale_set = workspace_.processor->scale_is_set();
    if (!scale_set &&
        !prompts().ask_yes_no(root, "Scale Not Set",
                              "Scale (pixels to inches) is not set.\n\n"
                              "Processing will work but measurements won't be accurate.\n\n"
                              "Continue anyway?")) {
        return;
    }

    // The read is guarded too: oversized pictures are refused with an error.
    const std::string previous_mode = view_mode.get();
    try {
        std::optional<BusyCursor> busy(std::in_place);
        // The heavy steps run on a worker so that the window keeps painting
        // on 4608 x 3456 photos.
        cv::Mat image;
        run_while_painting([&] { image = read_colour_image(*workspace_.picture); });
        // An opened picture that can only be a photo as the camera took it
        // has been through no correction.
        PictureHistory history = workspace_.picture_history;
        if (!history.known && raw_camera_frame(*workspace_.lens, image.size()))
            history.known = true;
        const std::optional<std::string> mismatch = scale_problem(
            scale_basis, history, image.size(), workspace_.processor->pixels_per_inch);
        if (mismatch) {
            // Sizes from a scale that does not hold for the picture would be
            // wrong without a sign of it: nothing is measured.
            busy.reset();
            const QString photo = QString::fromStdString(*workspace_.picture);
            if (prompts().ask_yes_no(
                    root, "Scale Does Not Fit",
                    QString::fromStdString(*mismatch) +
                        "\n\nMeasured with it, this picture's sizes would be wrong.\n\n"
                        "Import the picture as a photograph from the camera instead (through "
                        "the capture corrections, saved as a capture) and process that?")) {
                if (import_photo_file(photo)) process_image();
            } else {
                report_action("Not processed: the scale does not fit this picture");
            }
            return;
        }
        // A part of real thickness is measured only where the camera's place
        // is known; its silhouette would be too large otherwise.
        const auto height = part_height(settings().part_thickness);
        if (const std::string* problem = std::get_if<std::string>(&height)) {
            busy.reset();
            report_action("Not processed: the part thickness cannot be corrected for");
            prompts().show_error(root, "Part Thickness", QString::fromStdString(*problem));
            return;
        }
        const std::optional<PartHeight>& raised = std::get<std::optional<PartHeight>>(height);
        std::optional<TracedPicture> traced;
        std::optional<MeasuredRun> measured;
        std::optional<std::string> nothing_found;
        std::optional<PictureDrawing> drawing;
        cv::Mat drawn;
        cv::Mat picture;
        run_while_painting([&] {
            traced = trace_picture(*workspace_.processor, image, settings().scale_multiplier,
                                   settings().y_multiplier, raised ? &*raised : nullptr,
                                   settings().outline_tolerance);
            Extraction& found = traced->found;
            if (found.contours.empty()) {
                nothing_found = "No part detected in image!";
                return;
            }
            measured = measure_run(*traced, settings().scale_multiplier, settings().y_multiplier,
                                   scale_source);
            if (measured && history.lens)
                measured->lens_note = lens_doubt_note(lens_doubts(*workspace_.lens));
            if (measured) {
                if (const auto problem = frame_only_problem(measured->dimensions, found.edges,
                                                            image.size(), found.greys.separation)) {
                    nothing_found = *problem;
                    return;
                }
                mark_border_parts(measured->dimensions, found.edges, image.size());
            }
            drawing = fit_run_drawing(found.edges);
            // Drawn on the photo before the result picture draws into it.
            if (drawing) drawn = render_drawing(image, *drawing, units);
            // The photo is not needed after this, so the contours go straight into it.
            picture = compose_result_picture_in_place(
                image, found.closed, found.edges,
                measured ? contour_labels(measured->dimensions, found.edges)
                         : std::vector<ContourLabel>{});
        });
        if (nothing_found) {
            busy.reset();
            report_action("No part detected");
            prompts().show_warning(root, "No Contours", QString::fromStdString(*nothing_found));
            return;
        }
        Extraction& found = traced->found;
        workspace_.binary = found.closed;
        workspace_.silhouette = found;
        workspace_.silhouette->edges = std::move(traced->silhouette);
        workspace_.contours = std::move(found.edges);
        workspace_.figures = measured;
        workspace_.measured(measure_now(settings().part_thickness));
        show_run_drawing(std::move(drawing));
        if (run_drawing) {
            drawing_picture = drawn;
            drawing_unit = units;
        }

        const fs::path path =
            path_from_utf8(processed_dir) / ("processed_" + capture_timestamp() + ".png");
        // Shown from memory before the slow write; the file is complete before
        // anything can read it, and a picture that cannot be written is
        // reported, not shown as done.
        view_mode.set(kProcessedImage);
        shown_picture.clear();
        result_in_writing = picture;
        draw_static_picture(picture);
        try {
            write_png_while_painting(path, picture);
        } catch (...) {
            result_in_writing.release();
            view_mode.set(previous_mode);
            if (previous_mode == kLiveCamera) {
                show_live_placeholder();
            } else {
                _refresh_static_view();
            }
            throw;
        }
        result_in_writing.release();
        processed_image = utf8_of(path);
        if (const std::optional<FileStamp> stamp = stamp_of(*processed_image)) {
            shown_picture.keep(*processed_image, *stamp, std::move(picture));
        }
        busy.reset();

        ui_.view_processed_btn->setEnabled(true);
        ui_.export_action->setEnabled(true);
        ui_.export_btn->setEnabled(true);
        show_dimensions(measured);

        // Success is a status line; the largest part's area is the panel's
        // own figure, the net one (outline less its holes).
        QString done = QString("Processed: %1 part(s), %2 hole(s)")
                           .arg(workspace_.processor->last_outer_count)
                           .arg(workspace_.processor->last_hole_count);
        if (!scale_set) {
            done = QString("Processed: %1 contours; no scale is set, so nothing is measured")
                       .arg(workspace_.contours->size());
        } else if (measured && !measured->dimensions.parts.empty()) {
            const auto& parts = measured->dimensions.parts;
            const auto largest = std::max_element(
                parts.begin(), parts.end(),
                [](const auto& a, const auto& b) { return a.net_area < b.net_area; });
            done += QString("; largest: Part %1, net area %2")
                        .arg(largest - parts.begin() + 1)
                        .arg(QString::fromStdString(area_text(largest->net_area, units)));
            if (!measured->calibrated) done += " (scale not calibrated)";
        }
        if (measured && !measured->lens_note.empty())
            done += QString::fromStdString(" (⚠ " + measured->lens_note + ")");
        report_action(done);
    } catch (const std::exception& error) {
        report_action("Processing failed");
        prompts().show_error(root, "Processing Error",
                             "Error during processing:\n\n" + error_text(error));
    }
}

void CameraApp::show_dimensions(const std::optional<MeasuredRun>& run) {
    last_measured = run;
    if (ui_.dimensions_text == nullptr) return;
    ui_.dimensions_text->setPlainText(run ? dimensions_panel_text(*run, units)
                                          : QString("The part could not be measured."));
    ui_.copy_dimensions_btn->setEnabled(run.has_value());
}

void CameraApp::copy_dimensions() {
    // Figures of another scale than the export's would be copied as true.
    if (!result_current()) {
        refigure_result();
        if (!workspace_.figures) return;
    }
    if (ui_.dimensions_text == nullptr || ui_.dimensions_text->toPlainText().isEmpty()) return;
    QGuiApplication::clipboard()->setText(ui_.dimensions_text->toPlainText());
    report_action("Dimensions copied to the clipboard");
}

void CameraApp::clear_processing_result() {
    workspace_.clear_result();
    last_measured.reset();
    run_drawing.reset();
    drawing_picture.release();
    measure.clear();
    measure_readout.clear();
    if (ui_.measure_label != nullptr) ui_.measure_label->setText(kMeasureHint);
    if (ui_.dimensions_text != nullptr) ui_.dimensions_text->clear();
    if (ui_.copy_dimensions_btn != nullptr) ui_.copy_dimensions_btn->setEnabled(false);
    if (ui_.export_action != nullptr) ui_.export_action->setEnabled(false);
    if (ui_.export_btn != nullptr) ui_.export_btn->setEnabled(false);
}

}  // namespace orvelle
