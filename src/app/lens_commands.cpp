// Lens calibration: targets, the calibration runs and their status.
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/calibration_progress.h"
#include "app/camera_app.h"
#include "calibration/lens_doubt.h"
#include "calibration/lens_run.h"
#include "calibration/quality_report.h"
#include "gui/lens_progress_window.h"
#include "gui/widget_style.h"
#include "patterns/calibration_patterns.h"
#include "patterns/charuco_board.h"
#include "patterns/target_files.h"
#include "platform/desktop.h"
#include "platform/prompts.h"
#include "processing/camera_position.h"
#include "settings/calibration_status.h"
#include "settings/scale_origin.h"
#include "support/diagnostics.h"
#include "support/number_format.h"
#include "support/path_text.h"
#include "support/text_case.h"

namespace orvelle {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// A relative folder is resolved against the process's current directory, so the labels and dialogs
// show a full location.
QString absolute_text(const std::filesystem::path& path) {
    return qs(utf8_of(std::filesystem::absolute(path)));
}

// The layout counts squares, and with squares of 1 inch the same two numbers serve as the printed
// size in inches.
std::string checkerboard_message(const std::string& filename, const std::string& path,
                                 const std::string& paper_size) {
    const CheckerboardLayout layout = checkerboard_layout(paper_size);
    return "Checkerboard pattern saved!\n\nFile: " + filename + "\nLocation: " + path +
           "\n\nPattern: " + inner_corners_text(layout) +
           " internal corners\nSize: " + std::to_string(layout.cols) + " × " +
           std::to_string(layout.rows) +
           " inches\n\nIMPORTANT:\n• Print at 100% scale (Actual Size)\n• Use " +
           to_upper_ascii(paper_size) +
           " paper\n• NO 'Fit to Page' or scaling\n• Verify: squares are exactly 1 inch\n\n"
           "Use for: Calibration → Start Camera Calibration, then Run Camera Calibration";
}

// Inner corners are one fewer than the squares each way, while the size in inches equals the
// squares: 10 by 7 squares read as 9×6 corners and 10 × 7 inches.
std::string charuco_message(const std::string& filename, const std::string& path,
                            const std::string& paper_size) {
    const CharucoTarget& board = charuco_target_for(paper_size);
    return "ChArUco board saved!\n\nFile: " + filename + "\nLocation: " + path +
           "\n\nBoard: " + std::to_string(board.cols - 1) + "×" + std::to_string(board.rows - 1) +
           " internal corners, a marker in every white square\nSize: " +
           std::to_string(board.cols) + " × " + std::to_string(board.rows) +
           " inches\n\nIMPORTANT:\n• Print at 100% scale (Actual Size)\n• Use " +
           to_upper_ascii(paper_size) +
           " paper\n• NO 'Fit to Page' or scaling\n• Verify: squares are exactly 1 inch\n\n"
           "Use for: Calibration → Start Camera Calibration, then Run Camera Calibration (or "
           "Calibrate Lens from Photos...). Photos may show the board only in "
           "part: move it into every corner of the picture, even partly out of it.";
}

// Takes no paper size, because its text is fixed to tabloid, the size generate_perspective_pattern
// passes. Another size for this pattern would need the text changed too.
std::string perspective_message(const std::string& filename, const std::string& path) {
    return "Perspective pattern saved!\n\nFile: " + filename + "\nLocation: " + path +
           "\n\nPrint Settings:\n• Paper: 11\" × 17\" (Tabloid/Ledger)\n• Orientation: LANDSCAPE\n"
           "• Scale: 100% / Actual Size\n• NO 'Fit to Page'\n\nAfter printing:\n• Verify "
           "dimensions: 16\" × 10\"\n"
           "• Use: Calibration → Setup Perspective Correction";
}

// The scale an export converts with, for distances in the lens quality
// report; absent while no usable scale or multiplier is set, and while the
// scale is the built-in one (its inches would read as measured).
std::optional<double> report_scale(const ImageProcessor& processor, double multiplier,
                                   ScaleSource source) {
    if (!scale_calibrated(source, processor.scale_is_set())) return std::nullopt;
    return lens_report_scale(processor.pixels_per_inch, multiplier);
}

// Shared by run_calibration and calibrate_lens_from_photos, which both call it for fewer than 3
// pictures. It only tells the user; stopping is left to the caller.
void warn_too_few(CameraApp& app, std::size_t count) {
    if (count == 0) {
        // Most users start without the camera: say where photographs go in.
        app.prompts().show_warning(
            app.root, "Not Enough Images",
            "There are no calibration images yet.\n\nChoose at least 3 photographs of the "
            "printed pattern with Calibration > Calibrate Lens from Photos..., or capture them "
            "with the camera in calibration mode (Calibration > Start Camera Calibration).");
        return;
    }
    app.prompts().show_warning(
        app.root, "Not Enough Images",
        QString("Need at least 3 calibration images; there are %1.\n\nAdd photographs of the "
                "printed pattern with Calibration > Calibrate Lens from Photos..., or capture "
                "more with the camera in calibration mode.")
            .arg(qulonglong{count}));
}

}  // namespace

