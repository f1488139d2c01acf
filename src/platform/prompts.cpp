#include "platform/prompts.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <cmath>

namespace orvelle {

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
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

std::optional<double> DialogPrompts::ask_real(QWidget* parent, const QString& title,
                                              const QString& text, double initial, double minimum,
                                              double maximum) {
    QString entered = QString::number(initial, 'g', 17);
    for (;;) {
        bool accepted = false;
        entered = QInputDialog::getText(parent, title, text, QLineEdit::Normal, entered, &accepted);
        if (!accepted) return std::nullopt;
        bool is_number = false;
        const double value = entered.trimmed().toDouble(&is_number);
        if (!is_number || !std::isfinite(value)) {
            QMessageBox::warning(parent, "Illegal value", "Not a valid number.\nPlease try again.");
            continue;
        }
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
    if (!accepted) return std::nullopt;
    return entered;
}

QString DialogPrompts::choose_open_file(QWidget* parent, const QString& title,
                                        const QString& start_folder, const QStringList& filters) {
    return QFileDialog::getOpenFileName(parent, title, start_folder, filters.join(";;"));
}

QString DialogPrompts::choose_save_file(QWidget* parent, const QString& title,
                                        const QString& start_folder, const QString& proposed_name,
                                        const QStringList& filters,
                                        const QString& default_extension) {
    QFileDialog dialog(parent, title, start_folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(default_extension.startsWith('.') ? default_extension.mid(1)
                                                              : default_extension);
    dialog.selectFile(QDir(start_folder).filePath(proposed_name));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

}  // namespace orvelle
