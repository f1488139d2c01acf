/*
 * Keeps the text of the line edit as the only value: reading parses it on request, and stepping
 * parses, adds, rounds, clamps and writes it back.
 */
#include "gui/free_spin_box.h"

#include <QLineEdit>
#include <algorithm>
#include <cmath>

#include "support/number_format.h"

namespace orvelle {

FreeSpinBox::FreeSpinBox(double minimum, double maximum, double step, bool whole, QWidget* parent)
    : QAbstractSpinBox(parent), minimum_(minimum), maximum_(maximum), step_(step), whole_(whole) {
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    setKeyboardTracking(true);
}

void FreeSpinBox::set_value(double value) {
    lineEdit()->setText(whole_ ? QString::number(static_cast<long long>(std::trunc(value)))
                               : QString::fromStdString(format_shortest(value)));
}

std::optional<double> FreeSpinBox::real_value() const {
    bool ok = false;
    const double value = text().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<int> FreeSpinBox::whole_value() const {
    // As the original entry read it: a real typed here counts, truncated.
    const std::optional<double> value = real_value();
    // Checked before the cast, because converting a double outside int's range is undefined.
    if (!value || std::fabs(*value) >= 2147483648.0) return std::nullopt;
    return static_cast<int>(std::trunc(*value));
}

void FreeSpinBox::stepBy(int steps) {
    // Unreadable text steps from the minimum.
    const double current = real_value().value_or(minimum_);
    // Keep the step's decimals, so 0.01 + 0.001 shows 0.011 and not float noise;
    // the limits themselves may have more (a 0.0001 floor under 0.001 steps).
    const double decimals = std::max(0.0, std::ceil(-std::log10(step_) - 1e-9));
    // A step of 0.01 gives 2 decimals and a unit of 100; the 1e-9 stops float noise from making
    // that 3.
    const double unit = std::pow(10.0, decimals);
    const double next = std::round((current + steps * step_) * unit) / unit;
    // Clamping comes last, so a typed 50 with a maximum of 10 lands on 10 at a small step down.
    set_value(std::clamp(next, minimum_, maximum_));
}

QAbstractSpinBox::StepEnabled FreeSpinBox::stepEnabled() const {
    const std::optional<double> value = real_value();
    // With unreadable text both arrows stay usable, so either can restore a number.
    if (!value) return StepUpEnabled | StepDownEnabled;
    StepEnabled enabled = StepNone;
    if (*value < maximum_) enabled |= StepUpEnabled;
    if (*value > minimum_) enabled |= StepDownEnabled;
    return enabled;
}

// Accepting every text is what lets values outside the limits stay as typed.
QValidator::State FreeSpinBox::validate(QString&, int&) const { return QValidator::Acceptable; }

}  // namespace orvelle
