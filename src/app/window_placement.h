#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <algorithm>

namespace orvelle {

// The object name of the main window's event filter, which calls back into
// the app: the app removes it when it goes, before the window does.
inline constexpr const char* kMainWindowEventsName = "orvelle_main_window_events";

// What the window system adds around a window's inside: borders and title
// bar. Qt knows it only once the window is shown, so placing before that
// allows this much.
inline constexpr QSize kWindowFrameAllowance(16, 40);

// The main window's first size: the size it asks for where the screen has
// room for it; where not, the smallest size its contents take (the view at
// its usual 800 x 600), which is all a screen that small can spare.
inline QSize first_window_size(const QSize& wanted, const QSize& room, const QSize& smallest) {
    const auto side = [](int want, int space, int least) { return want <= space ? want : least; };
    return {side(wanted.width(), room.width(), smallest.width()),
            side(wanted.height(), room.height(), smallest.height())};
}

// A window's frame (title bar and borders included) made to lie on `area`:
// no larger than the area, and moved inside it, so its title bar and its
// buttons can be reached.
inline QRect kept_on_screen(const QRect& frame, const QRect& area) {
    const QSize size = frame.size().boundedTo(area.size());
    const int x = std::clamp(frame.x(), area.left(), area.left() + area.width() - size.width());
    const int y = std::clamp(frame.y(), area.top(), area.top() + area.height() - size.height());
    return {QPoint(x, y), size};
}

// The top-left corner that centres a window of `size` on `area`.
inline QPoint centred_on(const QRect& area, const QSize& size) {
    return {area.x() + (area.width() - size.width()) / 2,
            area.y() + (area.height() - size.height()) / 2};
}

}  // namespace orvelle
