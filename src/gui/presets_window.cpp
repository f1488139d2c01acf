/*
 * Shows a modal list of preset names and passes Load and Delete on to callbacks. The list widget
 * is the only store of the names: selected_name, remove_name and names all read or change its
 * rows. The owner sets on_load and on_delete before calling show, which blocks until the dialog
 * ends; a callback can ask for the selected name, act on it, and then remove the row or close the
 * window itself.
 */
#include "gui/presets_window.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "gui/widget_style.h"

namespace orvelle {

PresetsWindow::PresetsWindow(QWidget* parent, const std::vector<std::string>& names) {
    dialog = new QDialog(parent);
    dialog->setWindowTitle("Manage Presets");
    dialog->resize(350, 420);
    dialog->setModal(true);

    auto* content = new QVBoxLayout(dialog);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);

    auto* heading = new QLabel("Saved Presets");
    heading->setFont(arial(11, true));
    heading->setAlignment(Qt::AlignHCenter);
    content->addSpacing(15);
    content->addWidget(heading);
    content->addSpacing(5);

    list = new QListWidget;
    list->setFont(arial(10));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    for (const std::string& name : names) list->addItem(QString::fromStdString(name));
    // The entry that looks chosen is the chosen one: the first from the start.
    list->setCurrentRow(0);
    auto* list_row = new QHBoxLayout;
    list_row->setContentsMargins(15, 5, 15, 5);
    list_row->addWidget(list);
    content->addLayout(list_row, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    buttons->setContentsMargins(0, 15, 0, 15);
    buttons->addStretch(1);
    // The reference captures last only as long as the constructor, which is enough because the
    // helper runs here alone; the handlers capture just this. Auto-default is switched off so that
    // a button taking the focus does not take Return away from Load Selected.
    const auto add_button = [&](const char* text, auto handler) {
        auto* button = new QPushButton(text);
        button->setAutoDefault(false);
        QObject::connect(button, &QPushButton::clicked, dialog, handler);
        buttons->addSpacing(5);
        buttons->addWidget(button);
        buttons->addSpacing(5);
        return button;
    };
    // Return presses it; Escape cancels, as in any dialog.
    add_button("Load Selected", [this] {
        // The callback is looked up at the click, so it can be assigned after construction; while
        // it is empty the button does nothing.
        if (on_load) on_load();
    })->setDefault(true);
    add_button("Delete Selected", [this] {
        if (on_delete) on_delete();
    });
    add_button("Close", [this] { close(); });
    buttons->addStretch(1);
    content->addLayout(buttons);
}

// The list, labels and buttons are children of the dialog and are deleted with it.
PresetsWindow::~PresetsWindow() { delete dialog; }

// Runs a nested event loop, so button callbacks run before this returns.
void PresetsWindow::show() { dialog->exec(); }

// Ends the loop in show() the same way Escape does.
void PresetsWindow::close() { dialog->reject(); }

std::optional<std::string> PresetsWindow::selected_name() const {
    const QList<QListWidgetItem*> selected = list->selectedItems();
    if (!selected.isEmpty()) return selected.front()->text().toStdString();
    // The highlighted entry counts even when a click took away its selection.
    if (const QListWidgetItem* current = list->currentItem()) return current->text().toStdString();
    // Reached when the list has neither a selected nor a current row, as when it is empty.
    return std::nullopt;
}

void PresetsWindow::remove_name(const std::string& name) {
    const QString text = QString::fromStdString(name);
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->text() == text) {
            // takeItem hands ownership to the caller, so the item has to be deleted here. Removing
            // row 2 of three leaves two rows, and min(2, 1) moves the highlight to row 1. Only the
            // first match goes, and an unknown name changes nothing.
            delete list->takeItem(row);
            // The neighbour that takes its place is highlighted and chosen.
            if (list->count() > 0) list->setCurrentRow(std::min(row, list->count() - 1));
            return;
        }
    }
}

std::vector<std::string> PresetsWindow::names() const {
    std::vector<std::string> result;
    for (int row = 0; row < list->count(); ++row)
        result.push_back(list->item(row)->text().toStdString());
    return result;
}

}  // namespace orvelle
