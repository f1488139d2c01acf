#pragma once

#include <QString>

class QWidget;

namespace orvelle {

// Sets the title-bar and taskbar icon through Win32 WM_SETICON, because the
// toolkit's own setting may leave an already mapped window unchanged. Does
// nothing on other platforms; failures are ignored.
void set_native_window_icon(QWidget* window, const QString& icon_path);

// From now on every top-level window that is shown gets the icon, set through
// the toolkit and natively. Failures are ignored silently.
void patch_toplevel_icon(const QString& icon_path);

}  // namespace orvelle
