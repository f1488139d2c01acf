/*
 * Turns the number of wrapped text lines into a widget height. A change of text or of width calls
 * updateGeometry(), which makes the layout ask sizeHint() again; that counts the lines at the
 * current viewport width and clamps them between the two limits given to the constructor.
 */
#include "app/fitted_text_area.h"

#include <QFontMetrics>
#include <QResizeEvent>
#include <QTextDocument>
#include <algorithm>

namespace orvelle {

FittedTextArea::FittedTextArea(int least_lines, int most_lines)
    : least_lines_(least_lines), most_lines_(most_lines) {
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // With the vertical policy Fixed, the height from sizeHint() is the one the layout gives.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QPlainTextEdit::textChanged, this, [this] { updateGeometry(); });
}

int FittedTextArea::height_for_lines(int lines) const {
    const int frame = 2 * frameWidth() + 2 * static_cast<int>(document()->documentMargin());
    return fontMetrics().lineSpacing() * lines + frame + 2;
}

QSize FittedTextArea::sizeHint() const {
    // Lines of the text wrapped at the width the text has in the viewport.
    const int margin = 2 * static_cast<int>(document()->documentMargin());
    const int width = std::max(1, viewport()->width() - margin);
    const QFontMetrics metrics(font());
    int lines = 0;
    for (const QString& line : toPlainText().split('\n')) {
        const QRect wrapped =
            metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, line);
        // Rounds up to whole lines, and an empty line still counts as one: with a spacing of 20, a
        // height of 45 gives (45 + 19) / 20 = 3.
        lines += std::max(
            1, (wrapped.height() + metrics.lineSpacing() - 1) / std::max(1, metrics.lineSpacing()));
    }
    lines = std::clamp(lines, least_lines_, most_lines_);
    return {QPlainTextEdit::sizeHint().width(), height_for_lines(lines)};
}

QSize FittedTextArea::minimumSizeHint() const {
    return {QPlainTextEdit::minimumSizeHint().width(), height_for_lines(least_lines_)};
}

// A change of height alone asks for no new layout, since the layout's own answer to
// updateGeometry() arrives here as a resize.
void FittedTextArea::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    // A new width wraps the text anew.
    if (event->size().width() != last_width_) {
        last_width_ = event->size().width();
        updateGeometry();
    }
}

}  // namespace orvelle
