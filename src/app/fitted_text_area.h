#pragma once

#include <QPlainTextEdit>

namespace orvelle {

// A read-only text area, wrapped at its width, that asks for the height its
// text takes there (at least `least_lines`, at most `most_lines` lines; a
// longer text scrolls), so a short list is shown whole without a scroll bar.
class FittedTextArea final : public QPlainTextEdit {
  public:
    FittedTextArea(int least_lines, int most_lines);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    int height_for_lines(int lines) const;

    int least_lines_;
    int most_lines_;
    int last_width_ = -1;
};

}  // namespace orvelle
