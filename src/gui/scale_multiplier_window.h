#pragma once

#include <QWidget>

#include "support/length_unit.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace orvelle {

// "Set Scale Multiplier": calculates a multiplier from a known and a measured
// length (both in `unit`), or takes one typed directly. The opener wires Calculate and Apply.
class ScaleMultiplierWindow final : public QWidget {
    Q_OBJECT
  public:
    ScaleMultiplierWindow(QWidget* owner, double pixels_per_inch, double scale_multiplier,
                          LengthUnit unit = LengthUnit::inches);

    QLineEdit* known_entry = nullptr;
    QLineEdit* cad_entry = nullptr;
    QLineEdit* direct_entry = nullptr;
    QLabel* result_label = nullptr;
    QPushButton* calculate_button = nullptr;
    QPushButton* apply_button = nullptr;
    QPushButton* cancel_button = nullptr;
};

}  // namespace orvelle
