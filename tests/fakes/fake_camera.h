#pragma once

#include <deque>
#include <map>
#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "camera/camera_device.h"

namespace orvelle::testing {

// A scripted camera device, as the program sees one device index.
struct FakeDeviceScript {
    bool present = true;
    bool throw_on_open = false;
    bool only_default_backend = false;  // refuses the DirectShow backend
    bool accept_autofocus = true;
    int open_delay_ms = 0;  // an open takes this long to answer, as a missing device can
    int max_width = 4608;   // a larger width request is cut to this
    int max_height = 3456;
    std::deque<cv::Mat> frames;  // delivered in order; when empty, `frame`
    cv::Mat frame;               // delivered on every read (empty: reads fail)
};

// The devices of a fake machine, shared by every handle made from it, with a
// record of what the program did to them.
class FakeCameraBus {
  public:
    std::map<int, FakeDeviceScript> devices;

    struct Call {
        int index;
        std::string what;  // "open", "open_default", "set", "read", "release"
        int property = 0;
        double value = 0.0;
    };
    std::vector<Call> calls;
    std::map<int, std::map<int, double>> properties;  // per device index

    // The handle factory for AppServices::make_camera.
    std::unique_ptr<CameraDevice> make();

    // Indices opened successfully, in order.
    std::vector<int> opened_indices() const;
    // The open attempts (any backend), in order, one entry per attempt.
    std::vector<int> tried_indices() const;
    // Last value set for a property of a device, or NaN.
    double last_set(int index, int property) const;
    int reads() const;
};

class FakeCamera final : public CameraDevice {
  public:
    explicit FakeCamera(FakeCameraBus& bus) : bus_(bus) {}
    bool open(int index, int backend) override;
    bool is_opened() const override { return opened_; }
    bool set(int property, double value) override;
    double get(int property) const override;
    bool read(cv::Mat& frame) override;
    void release() override;

  private:
    FakeCameraBus& bus_;
    int index_ = -1;
    bool opened_ = false;
};

}  // namespace orvelle::testing
