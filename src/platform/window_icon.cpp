/*
 * Puts the program's icon on its top-level windows, both through Qt and with Win32 messages. An
 * event filter on the application waits for a window's first Show event, marks the window with a
 * property, and then sets both icons.
 */
#include "platform/window_icon.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QObject>
#include <QWidget>

#ifdef _WIN32
#include <windows.h>
#endif

namespace orvelle {

void set_native_window_icon(QWidget* window, const QString& icon_path) {
#ifdef _WIN32
    if (window == nullptr) return;
    QCoreApplication::processEvents();
    // winId() creates the native window if there is none yet.
    const HWND frame = reinterpret_cast<HWND>(window->winId());
    const std::wstring path = icon_path.toStdWString();
    // A failed load gives a null handle, and the message for that size is then skipped.
    HANDLE small_icon = LoadImageW(nullptr, path.c_str(), IMAGE_ICON, 16, 16, LR_LOADFROMFILE);
    HANDLE big_icon = LoadImageW(nullptr, path.c_str(), IMAGE_ICON, 48, 48, LR_LOADFROMFILE);
    // The handles live as long as the program.
    if (small_icon)
        SendMessageW(frame, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small_icon));
    if (big_icon) SendMessageW(frame, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big_icon));
#else
    (void)window;
    (void)icon_path;
#endif
}

namespace {

// Gives each top-level window the icon when it is first shown.
class ToplevelIconFilter final : public QObject {
  public:
    explicit ToplevelIconFilter(QString icon_path, QObject* parent)
        : QObject(parent), icon_path_(std::move(icon_path)), icon_(icon_path_) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow() && !widget->property("orvelle_icon_set").toBool()) {
                // Marked before the native call, whose processEvents() can deliver further Show
                // events for this window.
                widget->setProperty("orvelle_icon_set", true);
                if (!icon_.isNull()) widget->setWindowIcon(icon_);
                set_native_window_icon(widget, icon_path_);
            }
        }
        // False lets the event travel on to its receiver.
        return false;
    }

  private:
    // Must stay declared before `icon_`, which is constructed from it.
    QString icon_path_;
    QIcon icon_;
};

}  // namespace

void patch_toplevel_icon(const QString& icon_path) {
    if (qApp == nullptr) return;
    // The application owns the filter as its parent.
    qApp->installEventFilter(new ToplevelIconFilter(icon_path, qApp));
}

}  // namespace orvelle