void CameraApp::print_pattern_letter() { generate_calibration_pattern("letter", "checkerboard"); }

void CameraApp::print_pattern_tabloid() { generate_calibration_pattern("tabloid", "checkerboard"); }

void CameraApp::generate_perspective_pattern() {
    generate_calibration_pattern("tabloid", "perspective");
}

void CameraApp::print_charuco_letter() { generate_calibration_pattern("letter", "charuco"); }

void CameraApp::print_charuco_tabloid() { generate_calibration_pattern("tabloid", "charuco"); }

// The print commands above all end here, differing only in the two strings. Naming, writing and
// the dialogs sit in one try block, so a failure at any step ends in a single error box.
void CameraApp::generate_calibration_pattern(const std::string& paper_size,
                                             const std::string& pattern_type) {
    try {
        // A type other than the two tested falls through to the checkerboard, so a misspelt one
        // produces a checkerboard and no error.
        const TargetKind kind = pattern_type == "perspective" ? TargetKind::perspective
                                : pattern_type == "charuco"   ? TargetKind::charuco
                                                              : TargetKind::checkerboard;
        const std::string filename = target_file_name(kind, paper_size);
        // Made absolute because the message shows it as the location and its parent is the folder
        // offered for opening.
        const std::filesystem::path file =
            std::filesystem::absolute(path_from_utf8(calib_dir) / filename);
        // Written before the message is put together, so an exception here goes to the error box
        // and the user is never told that a pattern was saved.
        write_target(kind, paper_size, file);
        const std::string message = kind == TargetKind::perspective
                                        ? perspective_message(filename, utf8_of(file))
                                    : kind == TargetKind::charuco
                                        ? charuco_message(filename, utf8_of(file), paper_size)
                                        : checkerboard_message(filename, utf8_of(file), paper_size);
        prompts().show_info(root, "Pattern Generated", qs(message));
        if (prompts().ask_yes_no(root, "Open Folder?", "Open folder containing pattern?")) {
            open_on_desktop(qs(utf8_of(file.parent_path())), "Error");
        }
    } catch (const std::exception& error) {
        prompts().show_error(root, "Error",
                             qs(std::string("Could not generate pattern:\n\n") + error.what()));
    }
}

// Only switches the program into calibration mode and resets the labels; the fit itself waits for
// run_calibration.
void CameraApp::start_calibration() {
    if (!camera_active || !camera) {
        prompts().show_info(root, "No Camera",
                            "Calibration mode captures from the camera, and no camera is "
                            "connected.\n\nTo calibrate the lens from photographs of the "
                            "printed pattern, use Calibration > Calibrate Lens from Photos...");
        return;
    }
    if (!prompts().ask_yes_no(
            root, "Start Calibration",
            "Calibration Mode:\n\n1. Generate and print checkerboard pattern (8.5×11 or 11×17)\n"
            "2. Place printed pattern on light board\n3. Capture 10-15 images with pattern at "
            "different "
            "positions/angles\n4. Green border = pattern detected\n5. After capturing, use "
            "'Calibration > Run "
            "Camera Calibration'\n\nNote: Pattern size is auto-detected from your images.\n\n"
            "Start calibration mode now?")) {
        return;
    }
    calibration_mode = true;
    // Reached only after the user agrees, so declining keeps the captures listed so far. Just the
    // list is emptied: picture files stay on disk, and while it is empty run_calibration takes its
    // photographs from the folder.
    calibration_images.clear();
    if (ui_.mode_label) set_label(ui_.mode_label, "CALIBRATION MODE", "red");
    if (ui_.capture_btn) ui_.capture_btn->setText("📷 Capture Calibration Image");
    if (ui_.save_path_label) ui_.save_path_label->setText(absolute_text(path_from_utf8(calib_dir)));
    // The 10 here is what the user is asked to aim for; run_calibration itself starts from 3.
    if (ui_.counter_label) ui_.counter_label->setText("Calibration images: 0/10 minimum");
}

