// Ending the program.
#include <QCoreApplication>
#include <QMainWindow>

#include "app/camera_app.h"

namespace orvelle {

void CameraApp::on_closing() {
    if (camera) camera->release();
    root->close();
    QCoreApplication::quit();
}

// File > Exit leaves the camera to the process end, unlike the window's close.
void CameraApp::exit_program() { QCoreApplication::quit(); }

}  // namespace orvelle
