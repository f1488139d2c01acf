#include "app/lens_photo_run.h"

#include <QMetaObject>
#include <exception>
#include <utility>

namespace orvelle {

LensPhotoRun::LensPhotoRun(std::unique_ptr<CameraCalibration> engine,
                           std::vector<std::string> photos, std::optional<double> pixels_per_inch,
                           OnStep on_step, OnDone on_done)
    : engine_(std::move(engine)),
      photos_(std::move(photos)),
      on_step_(std::move(on_step)),
      on_done_(std::move(on_done)),
      thread_([this, pixels_per_inch] { run(pixels_per_inch); }) {}

LensPhotoRun::~LensPhotoRun() {
    cancel_ = true;
    {
        std::lock_guard lock(mutex_);
        tearing_down_ = true;
    }
    taken_.notify_all();
    thread_.join();
}

void LensPhotoRun::cancel() { cancel_ = true; }

void LensPhotoRun::report(const Step& step) {
    std::unique_lock lock(mutex_);
    const std::size_t number = ++steps_posted_;
    QMetaObject::invokeMethod(
        &receiver_,
        [this, step] {
            if (on_step_) on_step_(step);
            {
                std::lock_guard taken(mutex_);
                ++steps_taken_;
            }
            taken_.notify_all();
        },
        Qt::QueuedConnection);
    taken_.wait(lock, [this, number] { return tearing_down_ || steps_taken_ >= number; });
}

void LensPhotoRun::run(std::optional<double> pixels_per_inch) {
    CalibrationWatch watch;
    watch.photo = [this](std::size_t index, std::size_t count, const std::string& name) {
        report({index, count, name, false});
    };
    watch.fitting = [this] { report({0, 0, {}, true}); };
    watch.cancelled = [this] { return cancel_.load(); };
    LensRun outcome;
    try {
        outcome = run_lens_calibration(*engine_, photos_, pixels_per_inch, watch);
    } catch (const std::exception& error) {
        // The engine reports its own failures; this is for the unforeseen,
        // so the user still learns the run did not succeed.
        outcome.result = {false, 0.0, std::string("Calibration failed:\n\n") + error.what()};
    }
    QMetaObject::invokeMethod(
        &receiver_,
        [this, outcome = std::move(outcome)] {
            // Still running while `done` shows its boxes, so no second run
            // can replace this one from under its own call.
            if (on_done_) on_done_(outcome);
            running_ = false;
        },
        Qt::QueuedConnection);
}

}  // namespace orvelle
