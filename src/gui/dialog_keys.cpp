/*
 * Ties keys to buttons through shortcuts owned by the window, so that a key press takes the same
 * path as a mouse click.
 */
#include "gui/dialog_keys.h"

#include <QPointer>
#include <QPushButton>
#include <QShortcut>

namespace orvelle {

namespace {

void click_on(QWidget* window, QKeySequence keys, QPushButton* button) {
    auto* shortcut = new QShortcut(keys, window);
    // Limits the keys to focus in this window or its children, so other windows keep theirs.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    // The QPointer turns null when the button is deleted first, and the key then does nothing.
    QObject::connect(shortcut, &QShortcut::activated, window,
                     [target = QPointer<QPushButton>(button)] {
                         // A button not (yet) shown stands for no action yet.
                         if (target && target->isEnabled() && target->isVisible()) target->click();
                     });
}

}  // namespace

void bind_dialog_keys(QWidget* window, QPushButton* confirm, QPushButton* cancel) {
    if (confirm != nullptr) {
        confirm->setDefault(true);
        click_on(window, QKeySequence(Qt::Key_Return), confirm);
        // Qt reports the keypad's Enter as a separate key.
        click_on(window, QKeySequence(Qt::Key_Enter), confirm);
    }
    if (cancel != nullptr) click_on(window, QKeySequence(Qt::Key_Escape), cancel);
}

}  // namespace orvelle
