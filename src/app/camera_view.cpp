/*
 * Paints one picture, or a message when there is none, and passes mouse, wheel and resize events
 * on to callbacks that the owner may leave unset. The show and caption methods only store state
 * and ask for a repaint; paintEvent() later draws from that state, and a picture takes precedence
 * over a message. Pictures are not scaled here, so the owner must supply them at the view's size
 * and can use on_resized to draw them again.
 */
#include "app/camera_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>
#include <algorithm>

namespace orvelle {

CameraView::CameraView(QWidget* parent) : QWidget(parent) {
    setMinimumSize(kWidth, kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Qt no longer clears the background before painting, so paintEvent() has to fill the whole
    // view itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The measuring tool names what the pointer is over.
    setMouseTracking(true);
}

QSize CameraView::minimum_for_screen(const QSize& available, const QSize& surroundings) {
    // Only a screen without room for the usual view and what surrounds it
    // makes it give way, so that the whole window fits; never below a quarter
    // of its size, where nothing could be seen.
    const auto side = [](int screen, int around, int usual) {
        // With a usual width of 800 and 300 taken by the surroundings, a 1920 wide screen gives
        // 800, a 900 wide one 600, and a 400 wide one the lower bound of 200 instead of 100.
        return std::clamp(screen - around, usual / 4, usual);
    };
    return {side(available.width(), surroundings.width(), kWidth),
            side(available.height(), surroundings.height(), kHeight)};
}

void CameraView::show_picture(QImage picture) {
    picture_ = std::move(picture);
    message_.clear();
    caption_.clear();
    update();
}

void CameraView::set_caption(const QString& text) {
    caption_ = text;
    update();
}

void CameraView::show_message(const QString& text) {
    // The null picture is what makes paintEvent() turn to the message. A caption may stay stored,
    // but it is drawn only over a picture, and show_picture() clears it.
    picture_ = QImage();
    message_ = text;
    update();
}

void CameraView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!picture_.isNull()) {
        painter.drawImage(QPoint(0, 0), picture_);
        if (!caption_.isEmpty()) {
            painter.setFont(QFont("Arial", 10));
            const QRect text = painter.fontMetrics().boundingRect(caption_).adjusted(-6, -3, 6, 3);
            // Only the size of the measured text is used, with 6 pixels added at each side and 3
            // above and below; the box is placed 4 pixels from the left and bottom edges.
            const QRect box(QPoint(4, height() - 4 - text.height()), text.size());
            painter.fillRect(box, QColor(0, 0, 0, 170));
            painter.setPen(Qt::white);
            painter.drawText(box, Qt::AlignCenter, caption_);
        }
    } else if (!message_.isEmpty()) {
        painter.setPen(Qt::white);
        painter.setFont(QFont("Arial", 14));
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, message_);
    }
}

// The wheel event is not accepted, so it also reaches the control panel's
// application-wide scrolling.
void CameraView::wheelEvent(QWheelEvent* event) {
    const QPoint at = event->position().toPoint();
    if (on_wheel) on_wheel(at.x(), at.y(), event->angleDelta().y());
    event->ignore();
}

void CameraView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton && on_right_click) on_right_click();
    if (event->button() == Qt::LeftButton && on_press) {
        on_press(event->position().toPoint().x(), event->position().toPoint().y());
    }
}

void CameraView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // A move event carries the held buttons in buttons(), not in button(). Dragging with the right
    // button alone reaches neither callback.
    if ((event->buttons() & Qt::LeftButton) && on_drag) on_drag(at.x(), at.y());
    if (event->buttons() == Qt::NoButton && on_hover) on_hover(at.x(), at.y());
}

void CameraView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && on_release) on_release();
}

void CameraView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (on_resized) on_resized();
}

void CameraView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && on_double_click) on_double_click();
}

}  // namespace orvelle
