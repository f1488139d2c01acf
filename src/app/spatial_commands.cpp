// Spatial grid calibration commands.
#include <QMainWindow>
#include <QTimer>
#include <filesystem>
#include <system_error>

#include "app/camera_app.h"
#include "gui/spatial_wizard_window.h"
#include "patterns/grid_pattern.h"
#include "platform/prompts.h"
#include "support/path_text.h"

namespace orvelle {

// Produces the printable grid sheet, gets a photo of it to the wizard, and drops the stored grid
// calibration on request. The photo comes from a fresh capture when a camera is active, otherwise
// from the current picture or a file the user picks; each route ends in run_wizard with the same
// grid object and the processor's pixels per inch. The capture route raises
// skip_spatial_correction, a member shared with the rest of the app, and has to lower it again on
// each way out.
void CameraApp::generate_grid_pattern() {
    // Made absolute so that the message shows a full location and parent_path() names a real
    // folder even for a relative calib_dir: "calib" under /work gives /work/calib.
    const std::filesystem::path file =
        std::filesystem::absolute(path_from_utf8(calib_dir) / "grid_pattern_11x17.pdf");
    try {
        // The whole sheet, with lines every inch as the wizard expects them.
        write_grid_pattern_pdf(file, 11.0, 17.0, 1.0);
    } catch (const std::exception& error) {
        prompts().show_error(
            root, "Error",
            QString::fromStdString(std::string("Could not generate pattern:\n\n") + error.what()));
        // Leaving here keeps the success message and the folder offer from following a failed
        // write.
        return;
    }
    prompts().show_info(
        root, "Pattern Generated",
        QString::fromStdString(
            "Grid pattern saved:\n" + utf8_of(file) +
            "\n\nPrint it on 11×17 paper at 100% (Actual Size, no fit to page): its lines are 1 "
            "inch apart.\n\nLay it flat on the scanning bed, photograph it with the camera's "
            "corrections, and run Calibration > Spatial Grid Calibration (Beta) on that photo."));
    if (prompts().ask_yes_no(root, "Open Folder?", "Open folder containing pattern?")) {
        open_on_desktop(QString::fromStdString(utf8_of(file.parent_path())), "Error");
    }
}

// The perspective state is read once, before any capture, and handed on by value, so the delayed
// wizard call gets the state from the start of the command. It counts as on only when both matrix
// and size are set.
void CameraApp::spatial_calibration_wizard() {
    // A grid photographed through the warp measures the picture after it.
    const bool after_perspective = settings().perspective_matrix && settings().perspective_size;
    if (!camera_active || !camera) {
        spatial_wizard_on_current_picture(after_perspective);
        return;
    }
    // The grid must be photographed without the correction it is about to
    // replace.
    skip_spatial_correction = true;
    const bool ready = prompts().ask_yes_no(
        root, "Capture Calibration Grid (Beta)",
        "BETA FEATURE - this has not been fully tested. Try it at your own risk; you don't need it "
        "for normal "
        "scanning.\n\nSpatial Grid Calibration:\n\n1. Place your printed grid on the scanning "
        "bed\n2. Click 'Yes' "
        "to capture a new image\n3. Wizard will analyze the grid\n\nNote: Any existing spatial "
        "calibration will be "
        "temporarily\ndisabled for this capture to avoid conflicts.\n\nReady to capture grid?");
    if (!ready) {
        skip_spatial_correction = false;
        return;
    }
    // A copy, since capture_image() reports no result here: success is judged by the picture path
    // having changed. Two empty values also compare equal, so a failed first capture is caught
    // too.
    const std::optional<std::string> before = workspace_.picture;
    capture_image();
    if (workspace_.picture == before) {
        // The capture failed and said why; an older picture is no grid photo.
        skip_spatial_correction = false;
        return;
    }
    // The wizard starts from the event loop about 100 ms after this method has returned, so the
    // skip flag is still up in between. With root as context, the call is dropped if the window is
    // destroyed first.
    QTimer::singleShot(100, root, [this, after_perspective] {
        skip_spatial_correction = false;
        run_wizard(*workspace_.grid, prompts(), root, workspace_.picture,
                   workspace_.processor->pixels_per_inch, after_perspective);
    });
}

void CameraApp::spatial_wizard_on_current_picture(bool after_perspective) {
    // With an error code, a path that cannot be examined counts as no picture instead of throwing.
    std::error_code error;
    const bool have_picture = workspace_.picture && std::filesystem::is_regular_file(
                                                        path_from_utf8(*workspace_.picture), error);
    // Answering No ends the command; the file chooser below is reached only when there is no
    // usable picture.
    if (have_picture &&
        !prompts().ask_yes_no(
            root, "Spatial Grid Calibration (Beta)",
            "BETA FEATURE - this has not been fully tested. Try it at your own risk; you don't "
            "need it for normal scanning.\n\nNo camera is active, so the grid is taken from the "
            "current picture:\n" +
                QString::fromStdString(utf8_of(path_from_utf8(*workspace_.picture).filename())) +
                "\n\nIt must show your printed grid on the scanning bed as a capture shows it: "
                "through the lens and perspective corrections, without a spatial "
                "correction.\n\nUse this picture?")) {
        return;
    }
    if (have_picture) {
        run_wizard(*workspace_.grid, prompts(), root, workspace_.picture,
                   workspace_.processor->pixels_per_inch, after_perspective);
        return;
    }
    // Nothing to capture with and no picture: the grid photo comes from a
    // file, and the chooser's title says which photo that is.
    const QString chosen = prompts().choose_open_file(
        root, "Photo of the Printed Grid", photo_start_folder(base_dir), picture_file_filters());
    // A cancelled chooser returns an empty string.
    if (chosen.isEmpty()) return;
    run_wizard(*workspace_.grid, prompts(), root, chosen.toStdString(),
               workspace_.processor->pixels_per_inch, after_perspective);
}

void CameraApp::clear_spatial_calibration() {
    if (!workspace_.grid->is_calibrated()) {
        prompts().show_info(root, "Not Calibrated", "Spatial calibration is not currently set.");
        return;
    }
    if (!prompts().ask_yes_no(
            root, "Clear Spatial Calibration?",
            "This will remove the spatial grid calibration.\n\nYou'll need to recapture and "
            "recalibrate if you want it back.\n\nClear calibration?")) {
        return;
    }
    workspace_.grid->clear_calibration();
    prompts().show_info(root, "Cleared", "Spatial calibration has been removed.");
}

}  // namespace orvelle
