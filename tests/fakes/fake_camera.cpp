/*
 * Plays scripted cameras for tests in place of real devices. Each handle works on the bus that
 * made it, so the device scripts, property values and call log outlive a handle and are shared
 * between handles. A handle logs a call before deciding its outcome, so refused calls appear in
 * the log too, and the bus queries are answered by scanning that log.
 */
#include "fakes/fake_camera.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <opencv2/videoio.hpp>
#include <stdexcept>
#include <thread>

namespace orvelle::testing {

std::unique_ptr<CameraDevice> FakeCameraBus::make() { return std::make_unique<FakeCamera>(*this); }

std::vector<int> FakeCameraBus::opened_indices() const {
    std::vector<int> result;
    for (const Call& call : calls) {
        if (call.what == "opened") result.push_back(call.index);
    }
    return result;
}

std::vector<int> FakeCameraBus::tried_indices() const {
    std::vector<int> result;
    for (const Call& call : calls) {
        if (call.what == "open") result.push_back(call.index);
    }
    return result;
}

// Searches from the newest call back. The log holds the value asked for, even if the set was
// refused or cut: a width of 5000 on a device with max_width 4608 gives 5000 here, while get()
// gives 4608.
double FakeCameraBus::last_set(int index, int property) const {
    for (auto call = calls.rbegin(); call != calls.rend(); ++call) {
        if (call->index == index && call->what == "set" && call->property == property)
            return call->value;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

int FakeCameraBus::reads() const {
    int n = 0;
    for (const Call& call : calls) n += call.what == "read" ? 1 : 0;
    return n;
}

bool FakeCamera::open(int index, int backend) {
    bus_.calls.push_back({index, backend == cv::CAP_ANY ? "open_default" : "open"});
    index_ = index;
    auto device = bus_.devices.find(index);
    // The delay comes before the presence check, so a scripted device that is absent can be slow
    // to answer as well.
    if (device != bus_.devices.end() && device->second.open_delay_ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(device->second.open_delay_ms));
    if (device == bus_.devices.end() || !device->second.present) return opened_ = false;
    if (device->second.throw_on_open) throw std::runtime_error("device busy");
    if (device->second.only_default_backend && backend != cv::CAP_ANY) return opened_ = false;
    opened_ = true;
    // Logged only on success, as a second entry after the attempt; opened_indices() relies on
    // this.
    bus_.calls.push_back({index, "opened"});
    return true;
}

bool FakeCamera::set(int property, double value) {
    bus_.calls.push_back({index_, "set", property, value});
    if (!opened_) return false;
    FakeDeviceScript& device = bus_.devices[index_];
    if (property == cv::CAP_PROP_AUTOFOCUS && !device.accept_autofocus) return false;
    if (property == cv::CAP_PROP_FRAME_WIDTH) value = std::min<double>(value, device.max_width);
    if (property == cv::CAP_PROP_FRAME_HEIGHT) value = std::min<double>(value, device.max_height);
    bus_.properties[index_][property] = value;
    return true;
}

double FakeCamera::get(int property) const {
    const auto device = bus_.properties.find(index_);
    if (device == bus_.properties.end()) return 0.0;
    const auto value = device->second.find(property);
    return value == device->second.end() ? 0.0 : value->second;
}

bool FakeCamera::read(cv::Mat& frame) {
    bus_.calls.push_back({index_, "read"});
    if (!opened_) return false;
    FakeDeviceScript& device = bus_.devices[index_];
    if (!device.frames.empty()) {
        // Cloned so that a caller drawing on its frame leaves the script's image untouched.
        frame = device.frames.front().clone();
        device.frames.pop_front();
    } else {
        frame = device.frame.clone();
    }
    // An empty Mat in the queue makes just that one read fail.
    return !frame.empty();
}

void FakeCamera::release() {
    bus_.calls.push_back({index_, "release"});
    opened_ = false;
}

}  // namespace orvelle::testing
