// Scale and perspective commands.
#include "app/camera_app.h"

namespace orvelle {

void CameraApp::set_scale() {}

void CameraApp::adjust_scale_from_dxf() {}

void CameraApp::set_scale_multiplier() {}

void CameraApp::adjust_y_multiplier() {}

void CameraApp::setup_perspective_correction() {}

void CameraApp::clear_perspective_correction() {}

}  // namespace orvelle
