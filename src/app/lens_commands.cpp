// Lens calibration: targets, the calibration run and its status.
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
#include "camera/charuco_board.h"
#include "camera/quality_report.h"
#include "gui/widget_style.h"
#include "patterns/calibration_patterns.h"
#include "patterns/target_files.h"
#include "platform/desktop.h"
#include "platform/prompts.h"
#include "settings/calibration_status.h"
#include "support/diagnostics.h"
#include "support/number_format.h"
#include "support/path_text.h"
#include "support/text_case.h"

namespace orvelle {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

QString absolute_text(const std::filesystem::path& path) {
    return qs(utf8_of(std::filesystem::absolute(path)));
}

std::string checkerboard_message(const std::string& filename, const std::string& path,
                                 const std::string& paper_size) {
    const CheckerboardLayout layout = checkerboard_layout(paper_size);
    return "Checkerboard pattern saved!\n\nFile: " + filename + "\nLocation: " + path +
           "\n\nPattern: " + std::to_string(layout.rows - 1) + "×" +
           std::to_string(layout.cols - 1) +
           " internal corners\nSize: " + std::to_string(layout.cols) + " × " +
           std::to_string(layout.rows) +
           " inches\n\nIMPORTANT:\n• Print at 100% scale (Actual Size)\n• Use " +
           to_upper_ascii(paper_size) +
           " paper\n• NO 'Fit to Page' or scaling\n• Verify: squares are exactly 1 inch\n\n"
           "Use for: Calibration → Camera Calibration";
}

std::string charuco_message(const std::string& filename, const std::string& path,
                            const std::string& paper_size) {
    const CharucoTarget& board = charuco_target_for(paper_size);
    return "ChArUco board saved!\n\nFile: " + filename + "\nLocation: " + path +
           "\n\nBoard: " + std::to_string(board.rows - 1) + "×" + std::to_string(board.cols - 1) +
           " internal corners, a marker in every white square\nSize: " +
           std::to_string(board.cols) + " × " + std::to_string(board.rows) +
           " inches\n\nIMPORTANT:\n• Print at 100% scale (Actual Size)\n• Use " +
           to_upper_ascii(paper_size) +
           " paper\n• NO 'Fit to Page' or scaling\n• Verify: squares are exactly 1 inch\n\n"
           "Use for: Calibration → Camera Calibration. Photos may show the board only in "
           "part: move it into every corner of the picture, even partly out of it.";
}

std::string perspective_message(const std::string& filename, const std::string& path) {
    return "Perspective pattern saved!\n\nFile: " + filename + "\nLocation: " + path +
           "\n\nPrint Settings:\n• Paper: 11\" × 17\" (Tabloid/Ledger)\n• Orientation: LANDSCAPE\n"
           "• Scale: 100% / Actual Size\n• NO 'Fit to Page'\n\nAfter printing:\n• Verify "
           "dimensions: 16\" × 10\"\n"
           "• Use: Calibration → Setup Perspective Correction";
}

// The scale an export converts with, for distances in the lens quality
// report; absent while no usable scale or multiplier is set.
std::optional<double> report_scale(const ImageProcessor& processor, double multiplier) {
    if (!processor.scale_is_set() || !(multiplier > 0.0)) return std::nullopt;
    return *processor.pixels_per_inch / multiplier;
}

}  // namespace

void CameraApp::print_pattern_letter() { generate_calibration_pattern("letter", "checkerboard"); }

void CameraApp::print_pattern_tabloid() { generate_calibration_pattern("tabloid", "checkerboard"); }

void CameraApp::generate_perspective_pattern() {
    generate_calibration_pattern("tabloid", "perspective");
}

void CameraApp::print_charuco_letter() { generate_calibration_pattern("letter", "charuco"); }

void CameraApp::print_charuco_tabloid() { generate_calibration_pattern("tabloid", "charuco"); }

