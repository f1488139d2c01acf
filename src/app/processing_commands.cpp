// The processing run and its result view.
#include "app/camera_app.h"

namespace orvelle {

void CameraApp::process_image() {}

}  // namespace orvelle
