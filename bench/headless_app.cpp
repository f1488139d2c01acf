/*
 * Runs a CameraApp on a temporary home folder with silent prompts and a still camera, and removes
 * the folder afterwards.
 */
#include "headless_app.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace orvelle::bench {

namespace fs = std::filesystem;

HeadlessApp::HeadlessApp(const cv::Mat* frame) {
    std::string pattern = (fs::temp_directory_path() / "orvelle_bench_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    home_ = pattern;
    // The application takes its working folder from HOME.
    setenv("HOME", home_.c_str(), 1);
    AppServices services;
    services.prompts = &prompts_;
    services.desktop = &desktop_;
    // The camera keeps the pointer, so `frame` must outlive the application.
    services.make_camera = [this, frame] { return std::make_unique<StillCamera>(frame, &fresh_); };
    services.run_frame_timer = false;
    window_ = std::make_unique<QMainWindow>();
    app_ = std::make_unique<CameraApp>(window_.get(), services);
}

HeadlessApp::~HeadlessApp() {
    // The application goes before the window it was given, and the folder last, once neither can
    // use it.
    app_.reset();
    window_.reset();
    std::error_code ignored;
    fs::remove_all(home_, ignored);
}

}  // namespace orvelle::bench
