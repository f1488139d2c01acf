/*
 * Lays out a window that asks for a known length and for the length a DXF showed for the same
 * feature. The code here builds the widgets but reads neither entry and computes no scale. An
 * opener reaches the entries, the result label and the calculate button through the public
 * pointers and supplies the calculation.
 */
#include "gui/scale_adjustment_window.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/dialog_keys.h"
#include "gui/entry_width.h"
#include "gui/number_text.h"

namespace orvelle {

ScaleAdjustmentWindow::ScaleAdjustmentWindow(QWidget* owner, double pixels_per_inch,
                                             LengthUnit unit)
    : QWidget(owner, Qt::Window) {
    // Closing the window also deletes it and its child widgets, so the public pointers must not be
    // used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Scale Adjustment from Known Dimensions");
    resize(450, 300);

    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel("Measure your DXF in CAD, then enter corrections:");
    heading->setFont(QFont("Arial", 11, QFont::Bold));
    layout->addWidget(heading, 0, Qt::AlignHCenter);
    // The scale is written into the label once and not kept, so the figure does not follow a later
    // change.
    auto* current =
        new QLabel(QString("Current scale: %1 px/inch").arg(fixed_text(pixels_per_inch, 2)));
    current->setFont(QFont("Arial", 10));
    layout->addWidget(current, 0, Qt::AlignHCenter);
    // Two windows correct sizes from a CAD measurement; each says which it is.
    auto* which = new QLabel(
        "Corrects the measured scale itself (X and Y alike). To keep the scale and size the "
        "drawings instead, use Calibration > Set Scale Multiplier.");
    which->setWordWrap(true);
    which->setStyleSheet("color: grey;");
    layout->addWidget(which);

    auto* grid = new QGridLayout;
    known_entry = entry_of_width(15);
    dxf_entry = entry_of_width(15);
    grid->addWidget(new QLabel("Known dimension:"), 0, 0);
    grid->addWidget(known_entry, 0, 1);
    grid->addWidget(new QLabel(unit_caption(unit)), 0, 2);
    grid->addWidget(new QLabel("DXF shows:"), 1, 0);
    grid->addWidget(dxf_entry, 1, 1);
    grid->addWidget(new QLabel(unit_caption(unit)), 1, 2);
    // A widget around the grid lets the main layout centre it as one block at its natural width
    // instead of stretching it across the window.
    auto* grid_holder = new QWidget;
    grid_holder->setLayout(grid);
    layout->addWidget(grid_holder, 0, Qt::AlignHCenter);

    result_label = new QLabel;
    result_label->setFont(QFont("Arial", 10));
    result_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(result_label);

    // "&&" draws one ampersand; a single one would mark a mnemonic.
    calculate_button = new QPushButton("Calculate && Apply");
    cancel_button = new QPushButton("Cancel");
    layout->addWidget(calculate_button, 0, Qt::AlignHCenter);
    layout->addWidget(cancel_button, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    connect(cancel_button, &QPushButton::clicked, this, &QWidget::close);
    bind_dialog_keys(this, calculate_button, cancel_button);
    // The cursor starts in the first box, so the known dimension can be typed at once.
    known_entry->setFocus();
}

}  // namespace orvelle
