#include "gui/widget_style.h"

#include <QFrame>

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

}  // namespace orvelle
