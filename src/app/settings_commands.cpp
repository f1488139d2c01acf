// Settings record, preferences and presets.
#include "app/camera_app.h"

namespace orvelle {

void CameraApp::show_settings() {}

void CameraApp::load_settings() {}

void CameraApp::load_app_prefs() {}

void CameraApp::save_settings() {}

void CameraApp::save_app_prefs() {}

void CameraApp::save_current_as_default() {}

void CameraApp::save_current_as_preset() {}

void CameraApp::manage_presets() {}

}  // namespace orvelle
