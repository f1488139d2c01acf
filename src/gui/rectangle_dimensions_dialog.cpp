/*
 * Asks for a rectangle's width and height in the user's unit and hands them back in inches. ask()
 * clears the result and runs the dialog; on_ok() stores a result and closes only when its checks
 * pass, while on_cancel() closes with none. A refused entry leaves the dialog open with the typed
 * text in place.
 */
#include "gui/rectangle_dimensions_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/entry_width.h"
#include "platform/prompts.h"
#include "processing/reference_rectangle.h"
#include "support/number_parse.h"

namespace orvelle {

namespace {
// The widgets are made without a parent; adding the row to the dialog's layout gives them to the
// dialog, which deletes them. The returned entry is therefore not the caller's to free.
QLineEdit* add_row(QVBoxLayout* layout, const QString& label, LengthUnit unit) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(label));
    QLineEdit* entry = entry_of_width(10);
    row->addWidget(entry);
    row->addWidget(new QLabel(unit_caption(unit)));
    row->addStretch(1);
    layout->addLayout(row);
    return entry;
}
}  // namespace

// The prompts object is kept by reference and must outlive the dialog.
RectangleDimensionsDialog::RectangleDimensionsDialog(QWidget* parent, Prompts& prompts,
                                                     const QString& width_label,
                                                     const QString& height_label, LengthUnit unit)
    : QDialog(parent), prompts_(prompts), unit_(unit) {
    setWindowTitle("Rectangle Dimensions");
    resize(350, 180);
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel("Enter the rectangle dimensions:");
    heading->setFont(QFont("Arial", 10, QFont::Bold));
    layout->addWidget(heading);
    width_entry_ = add_row(layout, width_label, unit);
    height_entry_ = add_row(layout, height_label, unit);

    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton("OK");
    auto* cancel = new QPushButton("Cancel");
    // Return presses OK, whose checks run first; no other button becomes the
    // default by taking the focus.
    ok->setAutoDefault(false);
    ok->setDefault(true);
    cancel->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    // Connected to on_ok and not to accept, which would close the dialog unchecked.
    connect(ok, &QPushButton::clicked, this, &RectangleDimensionsDialog::on_ok);
    connect(cancel, &QPushButton::clicked, this, &RectangleDimensionsDialog::on_cancel);

    width_entry_->setFocus();
}

std::optional<RectangleSize> RectangleDimensionsDialog::ask() {
    // Drops the pair of an earlier call. Escape closes the dialog through QDialog's own reject
    // without on_cancel, and the result is then still empty.
    result_.reset();
    exec();
    return result_;
}

// Checks run from text to number to sign to size, because each one relies on the one before; the
// first failure shows one message and returns.
void RectangleDimensionsDialog::on_ok() {
    const std::optional<double> width = parse_number(width_entry_->text().toStdString());
    const std::optional<double> height = parse_number(height_entry_->text().toStdString());
    if (!width || !height) {
        prompts_.show_error(this, "Invalid", "Enter valid numbers!");
        return;
    }
    if (*width <= 0.0 || *height <= 0.0) {
        prompts_.show_error(this, "Invalid", "Values must be positive!");
        return;
    }
    // The size check and the result both use inches: in a unit of 25.4 to the inch, a typed 101.6
    // becomes 4.
    const RectangleSize size{to_inches(*width, unit_), to_inches(*height, unit_)};
    if (const auto problem = rectangle_size_problem(size.width, size.height, unit_)) {
        prompts_.show_error(this, "Invalid", QString::fromStdString(*problem));
        return;
    }
    // Stored before accept(), which ends the exec() that ask() is waiting in.
    result_ = size;
    accept();
}

void RectangleDimensionsDialog::on_cancel() {
    result_.reset();
    reject();
}

}  // namespace orvelle
