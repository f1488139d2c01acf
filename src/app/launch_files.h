#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace orvelle {

class CameraApp;

// Files named on the program's command line: photographs to import
// (--import PHOTO, repeatable) and pictures to open as they are.
struct LaunchFiles {
    QStringList imports;
    QStringList opens;
};

// The files of `arguments` (the program's name first); nothing, with the
// reason in `error`, for arguments it does not understand.
std::optional<LaunchFiles> parse_launch_files(const QStringList& arguments, QString* error);

// Imports, then opens, as the File menu's commands do, one by one (the
// last becomes the current image); for the window that is up already.
void open_launch_files(CameraApp& app, const LaunchFiles& files);

}  // namespace orvelle
