#pragma once

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "calibration/calibration.h"
#include "calibration/lens_run.h"

namespace orvelle {

// A lens calibration from photograph files on a thread of its own, so the
// window stays live and the user can stop it. The thread waits until the
// event loop has taken each step before it reads the next photograph: what
// the window shows is never behind, and a stop asked for at a step takes
// effect before the next photograph.
class LensPhotoRun {
  public:
    struct Step {
        std::size_t index = 0;  // the photograph now read, from 0
        std::size_t count = 0;
        std::string name;
        bool fitting = false;  // all read: the model is being fitted (no index)
    };
    // Both are called on the event loop's thread; `done` once, last.
    using OnStep = std::function<void(const Step&)>;
    using OnDone = std::function<void(const LensRun&)>;

    // Calibrates `engine` (the run's own, untouched by anyone else while
    // the run lasts) from `photos`, storing the result on success.
    LensPhotoRun(std::unique_ptr<CameraCalibration> engine, std::vector<std::string> photos,
                 std::optional<double> pixels_per_inch, OnStep on_step, OnDone on_done);
    // Asks the run to stop and waits for the thread; nothing is called back
    // afterwards.
    ~LensPhotoRun();
    LensPhotoRun(const LensPhotoRun&) = delete;
    LensPhotoRun& operator=(const LensPhotoRun&) = delete;

    // Asks the run to stop at its next step; the calibration in force and
    // its record stay as they were.
    void cancel();
    bool cancelled() const { return cancel_.load(); }
    // Until `done` has returned.
    bool running() const { return running_; }
    // The calibrated engine; read it once `done` was called.
    const CameraCalibration& engine() const { return *engine_; }

  private:
    void run(std::optional<double> pixels_per_inch);
    // On the thread: hands the step to the event loop and waits until it
    // was taken (or the run is being torn down).
    void report(const Step& step);

    std::unique_ptr<CameraCalibration> engine_;
    std::vector<std::string> photos_;
    OnStep on_step_;
    OnDone on_done_;
    std::atomic<bool> cancel_{false};
    bool running_ = true;  // event-loop side only

    std::mutex mutex_;
    std::condition_variable taken_;
    std::size_t steps_posted_ = 0;
    std::size_t steps_taken_ = 0;
    bool tearing_down_ = false;

    // Lives on the event loop's thread: what the thread posts runs there,
    // and goes unrun once this object is gone.
    QObject receiver_;
    std::thread thread_;  // last: starts once everything above exists
};

}  // namespace orvelle
