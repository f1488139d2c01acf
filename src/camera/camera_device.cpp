/*
 * Forwards camera calls to one cv::VideoCapture, which serves a live device or a video file alike;
 * only reading adds a check.
 */
#include "camera/camera_device.h"

namespace orvelle {

bool VideoCaptureDevice::open(int index, int backend) { return capture_.open(index, backend); }

bool VideoCaptureDevice::open_file(const std::string& path) { return capture_.open(path); }

bool VideoCaptureDevice::is_opened() const { return capture_.isOpened(); }

bool VideoCaptureDevice::set(int property, double value) { return capture_.set(property, value); }

double VideoCaptureDevice::get(int property) const { return capture_.get(property); }

bool VideoCaptureDevice::read(cv::Mat& frame) {
    // A read that reports success but yields an empty image also counts as failure.
    if (!capture_.read(frame) || frame.empty()) {
        // A reused Mat could otherwise still hold the previous frame's pixels.
        frame.release();
        return false;
    }
    return true;
}

void VideoCaptureDevice::release() { capture_.release(); }

}  // namespace orvelle
