#pragma once

#include <QAbstractSpinBox>
#include <optional>

namespace orvelle {

// A spin box whose limits bind the arrow buttons only: a value typed into it
// is kept as typed, even outside the limits, and read when the caller asks.
class FreeSpinBox : public QAbstractSpinBox {
  public:
    // `whole` boxes show and read integers; the others reals.
    FreeSpinBox(double minimum, double maximum, double step, bool whole, QWidget* parent = nullptr);

    void set_value(double value);
    // The typed value, or nullopt when the text is not a (finite) number;
    // the whole value truncates a typed real toward zero.
    std::optional<double> real_value() const;
    std::optional<int> whole_value() const;

    void stepBy(int steps) override;

  protected:
    StepEnabled stepEnabled() const override;
    QValidator::State validate(QString& input, int& position) const override;

  private:
    double minimum_;
    double maximum_;
    double step_;
    bool whole_;
};

}  // namespace orvelle
