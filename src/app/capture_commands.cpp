// Capture and opening image files.
#include "app/camera_app.h"

namespace orvelle {

void CameraApp::capture_image() {}

void CameraApp::open_image() {}

void CameraApp::update_counter() {}

}  // namespace orvelle
