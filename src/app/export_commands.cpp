// Export to DXF.
#include "app/camera_app.h"

namespace orvelle {

void CameraApp::export_dxf() {}

}  // namespace orvelle