void CameraApp::generate_calibration_pattern(const std::string& paper_size,
                                             const std::string& pattern_type) {
    try {
        const TargetKind kind = pattern_type == "perspective" ? TargetKind::perspective
                                : pattern_type == "charuco"   ? TargetKind::charuco
                                                              : TargetKind::checkerboard;
        const std::string filename = target_file_name(kind, paper_size);
        const std::filesystem::path file =
            std::filesystem::absolute(path_from_utf8(calib_dir) / filename);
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

void CameraApp::start_calibration() {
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
    calibration_images.clear();
    if (mode_label) set_label(mode_label, "CALIBRATION MODE", "red");
    if (capture_btn) capture_btn->setText("📷 Capture Calibration Image");
    if (save_path_label) save_path_label->setText(absolute_text(path_from_utf8(calib_dir)));
    if (counter_label) counter_label->setText("Calibration images: 0/10 minimum");
}

void CameraApp::run_calibration() {
    if (calibration_images.size() < 3) {
        prompts().show_warning(root, "Not Enough Images",
                               QString("Need at least 3 calibration images.\nYou have %1.")
                                   .arg(static_cast<qulonglong>(calibration_images.size())));
        return;
    }
    CalibrationResult result;
    try {
        const CalibrationProgress progress(root);
        result =
            calibration->calibrate(calibration_images, report_scale(*processor, scale_multiplier));
    } catch (const std::exception& error) {
        // The engine reports its own failures; this is for the unforeseen,
        // so the user still learns the run did not succeed.
        result = {false, 0.0, std::string("Calibration failed:\n\n") + error.what()};
    }
    if (!result.success) {
        prompts().show_error(root, "Calibration Failed", qs(result.message));
        return;
    }
    calibration_mode = false;
    if (mode_label) set_label(mode_label, "Scan Mode", "blue");
    if (capture_btn) capture_btn->setText("📷 Capture Image");
    if (save_path_label) save_path_label->setText(absolute_text(path_from_utf8(output_dir)));
    update_counter();
    show_lens_status();
    prompts().show_info(root, "Success!", qs(result.message));
}

void CameraApp::show_lens_status() {
    if (!calib_status_label) return;
    if (!calibration->is_calibrated()) {
        set_label(calib_status_label, "Camera Cal: ✗ Not Calibrated", "red");
        return;
    }
    // A calibration with warnings is not shown as plainly good.
    const std::vector<std::string> warnings =
        calibration->quality ? warning_names(*calibration->quality) : std::vector<std::string>{};
    if (warnings.empty()) {
        set_label(calib_status_label, "Camera Cal: ✓ Calibrated", "green");
        return;
    }
    std::string named;
    for (const std::string& warning : warnings) named += (named.empty() ? "" : ", ") + warning;
    set_label(calib_status_label, qs("Camera Cal: ⚠ Calibrated (" + named + ")"), "darkorange");
}

void CameraApp::show_calibration_status() {
    std::vector<std::string> quality_lines;
    if (calibration->is_calibrated() && calibration->quality) {
        quality_lines =
            quality_report_lines(*calibration->quality, report_scale(*processor, scale_multiplier));
    }
    prompts().show_info(root, "Calibration Status",
                        qs(calibration_status_text(calibration->is_calibrated(), current_settings(),
                                                   perspective_matrix.has_value(), quality_lines)));
}

cv::Mat CameraApp::find_board_for_live_view(const cv::Mat& adjusted) {
    try {
        BoardSighting sighting{adjusted.size(), calibration->detect_pattern_size(adjusted)};
        if (!sighting.detection.found) return adjusted;
        cv::Mat shown = adjusted.clone();
        draw_board_sighting(shown, cv::Point(0, 0), sighting);
        return shown;
    } catch (const cv::Exception& error) {
        print_line(std::string("Board search failed: ") + error.what());
        return adjusted;
    }
}

}  // namespace orvelle
