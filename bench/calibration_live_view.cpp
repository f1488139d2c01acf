// The main window in calibration mode with a board video playing through the
// camera seam, for looking at the live view (e.g. under Xvfb) and counting
// how evenly the frame timer ticks while the board search runs.
//
//   orvelle_live_view [--video=FILE] [--seconds=N] [--shot=FILE.png] [--mode=scan]
//
// Without a video, one is rendered first: the letter board sliding into view
// from the left, lying whole in view, then leaving at the right (1920 x 1080).
#include <QApplication>
#include <QMainWindow>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <opencv2/videoio.hpp>
#include <string>
#include <vector>

#include "app/camera_app.h"
#include "camera/camera_device.h"
#include "headless_app.h"
#include "parts.h"

namespace fs = std::filesystem;
using namespace orvelle;
using namespace orvelle::bench;
using Clock = std::chrono::steady_clock;

namespace {

std::string option(int argc, char** argv, const std::string& name, const std::string& fallback) {
    const std::string prefix = "--" + name + "=";
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind(prefix, 0) == 0) return argument.substr(prefix.size());
    }
    return fallback;
}

fs::path render_board_video(const fs::path& folder) {
    const cv::Size size(1920, 1080);
    const double height = 24.0, field = 16.0;
    const Lens lens = make_lens(size, size.width / field * height, -0.05, 0.01);
    const fs::path path = folder / "board.avi";
    cv::VideoWriter writer(path.string(), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 15, size);
    if (!writer.isOpened()) throw std::runtime_error("cannot write " + path.string());
    const int frames = 30;
    for (int k = 0; k < frames; ++k) {
        // The camera's aim runs from well right of the sheet to well left of
        // it, so the board enters, lies whole in view and leaves.
        const double aim_x = 20.0 - 24.0 * k / (frames - 1);
        Exposure exposure;
        exposure.supersample = 1;
        exposure.seed = static_cast<unsigned>(k + 1);
        const cv::Matx33d view =
            board_to_image(lens, {aim_x, 5.5}, height * 1.6, 4.0, -3.0, 2.0 + 0.2 * k);
        writer.write(photograph(lens, view, letter_board(), exposure));
        std::fprintf(stderr, "\rrendering frame %d/%d", k + 1, frames);
    }
    std::fprintf(stderr, "\n");
    return path;
}

// The video file as a camera: it starts again at its end, and every read is
// timed.
class VideoCamera final : public CameraDevice {
  public:
    VideoCamera(std::string path, std::vector<Clock::time_point>& reads)
        : path_(std::move(path)), reads_(reads) {}
    bool open(int, int) override { return device_.open_file(path_); }
    bool is_opened() const override { return device_.is_opened(); }
    bool set(int, double) override { return true; }
    double get(int property) const override { return device_.get(property); }
    bool read(cv::Mat& frame) override {
        reads_.push_back(Clock::now());
        if (device_.read(frame)) return true;
        device_.release();
        return device_.open_file(path_) && device_.read(frame);
    }
    void release() override { device_.release(); }

  private:
    std::string path_;
    std::vector<Clock::time_point>& reads_;
    VideoCaptureDevice device_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const fs::path home = fs::temp_directory_path() / "orvelle_live_view";
    fs::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    std::string video = option(argc, argv, "video", "");
    if (video.empty()) video = render_board_video(home).string();
    const int seconds = std::stoi(option(argc, argv, "seconds", "8"));
    const std::string shot = option(argc, argv, "shot", "");

    std::vector<Clock::time_point> reads;
    SilentPrompts prompts;  // answers Yes to "Start Calibration"
    NullDesktop desktop;
    AppServices services;
    services.prompts = &prompts;
    services.desktop = &desktop;
    services.make_camera = [&] { return std::make_unique<VideoCamera>(video, reads); };
    QMainWindow window;
    auto app = std::make_unique<CameraApp>(&window, services);
    if (option(argc, argv, "mode", "calibration") != "scan") app->start_calibration();

    QTimer::singleShot(seconds * 1000, [&] {
        if (!shot.empty()) window.grab().save(QString::fromStdString(shot));
        application.quit();
    });
    const Clock::time_point start = Clock::now();
    application.exec();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

    double longest = 0.0;
    for (std::size_t i = 1; i < reads.size(); ++i)
        longest = std::max(longest, std::chrono::duration<double>(reads[i] - reads[i - 1]).count());
    std::printf("ticks: %zu in %.1f s (%.1f per second), longest gap %.0f ms\n", reads.size(),
                elapsed, reads.size() / elapsed, longest * 1000.0);
    app.reset();
    return 0;
}
