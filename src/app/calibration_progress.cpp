/*
 * Shows a small fixed window and forces it to paint inside the constructor, because no events run
 * during the work that follows.
 */
#include "app/calibration_progress.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace orvelle {

CalibrationProgress::CalibrationProgress(QWidget* parent)
    : window_(std::make_unique<QWidget>(parent, Qt::Dialog)) {
    window_->setWindowTitle("Calibrating...");
    window_->setFixedSize(300, 100);
    // Given the window as parent, the layout belongs to it, and addWidget hands the label over
    // too.
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 20, 0, 20);
    auto* label = new QLabel("Processing calibration images...");
    label->setFont(QFont("Arial", 10));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    window_->show();
    // The calibration that follows blocks the event loop: draw now.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // repaint() draws immediately, where update() would wait for the event loop.
    window_->repaint();
}

CalibrationProgress::~CalibrationProgress() { window_->close(); }

}  // namespace orvelle
