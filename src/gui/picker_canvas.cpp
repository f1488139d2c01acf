/*
 * Paints a picture with numbered corner markers and turns mouse input into callbacks. A caller
 * hands over a whole PickerDrawing through show_drawing, which stores it and schedules a repaint;
 * paintEvent then draws from that stored copy, and marker_near searches the same markers, so hits
 * match what was last handed over. The canvas never changes the drawing itself: presses, drags and
 * wheel turns only report positions, and the owner answers with a new drawing.
 */
#include "gui/picker_canvas.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>

namespace orvelle {

PickerCanvas::PickerCanvas(MarkerStyle style, QWidget* parent)
    : QWidget(parent), style_(std::move(style)) {
    setFixedSize(kWidth, kHeight);
    // Qt no longer clears the background with this attribute, so paintEvent has to cover the whole
    // widget on its own.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::CrossCursor);
    // Without tracking, Qt sends move events only while a button is held, and on_move would not
    // fire.
    setMouseTracking(true);
}

void PickerCanvas::show_drawing(PickerDrawing drawing) {
    drawing_ = std::move(drawing);
    update();
}

std::optional<int> PickerCanvas::marker_near(int x, int y, double radius) const {
    std::optional<int> nearest;
    // The limit starts at the radius and shrinks with each hit, so one comparison handles both the
    // range and the nearest choice. A marker exactly on the radius counts, and of two equally near
    // markers the later one wins.
    double nearest_distance = radius;
    for (const PickerDrawing::Marker& marker : drawing_.markers) {
        const double distance = std::hypot(marker.at.x - x, marker.at.y - y);
        if (distance <= nearest_distance) {
            nearest = marker.index;
            nearest_distance = distance;
        }
    }
    return nearest;
}

void PickerCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The black shows wherever the picture is missing or smaller than the canvas.
    painter.fillRect(rect(), Qt::black);
    if (!drawing_.picture.isNull()) painter.drawImage(QPoint(0, 0), drawing_.picture);
    painter.setRenderHint(QPainter::Antialiasing);

    QFont label_font("Arial", style_.label_point_size, QFont::Bold);
    for (const PickerDrawing::Marker& marker : drawing_.markers) {
        const QPointF at(marker.at.x, marker.at.y);
        painter.setPen(QPen(style_.colour, 2));
        painter.drawLine(at + QPointF(-10, 0), at + QPointF(10, 0));
        painter.drawLine(at + QPointF(0, -10), at + QPointF(0, 10));
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(style_.colour);
        painter.drawEllipse(at, style_.dot_radius, style_.dot_radius);
        painter.setBrush(Qt::NoBrush);
        // A marker whose index lies past the label list is still drawn, just without text.
        if (marker.index < style_.labels.size()) {
            painter.setPen(style_.colour);
            painter.setFont(label_font);
            // A box centred on the label point; AlignCenter centres the text in it.
            const QPointF centre = at + QPointF(style_.label_dx, -15);
            // With label_dx 15, a marker at (100, 100) has its label point at (115, 85) and a box
            // from (65, 65) to (165, 105).
            painter.drawText(QRectF(centre.x() - 50, centre.y() - 20, 100, 40), Qt::AlignCenter,
                             style_.labels[marker.index]);
        }
    }
    if (drawing_.outline && drawing_.markers.size() == 4) {
        painter.setPen(QPen(style_.colour, 3));
        for (size_t i = 0; i < 4; ++i) {
            const cv::Point2d a = drawing_.markers[i].at;
            // The remainder joins the last marker back to the first: i = 3 gives 0. The lines
            // follow the order of the vector, not the marker indexes.
            const cv::Point2d b = drawing_.markers[(i + 1) % 4].at;
            painter.drawLine(QPointF(a.x, a.y), QPointF(b.x, b.y));
        }
    }
}

// Not accepted, so the wheel also reaches whatever scrolls around the canvas.
void PickerCanvas::wheelEvent(QWheelEvent* event) {
    const QPoint at = event->position().toPoint();
    if (on_wheel) on_wheel(at.x(), at.y(), event->angleDelta().y());
    event->ignore();
}

void PickerCanvas::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton && on_press) on_press(at.x(), at.y());
    if (event->button() == Qt::RightButton && on_right_press) on_right_press(at.x(), at.y());
}

void PickerCanvas::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // A move event names no button of its own, so the held buttons are read. While the left one is
    // down on_move stays silent, even if no on_drag is set.
    if (event->buttons() & Qt::LeftButton) {
        if (on_drag) on_drag(at.x(), at.y());
    } else if (on_move) {
        on_move(at.x(), at.y());
    }
}

void PickerCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && on_release) on_release();
}

// Overriding this replaces Qt's default, which would pass the second press of a double click to
// mousePressEvent and so to on_press.
void PickerCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && on_double_click) on_double_click();
}

}  // namespace orvelle
