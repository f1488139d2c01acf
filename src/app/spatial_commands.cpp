// Spatial grid calibration commands.
#include "app/camera_app.h"

namespace orvelle {

void CameraApp::spatial_calibration_wizard() {}

void CameraApp::clear_spatial_calibration() {}

}  // namespace orvelle
