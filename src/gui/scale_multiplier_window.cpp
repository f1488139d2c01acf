/*
 * Lays out a window that shows the scale in force and offers two ways to a new multiplier: a pair
 * of lengths to divide, or a figure typed directly. Cancel is connected to closing here, while
 * reading the entries, filling the result label and storing a multiplier are left to the opener,
 * which uses the public widget pointers. The constructor's figures go into captions and the direct
 * entry only, so the window keeps no copy of them.
 */
#include "gui/scale_multiplier_window.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/dialog_keys.h"
#include "gui/entry_width.h"
#include "gui/number_text.h"

namespace orvelle {

ScaleMultiplierWindow::ScaleMultiplierWindow(QWidget* owner, double pixels_per_inch,
                                             double scale_multiplier, LengthUnit unit)
    : QWidget(owner, Qt::Window) {
    // Closing deletes the window with its children, so an opener must drop the widget pointers by
    // then.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Set Scale Multiplier");
    resize(500, 500);

    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel("Fine-Tune Scale with Multiplier");
    heading->setFont(QFont("Arial", 12, QFont::Bold));
    layout->addWidget(heading, 0, Qt::AlignHCenter);
    // The effective scale is the base divided by the multiplier, because fewer pixels per inch
    // make a drawing larger. With a base of 200 and a multiplier of 0.8 it is 250 px/inch, so 2000
    // pixels come to 8 inches instead of 10, which is 10 times 0.8. The multiplier is a divisor
    // here and must not be zero.
    auto* current = new QLabel(
        QString(
            "Current base scale: %1 px/inch\nCurrent multiplier: %2\nEffective scale: %3 px/inch")
            .arg(fixed_text(pixels_per_inch, 2), fixed_text(scale_multiplier, 4),
                 fixed_text(pixels_per_inch / scale_multiplier, 2)));
    current->setFont(QFont("Arial", 9));
    current->setAlignment(Qt::AlignCenter);
    layout->addWidget(current, 0, Qt::AlignHCenter);
    auto* which = new QLabel(
        "Keeps the measured scale and sizes every drawing by this factor. To correct the scale "
        "itself instead, use Calibration > Adjust Scale from DXF.");
    which->setWordWrap(true);
    which->setStyleSheet("color: grey;");
    layout->addWidget(which);

    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);

    auto* instructions = new QLabel(
        "How to use:\n1. Export a part with known dimensions\n2. Measure it in CAD\n3. Enter the "
        "correction factor below\n\nExample: If part should be 10.000\" but CAD shows 10.700\",\n"
        "         multiplier = 10.000 / 10.700 = 0.935");
    instructions->setAlignment(Qt::AlignLeft);
    instructions->setWordWrap(true);
    instructions->setMaximumWidth(450);
    layout->addWidget(instructions);

    auto* frame = new QGroupBox("Calculate Multiplier");
    auto* grid = new QGridLayout(frame);
    known_entry = entry_of_width(15);
    cad_entry = entry_of_width(15);
    direct_entry = entry_of_width(15);
    // The direct entry starts with the multiplier in force, written by shortest_text rather than
    // in the caption's four-decimal form, where 0.93457 would read 0.9346. The two length entries
    // start empty.
    direct_entry->setText(shortest_text(scale_multiplier));
    grid->addWidget(new QLabel("Known dimension:"), 0, 0);
    grid->addWidget(known_entry, 0, 1);
    grid->addWidget(new QLabel(unit_caption(unit)), 0, 2);
    grid->addWidget(new QLabel("CAD measures:"), 1, 0);
    grid->addWidget(cad_entry, 1, 1);
    grid->addWidget(new QLabel(unit_caption(unit)), 1, 2);
    grid->addWidget(new QLabel("OR enter multiplier directly:"), 2, 0);
    grid->addWidget(direct_entry, 2, 1);
    layout->addWidget(frame);

    // Stays blank until the opener writes a result into it.
    result_label = new QLabel;
    result_label->setFont(QFont("Arial", 10));
    result_label->setStyleSheet("color: blue;");
    result_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(result_label);

    auto* buttons = new QHBoxLayout;
    calculate_button = new QPushButton("Calculate →");
    // "&&" draws one ampersand; a single one would mark a mnemonic.
    apply_button = new QPushButton("Apply && Save");
    cancel_button = new QPushButton("Cancel");
    // Equal stretches at both ends keep the three buttons together in the middle.
    buttons->addStretch(1);
    buttons->addWidget(calculate_button);
    buttons->addWidget(apply_button);
    buttons->addWidget(cancel_button);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addStretch(1);
    connect(cancel_button, &QPushButton::clicked, this, &QWidget::close);
    // Return works out the multiplier; saving it stays a deliberate click.
    bind_dialog_keys(this, calculate_button, cancel_button);
}

}  // namespace orvelle
