#pragma once

class QPushButton;
class QWidget;

namespace orvelle {

// Return or Enter anywhere in the window clicks `confirm` (when it is
// enabled and shown) and Escape clicks `cancel`, as in a dialog; either may
// be null. For the program's windows that are not dialogs.
void bind_dialog_keys(QWidget* window, QPushButton* confirm, QPushButton* cancel);

}  // namespace orvelle
