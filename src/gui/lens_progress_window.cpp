#include "gui/lens_progress_window.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

#include "gui/widget_style.h"

namespace orvelle {

LensProgressWindow::LensProgressWindow(QWidget* owner, std::function<void()> on_cancel)
    : QWidget(owner, Qt::Dialog), on_cancel_(std::move(on_cancel)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle("Calibrating Lens from Photos");
    setMinimumWidth(420);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    step_label = new QLabel("Starting...");
    step_label->setFont(arial(10));
    step_label->setWordWrap(true);
    layout->addWidget(step_label);
    bar = new QProgressBar;
    bar->setRange(0, 1);
    bar->reset();  // no step yet: the first photo's step is a change too
    layout->addWidget(bar);
    cancel_button = new QPushButton("Cancel");
    layout->addWidget(cancel_button, 0, Qt::AlignRight);
    connect(cancel_button, &QPushButton::clicked, this, &LensProgressWindow::ask_to_stop);
}

void LensProgressWindow::show_photo(std::size_t index, std::size_t count, const QString& name) {
    // The text first: whoever follows the bar reads the step it belongs to.
    if (cancel_button->isEnabled()) {
        step_label->setText(
            QString("Reading photo %1 of %2:\n%3").arg(index + 1).arg(count).arg(name));
    }
    // One step per photograph and one for the fit.
    bar->setRange(0, static_cast<int>(count) + 1);
    bar->setValue(static_cast<int>(index));
}

void LensProgressWindow::show_fitting() {
    if (cancel_button->isEnabled()) step_label->setText("Fitting the lens model...");
    bar->setValue(bar->maximum() - 1);
}

void LensProgressWindow::finish() {
    finished_ = true;
    close();
}

void LensProgressWindow::closeEvent(QCloseEvent* event) {
    if (finished_) {
        event->accept();
        return;
    }
    // The window goes when the run has ended, not before.
    event->ignore();
    ask_to_stop();
}

void LensProgressWindow::ask_to_stop() {
    if (!cancel_button->isEnabled()) return;
    cancel_button->setEnabled(false);
    step_label->setText("Stopping after the current step...");
    if (on_cancel_) on_cancel_();
}

}  // namespace orvelle
