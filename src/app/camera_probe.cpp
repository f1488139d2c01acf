/*
 * Tries the camera indices in turn on a worker thread and queues the first device that opens, or
 * an empty result with index -1, to the event loop, where the callback takes it over.
 */
#include "app/camera_probe.h"

#include <utility>

namespace orvelle {

CameraProbe::CameraProbe(std::vector<int> indices, Open open, Done done)
    : receiver_(std::make_unique<QObject>()) {
    QObject* receiver = receiver_.get();
    thread_ = std::thread([this, receiver, indices = std::move(indices), open = std::move(open),
                           done = std::move(done)]() mutable {
        // Result is move-only, so the queued lambda shares it by pointer and stays copyable.
        auto result = std::make_shared<Result>();
        for (int index : indices) {
            if (std::unique_ptr<CameraDevice> device = open(index)) {
                result->device = std::move(device);
                result->index = index;
                break;
            }
        }
        // Queued to the receiver, which lives on the event-loop thread; a
        // receiver deleted first drops the call.
        QMetaObject::invokeMethod(
            receiver,
            [this, result, done = std::move(done)] {
                // Cleared first, so `done` already sees running() as false.
                running_ = false;
                done(std::move(*result));
            },
            Qt::QueuedConnection);
    });
}

CameraProbe::~CameraProbe() {
    // The join comes first because the thread uses the receiver until it ends.
    if (thread_.joinable()) thread_.join();
    receiver_.reset();
}

}  // namespace orvelle
