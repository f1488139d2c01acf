#include "app/camera_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace orvelle {

CameraView::CameraView(QWidget* parent) : QWidget(parent) {
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CameraView::show_picture(QImage picture) {
    picture_ = std::move(picture);
    message_.clear();
    update();
}

void CameraView::show_message(const QString& text) {
    picture_ = QImage();
    message_ = text;
    update();
}

void CameraView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!picture_.isNull()) {
        painter.drawImage(QPoint(0, 0), picture_);
    } else if (!message_.isEmpty()) {
        painter.setPen(Qt::white);
        painter.setFont(QFont("Arial", 14));
        painter.drawText(QRect(0, 0, kWidth, kHeight), Qt::AlignCenter, message_);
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
    if (event->button() == Qt::LeftButton && on_press) {
        on_press(event->position().toPoint().x(), event->position().toPoint().y());
    }
}

void CameraView::mouseMoveEvent(QMouseEvent* event) {
    if ((event->buttons() & Qt::LeftButton) && on_drag) {
        on_drag(event->position().toPoint().x(), event->position().toPoint().y());
    }
}

void CameraView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && on_release) on_release();
}

void CameraView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && on_double_click) on_double_click();
}

}  // namespace orvelle
