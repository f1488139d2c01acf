#pragma once

#include <QWidget>

class QLineEdit;
class QPushButton;

namespace orvelle {

// "Adjust Y Multiplier": modal, but its opener does not wait for it. Reset to
// 1.0 only fills the entry; the opener wires Apply & Save.
class YMultiplierWindow final : public QWidget {
    Q_OBJECT
  public:
    YMultiplierWindow(QWidget* owner, double y_multiplier);

    QLineEdit* entry = nullptr;
    QPushButton* apply_button = nullptr;
    QPushButton* reset_button = nullptr;
    QPushButton* cancel_button = nullptr;
};

}  // namespace orvelle
