#pragma once

#include <QWidget>

#include "support/length_unit.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace orvelle {

// "Scale Adjustment from Known Dimensions": a known length and what the DXF
// showed for it, both in `unit` (only their ratio counts). The opener wires
// the Calculate & Apply button.
class ScaleAdjustmentWindow final : public QWidget {
    Q_OBJECT
  public:
    ScaleAdjustmentWindow(QWidget* owner, double pixels_per_inch,
                          LengthUnit unit = LengthUnit::inches);

    QLineEdit* known_entry = nullptr;
    QLineEdit* dxf_entry = nullptr;
    QLabel* result_label = nullptr;
    QPushButton* calculate_button = nullptr;
    QPushButton* cancel_button = nullptr;
};

}  // namespace orvelle
