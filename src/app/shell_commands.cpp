// Ending the program and handing files to the desktop.
#include <QCoreApplication>
#include <QMainWindow>

#include "app/camera_app.h"
#include "platform/desktop.h"
#include "platform/prompts.h"

namespace orvelle {

void CameraApp::on_closing() {
    if (camera) camera->release();
    root->close();
    QCoreApplication::quit();
}

// File > Exit leaves the camera to the process end, unlike the window's close.
void CameraApp::exit_program() { QCoreApplication::quit(); }

void CameraApp::open_on_desktop(const QString& path, const QString& title) {
    // Without a console, an open that silently fails would look like a hang.
    if (!desktop().open_path(path)) {
        prompts().show_error(root, title, "The system could not open:\n" + path);
    }
}

}  // namespace orvelle
