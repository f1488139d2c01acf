// Help pages and the About window.
#include "app/camera_app.h"

namespace orvelle {

void CameraApp::show_help_page(int) {}

}  // namespace orvelle
