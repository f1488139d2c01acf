#pragma once

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>
#include <string>

namespace orvelle {

// The camera as the program uses it: the seam between the commands and
// cv::VideoCapture, so tests can script devices and frames.
class CameraDevice {
  public:
    virtual ~CameraDevice() = default;

    // Opens device `index` with the given OpenCV backend (cv::CAP_DSHOW,
    // cv::CAP_ANY, ...). May throw; callers treat a throw as a failed open.
    virtual bool open(int index, int backend) = 0;
    virtual bool is_opened() const = 0;
    virtual bool set(int property, double value) = 0;
    virtual double get(int property) const = 0;
    // False when no frame could be read; `frame` is then left empty.
    virtual bool read(cv::Mat& frame) = 0;
    virtual void release() = 0;
};

// The real camera (or a video file, for tests on machines without one).
class VideoCaptureDevice final : public CameraDevice {
  public:
    bool open(int index, int backend) override;
    bool is_opened() const override;
    bool set(int property, double value) override;
    double get(int property) const override;
    bool read(cv::Mat& frame) override;
    void release() override;

    // Opens a video file instead of a device.
    bool open_file(const std::string& path);

  private:
    cv::VideoCapture capture_;
};

}  // namespace orvelle
