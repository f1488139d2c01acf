#pragma once

#include <QPointer>
#include <QWidget>

namespace orvelle {

// Tracks a window that closes itself (and is then deleted by the toolkit);
// when the holder goes first, the window goes with it, so it never calls back
// into an object that no longer exists. Holders may name the window class
// without its definition.
template <class Window>
class WindowPointer {
  public:
    WindowPointer() = default;
    ~WindowPointer() { delete window_.data(); }
    WindowPointer(const WindowPointer&) = delete;
    WindowPointer& operator=(const WindowPointer&) = delete;

    WindowPointer& operator=(Window* window) {
        window_ = window;
        return *this;
    }
    Window* get() const { return static_cast<Window*>(window_.data()); }
    Window* operator->() const { return get(); }

    // Closes the window if it is still there.
    void close() {
        if (window_) window_->close();
    }

  private:
    QPointer<QWidget> window_;
};

}  // namespace orvelle
