#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "camera/camera_device.h"

namespace orvelle {

// Opens a camera on a thread of its own: a device that is not there can
// take seconds to say so, and the window stays live meanwhile.
class CameraProbe {
  public:
    // Opens one device index; null when it cannot. Runs on the probe thread,
    // so it must not touch anything the event loop owns.
    using Open = std::function<std::unique_ptr<CameraDevice>(int index)>;
    struct Result {
        std::unique_ptr<CameraDevice> device;  // null when no index opened
        int index = -1;
    };
    // Runs on the event-loop thread once the probe has ended.
    using Done = std::function<void(Result)>;

    // Tries `indices` in order until one opens.
    CameraProbe(std::vector<int> indices, Open open, Done done);
    // Waits for the probe to end; `done` is not called afterwards.
    ~CameraProbe();
    CameraProbe(const CameraProbe&) = delete;
    CameraProbe& operator=(const CameraProbe&) = delete;

    // Until `done` has run.
    bool running() const { return running_; }

  private:
    std::unique_ptr<QObject> receiver_;  // delivers the result to the event loop
    std::atomic<bool> running_{true};
    std::thread thread_;
};

}  // namespace orvelle
