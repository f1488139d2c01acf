#pragma once

#include <QDialog>
#include <optional>

#include "support/length_unit.h"

class QLineEdit;

namespace orvelle {

class Prompts;

struct RectangleSize {
    double width = 0.0;
    double height = 0.0;
};

// Asks for the width and height of the reference rectangle in `unit`; only a
// pair of positive numbers closes it with a result, which is in inches.
class RectangleDimensionsDialog final : public QDialog {
    Q_OBJECT
  public:
    RectangleDimensionsDialog(QWidget* parent, Prompts& prompts, const QString& width_label,
                              const QString& height_label, LengthUnit unit = LengthUnit::inches);

    // Runs the dialog modally; the accepted pair, or nothing on Cancel.
    std::optional<RectangleSize> ask();

    void on_ok();
    void on_cancel();

    QLineEdit* width_entry() const { return width_entry_; }
    QLineEdit* height_entry() const { return height_entry_; }
    const std::optional<RectangleSize>& result_size() const { return result_; }

  private:
    Prompts& prompts_;
    LengthUnit unit_;
    QLineEdit* width_entry_ = nullptr;
    QLineEdit* height_entry_ = nullptr;
    std::optional<RectangleSize> result_;
};

}  // namespace orvelle