// Calibrates the engine in workspace_.lens directly and waits for it, unlike
// calibrate_lens_from_photos, which works on a separate engine and finishes in a callback.
void CameraApp::run_calibration() {
    // Photographs copied into the folder by hand serve while none were
    // captured in this run of the program.
    const std::vector<std::string> images = calibration_images.empty()
                                                ? calibration_photos_in(path_from_utf8(calib_dir))
                                                : calibration_images;
    if (images.size() < 3) {
        warn_too_few(*this, images.size());
        return;
    }
    // The captures go to the engine as they are: one that cannot be read is
    // named in its report.
    LensRun run;
    try {
        // Declared inside the try block so that it is destroyed before any of the message boxes
        // below opens, also when calibrate throws.
        const CalibrationProgress progress(root);
        run.result = workspace_.lens->calibrate(
            images, report_scale(*workspace_.processor, settings().scale_multiplier, scale_source));
    } catch (const std::exception& error) {
        // The engine reports its own failures; this is for the unforeseen,
        // so the user still learns the run did not succeed.
        run.result = {false, 0.0, std::string("Calibration failed:\n\n") + error.what()};
    }
    if (!run.result.success) {
        prompts().show_error(root, "Calibration Failed", qs(lens_report_text(run)));
        return;
    }
    lens_calibration_succeeded(lens_report_text(run));
}

// The common ending of both calibration routes. The new model must already be in workspace_.lens,
// because show_lens_status reads it from there. Leaving calibration mode changes nothing for a run
// from photographs started in scan mode. The message box comes last, so the window behind it
// already shows the new state.
void CameraApp::lens_calibration_succeeded(const std::string& report) {
    calibration_mode = false;
    if (ui_.mode_label) set_label(ui_.mode_label, "Scan Mode", "blue");
    if (ui_.capture_btn) ui_.capture_btn->setText("📷 Capture Image");
    if (ui_.save_path_label)
        ui_.save_path_label->setText(absolute_text(path_from_utf8(output_dir)));
    update_counter();
    show_lens_status();
    update_status_bar();
    prompts().show_info(root, "Success!", qs(report));
}

// Starts the run and returns; the outcome arrives later in lens_photo_run_done. Only one run
// exists at a time, and choosing the command during a run just raises its progress window, if
// there still is one.
void CameraApp::calibrate_lens_from_photos() {
    if (lens_photo_run && lens_photo_run->running()) {
        if (lens_progress) lens_progress->raise();
        return;
    }
    const QStringList chosen = prompts().choose_open_files(
        root, "Choose Lens Calibration Photos",
        photo_start_folder(absolute_text(path_from_utf8(calib_dir)).toStdString()),
        {"Image files (*.png *.jpg *.jpeg *.bmp *.tif *.tiff)", "All files (*)"});
    if (chosen.isEmpty()) return;
    // Remembered and saved before the count is checked, so a choice of too few photographs still
    // records its folder.
    photo_dir = QFileInfo(chosen.front()).absolutePath().toStdString();
    save_app_prefs();
    if (chosen.size() < 3) {
        warn_too_few(*this, static_cast<std::size_t>(chosen.size()));
        return;
    }
    std::vector<std::string> photos;
    for (const QString& photo : chosen) photos.push_back(photo.toUtf8().toStdString());

    // The window is made before the run, so its cancel action looks the run up when it is used
    // instead of holding a pointer to it. The test covers the time when no run exists.
    auto* window = new LensProgressWindow(root, [this] {
        if (lens_photo_run) lens_photo_run->cancel();
    });
    // Set before the run is created, since the step callback below reports through this member.
    lens_progress = window;
    // The run calibrates an engine of its own, as the command line does, so
    // the live view and captures keep using the one in force meanwhile.
    lens_photo_run.reset();
    lens_photo_run = std::make_unique<LensPhotoRun>(
        std::make_unique<CameraCalibration>(path_from_utf8(config_dir)), std::move(photos),
        report_scale(*workspace_.processor, settings().scale_multiplier, scale_source),
        [this](const LensPhotoRun::Step& step) {
            // The run can outlast its window, so a step that finds none is dropped.
            if (!lens_progress) return;
            if (step.fitting) {
                lens_progress->show_fitting();
            } else {
                lens_progress->show_photo(step.index, step.count, qs(step.name));
            }
        },
        [this](const LensRun& run) { lens_photo_run_done(run); });
    window->show();
}

