#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <algorithm>

namespace orvelle {

// What the window system adds around a window's inside: borders and title
// bar. Qt knows it only once the window is shown, so placing before that
// allows this much.
inline constexpr QSize kWindowFrameAllowance(16, 40);

// The main window's first size: the size it asks for, but never more than
// the room the screen has.
inline QSize first_window_size(const QSize& wanted, const QSize& room) {
    return {std::min(wanted.width(), room.width()), std::min(wanted.height(), room.height())};
}

// The top-left corner that centres a window of `size` on `area`.
inline QPoint centred_on(const QRect& area, const QSize& size) {
    return {area.x() + (area.width() - size.width()) / 2,
            area.y() + (area.height() - size.height()) / 2};
}

}  // namespace orvelle
