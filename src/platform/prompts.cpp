/*
 * Asks the user through Qt's modal dialogs, each call returning once the user has answered.
 * Cancelling gives nullopt or an empty result, and ask_real repeats its question until the entry
 * is a finite number in range. The save chooser with options adds a check box, an offset row and a
 * summary line to Qt's own file dialog. Two lambdas keep these in step with the picked file type
 * and the tick, and the answer is read from the widgets after the dialog closes.
 */
#include "platform/prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <cmath>
#include <memory>

namespace orvelle {

QStringList picture_file_filters() {
    return {"Image files (*.png *.jpg *.jpeg *.bmp *.tiff)", "PNG files (*.png)",
            "JPEG files (*.jpg *.jpeg)", "All files (*.*)"};
}

void DialogPrompts::show_info(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::information(parent, title, text);
}

void DialogPrompts::show_warning(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::warning(parent, title, text);
}

void DialogPrompts::show_error(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::critical(parent, title, text);
}

bool DialogPrompts::ask_yes_no(QWidget* parent, const QString& title, const QString& text) {
    // Closing the box without an answer counts as no.
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

std::optional<double> DialogPrompts::ask_real(QWidget* parent, const QString& title,
                                              const QString& text, double initial, double minimum,
                                              double maximum) {
    // 17 significant digits let an unchanged entry read back as exactly the same double, at the
    // price of showing 0.1 as 0.10000000000000001.
    QString entered = QString::number(initial, 'g', 17);
    for (;;) {
        bool accepted = false;
        // `entered` is both the proposal and the result, so a refused entry comes back for editing
        // instead of the initial value.
        entered = QInputDialog::getText(parent, title, text, QLineEdit::Normal, entered, &accepted);
        if (!accepted) return std::nullopt;
        bool is_number = false;
        const double value = entered.trimmed().toDouble(&is_number);
        if (!is_number || !std::isfinite(value)) {
            QMessageBox::warning(parent, "Illegal value", "Not a valid number.\nPlease try again.");
            continue;
        }
        // Both limits are themselves allowed.
        if (value < minimum || value > maximum) {
            QMessageBox::warning(parent, "Illegal value",
                                 QString("The allowed range is %1 to %2.\nPlease try again.")
                                     .arg(minimum)
                                     .arg(maximum));
            continue;
        }
        return value;
    }
}

std::optional<QString> DialogPrompts::ask_text(QWidget* parent, const QString& title,
                                               const QString& text) {
    bool accepted = false;
    const QString entered =
        QInputDialog::getText(parent, title, text, QLineEdit::Normal, {}, &accepted);
    // An empty line that was accepted is returned as empty text, so callers can tell it from a
    // cancel.
    if (!accepted) return std::nullopt;
    return entered;
}

QString DialogPrompts::choose_open_file(QWidget* parent, const QString& title,
                                        const QString& start_folder, const QStringList& filters) {
    // Qt expects the filters as one string parted by ";;".
    return QFileDialog::getOpenFileName(parent, title, start_folder, filters.join(";;"));
}

QStringList DialogPrompts::choose_open_files(QWidget* parent, const QString& title,
                                             const QString& start_folder,
                                             const QStringList& filters) {
    return QFileDialog::getOpenFileNames(parent, title, start_folder, filters.join(";;"));
}

QString DialogPrompts::choose_save_file(QWidget* parent, const QString& title,
                                        const QString& start_folder, const QString& proposed_name,
                                        const QStringList& filters,
                                        const QString& default_extension) {
    // A dialog object is built because the static getSaveFileName takes no default suffix.
    QFileDialog dialog(parent, title, start_folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(filters);
    // Accepts the extension with or without its dot: ".pdf" becomes "pdf". Qt adds it only to a
    // name typed without one.
    dialog.setDefaultSuffix(default_extension.startsWith('.') ? default_extension.mid(1)
                                                              : default_extension);
    dialog.selectFile(QDir(start_folder).filePath(proposed_name));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

namespace {

// "*.svg" of "SVG - closed outlines (*.svg)", without the star.
QString type_suffix(const QString& type) {
    // Only a single pattern at the very end matches. "Image files (*.png *.jpg)" and "All files
    // (*.*)" give an empty suffix, so no extension is added.
    const QRegularExpressionMatch match = QRegularExpression(R"(\(\*\.(\w+)\)$)").match(type);
    return match.hasMatch() ? match.captured(1) : QString();
}

}  // namespace

std::optional<SaveChoice> DialogPrompts::choose_save_file_with_option(
    QWidget* parent, const QString& title, const QString& start_folder,
    const QString& proposed_name, const QStringList& types, int selected_type,
    const QString& check_text, bool checked, const QList<int>& check_types,
    const SaveOffset& offset, const SaveSummary& summary) {
    QFileDialog dialog(parent, title, start_folder);
    // The platform's own chooser has no room for a check box.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(types);
    const QString first = types.value(selected_type);
    dialog.selectNameFilter(first);
    dialog.setDefaultSuffix(type_suffix(first));
    dialog.selectFile(QDir(start_folder).filePath(proposed_name));
    // The added widgets have the dialog as parent or ancestor, which deletes them when it goes out
    // of scope.
    auto* box = new QCheckBox(check_text, &dialog);
    box->setChecked(checked);
    // The offset: a length with its unit, and what happens at corners.
    auto* offset_row = new QWidget(&dialog);
    auto* offset_layout = new QHBoxLayout(offset_row);
    offset_layout->setContentsMargins(0, 0, 0, 0);
    auto* offset_label = new QLabel("Offset (outlines outward, holes inward):", offset_row);
    auto* offset_text = new QLineEdit(offset.text, offset_row);
    offset_text->setObjectName("offset");
    offset_text->setPlaceholderText("0");
    offset_label->setBuddy(offset_text);
    auto* corners = new QComboBox(offset_row);
    corners->setObjectName("offset_corners");
    corners->addItems({"sharp corners", "round corners"});
    corners->setCurrentIndex(offset.round_corners ? 1 : 0);
    offset_layout->addWidget(offset_label);
    offset_layout->addWidget(offset_text, 1);
    offset_layout->addWidget(corners);
    // What will be written, in words, so a tick kept from the last export is seen.
    auto* summary_line = new QLabel(&dialog);
    summary_line->setObjectName("save_summary");
    summary_line->setWordWrap(true);
    summary_line->setVisible(static_cast<bool>(summary.text));
    // Shared because the lambdas are copied when captured and connected: follow_type writes the
    // index and every copy of follow_summary must see it.
    auto picked = std::make_shared<int>(selected_type);
    // `dialog` and `summary` are captured by reference, which holds because the connections end
    // with the dialog, inside this call.
    const auto follow_summary = [&dialog, box, summary_line, picked, &summary] {
        const int index = *picked;
        if (summary.title) dialog.setWindowTitle(summary.title(index));
        if (summary.text)
            summary_line->setText(summary.text(index, box->isEnabled() && box->isChecked()));
    };
    // Offered only with the types they work with; the tick is kept for them.
    const auto follow_type = [&dialog, box, offset_row, &types, &check_types, &offset, picked,
                              follow_summary](const QString& type) {
        // Keeps the extension in line with the type, so a bare name saved after switching to
        // "(*.svg)" ends in .svg.
        dialog.setDefaultSuffix(type_suffix(type));
        const int index = static_cast<int>(types.indexOf(type));
        *picked = index;
        // The box is disabled but not unticked, so the tick returns when a fitting type is picked
        // again. Readers of the tick must therefore test isEnabled as well.
        box->setEnabled(check_types.contains(index));
        offset_row->setEnabled(offset.types.contains(index));
        // Has to follow the enabling above, since the summary depends on whether the box is
        // enabled.
        follow_summary();
    };
    // Sets the starting state by hand, as the signals are connected only afterwards.
    follow_type(first);
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, follow_type);
    QObject::connect(box, &QCheckBox::toggled, &dialog, follow_summary);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        // rowCount is read afresh for each widget, so each gets a new row of its own at the
        // bottom, across all columns.
        grid->addWidget(box, grid->rowCount(), 0, 1, grid->columnCount());
        grid->addWidget(offset_row, grid->rowCount(), 0, 1, grid->columnCount());
        grid->addWidget(summary_line, grid->rowCount(), 0, 1, grid->columnCount());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    const QString path = dialog.selectedFiles().first();
    if (path.isEmpty()) return std::nullopt;
    // A tick or offset that the picked type does not offer is left out, even though its widget
    // still holds it. The offset goes back as typed, without being checked here, and the corner
    // choice is returned for any type.
    return SaveChoice{path, static_cast<int>(types.indexOf(dialog.selectedNameFilter())),
                      box->isEnabled() && box->isChecked(),
                      offset_row->isEnabled() ? offset_text->text() : QString(),
                      corners->currentIndex() == 1};
}

}  // namespace orvelle
