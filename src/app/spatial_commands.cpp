// Spatial grid calibration commands.
#include <QMainWindow>
#include <QTimer>

#include "app/camera_app.h"
#include "gui/spatial_wizard_window.h"
#include "platform/prompts.h"

namespace orvelle {

void CameraApp::spatial_calibration_wizard() {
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
    // A grid photographed through the warp measures the picture after it.
    const bool after_perspective = perspective_matrix && perspective_size;
    capture_image();
    QTimer::singleShot(100, root, [this, after_perspective] {
        skip_spatial_correction = false;
        run_wizard(*spatial_cal, prompts(), root, captured_image, processor->pixels_per_inch,
                   after_perspective);
    });
}

void CameraApp::clear_spatial_calibration() {
    if (!spatial_cal->is_calibrated()) {
        prompts().show_info(root, "Not Calibrated", "Spatial calibration is not currently set.");
        return;
    }
    if (!prompts().ask_yes_no(
            root, "Clear Spatial Calibration?",
            "This will remove the spatial grid calibration.\n\nYou'll need to recapture and "
            "recalibrate if you want it back.\n\nClear calibration?")) {
        return;
    }
    spatial_cal->clear_calibration();
    prompts().show_info(root, "Cleared", "Spatial calibration has been removed.");
}

}  // namespace orvelle
