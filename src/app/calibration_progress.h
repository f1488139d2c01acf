#pragma once

#include <memory>

class QWidget;

namespace orvelle {

// The small "Calibrating..." window shown while the lens calibration blocks
// the event loop. It is drawn at once on construction and closed when the
// object goes, so every way out of the calibration closes it.
class CalibrationProgress {
  public:
    explicit CalibrationProgress(QWidget* parent);
    ~CalibrationProgress();
    CalibrationProgress(const CalibrationProgress&) = delete;
    CalibrationProgress& operator=(const CalibrationProgress&) = delete;

  private:
    std::unique_ptr<QWidget> window_;
};

}  // namespace orvelle
