// Lens calibration: targets, the calibration run and its status.
#include "app/camera_app.h"

namespace orvelle {

void CameraApp::print_pattern_letter() {}

void CameraApp::print_pattern_tabloid() {}

void CameraApp::generate_perspective_pattern() {}

void CameraApp::start_calibration() {}

void CameraApp::run_calibration() {}

void CameraApp::show_calibration_status() {}

cv::Mat CameraApp::find_board_for_live_view(const cv::Mat& adjusted) { return adjusted; }

}  // namespace orvelle
