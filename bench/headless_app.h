#pragma once

#include <QMainWindow>
#include <filesystem>
#include <memory>
#include <opencv2/core.hpp>

#include "app/camera_app.h"
#include "camera/camera_device.h"
#include "platform/desktop.h"
#include "platform/prompts.h"

namespace orvelle::bench {

// A camera that hands out one still frame without copying it, so a timed
// tick measures the program's work and not the camera read. A frame put into
// `*fresh` (made outside the timing) is handed over whole instead, once, as
// a real camera hands over a new buffer with every read.
class StillCamera final : public CameraDevice {
  public:
    StillCamera(const cv::Mat* frame, cv::Mat* fresh) : frame_(frame), fresh_(fresh) {}
    bool open(int, int) override { return opened_ = true; }
    bool is_opened() const override { return opened_; }
    bool set(int, double) override { return true; }
    double get(int) const override { return 0.0; }
    bool read(cv::Mat& frame) override {
        if (fresh_ != nullptr && !fresh_->empty()) {
            frame = std::move(*fresh_);
            fresh_->release();
        } else {
            frame = *frame_;
        }
        return !frame.empty();
    }
    void release() override { opened_ = false; }

  private:
    const cv::Mat* frame_;
    cv::Mat* fresh_;
    bool opened_ = false;
};

// Answers every box silently: yes to questions, cancel to prompts.
class SilentPrompts final : public Prompts {
  public:
    void show_info(QWidget*, const QString&, const QString&) override {}
    void show_warning(QWidget*, const QString&, const QString&) override {}
    void show_error(QWidget*, const QString&, const QString&) override {}
    bool ask_yes_no(QWidget*, const QString&, const QString&) override { return true; }
    std::optional<double> ask_real(QWidget*, const QString&, const QString&, double, double,
                                   double) override {
        return std::nullopt;
    }
    std::optional<QString> ask_text(QWidget*, const QString&, const QString&) override {
        return std::nullopt;
    }
    QString choose_open_file(QWidget*, const QString&, const QString&,
                             const QStringList&) override {
        return {};
    }
    QString choose_save_file(QWidget*, const QString&, const QString&, const QString&,
                             const QStringList&, const QString&) override {
        return {};
    }
    std::optional<SaveChoice> choose_save_file_with_option(QWidget*, const QString&, const QString&,
                                                           const QString&, const QStringList&, int,
                                                           const QString&, bool, const QList<int>&,
                                                           const SaveOffset&,
                                                           const SaveSummary&) override {
        return std::nullopt;
    }
};

class NullDesktop final : public Desktop {
  public:
    bool open_path(const QString&) override { return true; }
};

// The application object on a throw-away home folder, its camera showing
// `*frame` (which may be replaced between ticks), without the frame timer.
// A QApplication must exist.
class HeadlessApp {
  public:
    explicit HeadlessApp(const cv::Mat* frame);
    ~HeadlessApp();
    HeadlessApp(const HeadlessApp&) = delete;
    HeadlessApp& operator=(const HeadlessApp&) = delete;

    CameraApp& app() { return *app_; }
    // The camera's next read hands over `frame` itself, no longer shared.
    void hand_over(cv::Mat frame) { fresh_ = std::move(frame); }
    const std::filesystem::path& home() const { return home_; }

  private:
    std::filesystem::path home_;
    SilentPrompts prompts_;
    NullDesktop desktop_;
    cv::Mat fresh_;
    std::unique_ptr<QMainWindow> window_;
    std::unique_ptr<CameraApp> app_;
};

}  // namespace orvelle::bench