// Sorts the run into cancelled, failed or succeeded, and only the last touches workspace_.lens.
// The progress window is finished first, so it is not still reporting work when a message box
// opens.
void CameraApp::lens_photo_run_done(const LensRun& run) {
    if (lens_progress) lens_progress->finish();
    // Tested before success, so a run the user stopped gets a plain note and not the failure box.
    if (run.result.cancelled) {
        prompts().show_info(root, "Calibration Cancelled",
                            "The lens calibration was stopped before it finished.\n\nThe "
                            "calibration in force is unchanged.");
        return;
    }
    if (!run.result.success) {
        prompts().show_error(root, "Calibration Failed", qs(lens_report_text(run)));
        return;
    }
    // The model is taken over before the shared ending, which shows the status of workspace_.lens;
    // the other way round, the label would describe the previous calibration.
    take_lens_model(*workspace_.lens, lens_photo_run->engine());
    lens_calibration_succeeded(lens_report_text(run));
}

// Red without a calibration, green with one that raises no doubts, and dark orange with the doubts
// named.
void CameraApp::show_lens_status() {
    if (!ui_.calib_status_label) return;
    if (!workspace_.lens->is_calibrated()) {
        set_label(ui_.calib_status_label, "Camera Cal: ✗ Not Calibrated", "red");
        return;
    }
    // A calibration with warnings is not shown as plainly good.
    const std::vector<std::string> warnings = lens_doubts(*workspace_.lens).names;
    if (warnings.empty()) {
        set_label(ui_.calib_status_label, "Camera Cal: ✓ Calibrated", "green");
        return;
    }
    std::string named;
    // The separator goes in front of each name but the first, so "a" and "b" read as "a, b" with
    // no comma left over.
    for (const std::string& warning : warnings) named += (named.empty() ? "" : ", ") + warning;
    set_label(ui_.calib_status_label, qs("Camera Cal: ⚠ Calibrated (" + named + ")"), "darkorange");
}

void CameraApp::show_calibration_status() {
    // Stays empty when the lens is not calibrated or carries no quality figures, and the status
    // text is then made without them.
    std::vector<std::string> quality_lines;
    if (workspace_.lens->is_calibrated() && workspace_.lens->quality) {
        quality_lines = quality_report_lines(
            *workspace_.lens->quality,
            report_scale(*workspace_.processor, settings().scale_multiplier, scale_source));
    }
    prompts().show_info(root, "Calibration Status",
                        qs(calibration_status_text(
                            workspace_.lens->is_calibrated(), current_settings(), scale_source,
                            settings().perspective_matrix.has_value(), quality_lines,
                            camera_position_text(camera_placement(), units))));
}

// Without a board, or when OpenCV throws, the result is the given picture itself, sharing its
// pixels, so a caller that draws on it also changes its own frame. Only cv::Exception is caught;
// other exceptions pass through to the caller.
cv::Mat CameraApp::find_board_for_live_view(const cv::Mat& adjusted) {
    try {
        BoardSighting sighting{adjusted.size(), workspace_.lens->detect_pattern_size(adjusted)};
        if (!sighting.detection.found) return adjusted;
        // cv::Mat copies share their pixels, so without the clone the board marks would be drawn
        // into the caller's frame.
        cv::Mat shown = adjusted.clone();
        // The offset is zero because the board was searched for in this same full picture, so its
        // coordinates apply unshifted.
        draw_board_sighting(shown, cv::Point(0, 0), sighting);
        return shown;
    } catch (const cv::Exception& error) {
        print_line(std::string("Board search failed: ") + error.what());
        return adjusted;
    }
}

}  // namespace orvelle
