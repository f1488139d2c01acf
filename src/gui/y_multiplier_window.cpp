/*
 * Builds a small modal window for typing a new Y multiplier, all of it in the constructor. Reset
 * and Cancel are handled here, while the typed text is neither read nor checked, so the opener
 * takes it from the public entry.
 */
#include "gui/y_multiplier_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/dialog_keys.h"
#include "gui/entry_width.h"
#include "gui/number_text.h"

namespace orvelle {

YMultiplierWindow::YMultiplierWindow(QWidget* owner, double y_multiplier)
    : QWidget(owner, Qt::Window) {
    // Closing frees the entry and buttons along with the window, so pointers to them must not be
    // used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle("Adjust Y Multiplier");
    resize(350, 200);

    // One string fills both the label and the entry, so they agree when the window opens.
    const QString current = fixed_text(y_multiplier, 4);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel("Y-Axis Fine Tune Multiplier");
    heading->setFont(QFont("Arial", 11, QFont::Bold));
    layout->addWidget(heading, 0, Qt::AlignHCenter);
    auto* current_label = new QLabel(QString("Current Y multiplier: %1").arg(current));
    current_label->setFont(QFont("Arial", 10));
    layout->addWidget(current_label, 0, Qt::AlignHCenter);

    auto* row = new QHBoxLayout;
    entry = entry_of_width(10);
    entry->setText(current);
    row->addStretch(1);
    row->addWidget(new QLabel("New Y multiplier:"));
    row->addWidget(entry);
    row->addStretch(1);
    layout->addLayout(row);

    // "&&" draws one ampersand; a single one would mark a mnemonic.
    apply_button = new QPushButton("Apply && Save");
    reset_button = new QPushButton("Reset to 1.0");
    cancel_button = new QPushButton("Cancel");
    layout->addWidget(apply_button, 0, Qt::AlignHCenter);
    layout->addWidget(reset_button, 0, Qt::AlignHCenter);
    layout->addWidget(cancel_button, 0, Qt::AlignHCenter);
    // The window stays open after a reset, and the label keeps showing the value it was opened
    // with.
    connect(reset_button, &QPushButton::clicked, this, [this] { entry->setText("1.0000"); });
    connect(cancel_button, &QPushButton::clicked, this, &QWidget::close);
    bind_dialog_keys(this, apply_button, cancel_button);
}

}  // namespace orvelle
