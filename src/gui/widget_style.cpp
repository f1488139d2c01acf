/*
 * Small helpers give widgets a common look; separator_line returns a frame without a parent, so
 * the caller must place it where a parent takes ownership.
 */
#include "gui/widget_style.h"

#include <QFrame>
#include <QLabel>

namespace orvelle {

QFont arial(int points, bool bold) {
    QFont font("Arial", points);
    font.setBold(bold);
    return font;
}

QFrame* separator_line() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

void set_label(QLabel* label, const QString& text, const char* colour) {
    label->setText(text);
    label->setStyleSheet(QString("color: %1;").arg(colour));
}

}  // namespace orvelle
