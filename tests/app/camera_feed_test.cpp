/*
 * Drives the camera side of the window against scripted fake devices: opening with fallback, the
 * order of property requests, the frame tick, the sliders and changing the camera while the event
 * loop runs. Devices are mostly set up before start is called, since starting already opens a
 * camera and may take a frame. What the window did is then read from the recorded calls, the
 * prompts, the printed text and the widgets. One test reads a real video file instead of a fake.
 */
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <opencv2/videoio.hpp>

#include "app/camera_view.h"
#include "fakes/app_fixture.h"

namespace orvelle::testing {
namespace {

// Rows come first in cv::Mat, so height goes before width; three equal 8-bit channels make the
// channel order irrelevant to the checks.
cv::Mat grey_frame(int width, int height, int value) {
    return cv::Mat(height, width, CV_8UC3, cv::Scalar::all(value));
}

class CameraFeedTest : public AppFixture {};

TEST_F(CameraFeedTest, AdjustmentReflectsNegativeValuesAndClamps) {
    start();
    // The expected byte is |in * contrast + brightness|, rounded and capped at 255: 20 - 50 = -30
    // gives 30, 200 * 3 + 100 = 700 gives 255, and 101 * 0.5 + 10 = 60.5 rounds to the even 60.
    const struct {
        int brightness;
        double contrast;
        int in, out;
    } cases[] = {{-50, 1.0, 20, 30}, {100, 3.0, 200, 255}, {0, 1.0, 77, 77}, {10, 0.5, 101, 60}};
    for (const auto& c : cases) {
        app->settings().brightness = c.brightness;
        app->settings().contrast = c.contrast;
        const cv::Mat frame(2, 2, CV_8UC3, cv::Scalar::all(c.in));
        const cv::Mat adjusted = app->apply_image_adjustments(frame);
        EXPECT_EQ(adjusted.at<cv::Vec3b>(1, 1)[0], c.out) << c.brightness << " " << c.contrast;
        EXPECT_EQ(frame.at<cv::Vec3b>(0, 0)[0], c.in);  // input untouched
    }
}

// Which devices exist, the stored index, and what must happen.
struct FallbackCase {
    const char* name;
    // Of devices 0 to 2, those not listed here are marked absent.
    std::vector<int> present;
    int stored_index;
    std::vector<int> tried;
    int active_index;  // -1: none
    // Lines that must appear in the output; their order is not checked.
    std::vector<std::string> printed;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in place of
// the struct's raw bytes.
void PrintTo(const FallbackCase& c, std::ostream* out) { *out << c.name; }

class CameraFallbackTest : public AppFixture, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(CameraFallbackTest, TriesDevicesInTheFallbackOrder) {
    const FallbackCase& c = GetParam();
    for (int index : {0, 1, 2}) cameras.devices[index].present = false;
    for (int index : c.present) {
        cameras.devices[index].present = true;
        cameras.devices[index].frame = grey_frame(64, 48, 100);
    }
    // The stored index comes from the settings record; before it is loaded
    // the constructor runs with 0, so drive the sequence again by hand.
    start(false);
    // The start above has already tried cameras and may have shown a box; those records are
    // dropped so that only the sequence below is compared.
    cameras.calls.clear();
    prompts.clear();
    StdoutCapture out;
    app->settings().camera_index = c.stored_index;
    app->start_camera();
    const std::string printed = out.take();

    EXPECT_EQ(cameras.tried_indices(), c.tried);
    for (const std::string& line : c.printed) {
        EXPECT_NE(printed.find(line + "\n"), std::string::npos) << line << "\nin:\n" << printed;
    }
    if (c.active_index >= 0) {
        EXPECT_TRUE(app->camera_active);
        // The index that answered replaces the stored one in the settings, so with 2 stored and
        // only 0 present the record ends at 0.
        EXPECT_EQ(app->settings().camera_index, c.active_index);
        EXPECT_EQ(app->widgets().status_label->text(),
                  QString("Camera %1: Active ✓").arg(c.active_index));
        EXPECT_NE(app->widgets().status_label->styleSheet().indexOf("green"), -1);
        EXPECT_EQ(app->widgets().camera_combo->currentText(), QString::number(c.active_index));
        EXPECT_TRUE(app->widgets().capture_btn->isEnabled());
        EXPECT_TRUE(prompts.shown().empty());
    } else {
        EXPECT_FALSE(app->camera_active);
        EXPECT_EQ(app->widgets().status_label->text(), "Camera: Not Found ✗");
        EXPECT_FALSE(app->widgets().capture_btn->isEnabled());
        // One box for the whole sequence, however many devices were tried.
        ASSERT_EQ(prompts.shown().size(), 1u);
        EXPECT_EQ(prompts.last().title, "Camera Error");
    }
}

// With 1 stored the order is 1, then 0, then a pass over 1 and 2, so camera 1 is tried twice and
// the second and third messages both name camera 0 as missing. With 0 stored the sequence ends
// after 0 even though camera 1 is present. The last argument names each instance after its case,
// so the case names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Orders, CameraFallbackTest,
    ::testing::Values(FallbackCase{"StoredTwoFallsBackToZero",
                                   {0},
                                   2,
                                   {2, 0},
                                   0,
                                   {"Camera 2 not available, trying camera 0..."}},
                      FallbackCase{"StoredZeroTriesNothingElse", {1}, 0, {0}, -1, {}},
                      FallbackCase{"StoredOneTriesOneZeroOneTwo",
                                   {2},
                                   1,
                                   {1, 0, 1, 2},
                                   2,
                                   {"Camera 1 not available, trying camera 0...",
                                    "Camera 0 not available, trying camera 1...",
                                    "Camera 0 not available, trying camera 2..."}},
                      FallbackCase{"StoredOnePresent", {0, 1}, 1, {1}, 1, {}},
                      FallbackCase{"NothingAnywhere", {}, 2, {2, 0, 1, 2}, -1, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A camera that falls short of the first resolution is asked for 1920 x 1080 once, and no third
// size follows although 1280 x 720 is less than that as well. Autofocus is set before the focus
// value, and auto exposure before the exposure value.
TEST_F(CameraFeedTest, OpenSetsResolutionFocusAndExposureInOrder) {
    cameras.devices[0].frame = grey_frame(64, 48, 100);
    cameras.devices[0].max_width = 1280;  // cannot do 4608 x 3456
    cameras.devices[0].max_height = 720;
    StdoutCapture out;
    start(false);
    std::vector<std::pair<int, double>> sets;
    for (const auto& call : cameras.calls) {
        if (call.what == "set") sets.emplace_back(call.property, call.value);
    }
    const std::vector<std::pair<int, double>> expected = {
        {cv::CAP_PROP_FRAME_WIDTH, 4608}, {cv::CAP_PROP_FRAME_HEIGHT, 3456},
        {cv::CAP_PROP_FRAME_WIDTH, 1920}, {cv::CAP_PROP_FRAME_HEIGHT, 1080},
        {cv::CAP_PROP_AUTOFOCUS, 0},      {cv::CAP_PROP_FOCUS, 128},
        {cv::CAP_PROP_AUTO_EXPOSURE, 1},  {cv::CAP_PROP_EXPOSURE, -6},
    };
    EXPECT_EQ(sets, expected);
    EXPECT_NE(out.take().find("Anti-flicker enabled: Exposure set to -6 (camera: -6.0)\n"),
              std::string::npos);
}

// The device is given no size limit here, so the first request is met and a second one would raise
// the count to 2.
TEST_F(CameraFeedTest, FullResolutionCameraIsNotAskedForLess) {
    cameras.devices[0].frame = grey_frame(64, 48, 100);
    cameras.devices[0].accept_autofocus = false;
    start(false);
    int width_requests = 0;
    bool focus_set = false;
    for (const auto& call : cameras.calls) {
        width_requests += call.what == "set" && call.property == cv::CAP_PROP_FRAME_WIDTH;
        focus_set |= call.what == "set" && call.property == cv::CAP_PROP_FOCUS;
    }
    EXPECT_EQ(width_requests, 1);
    EXPECT_FALSE(focus_set) << "a camera that refuses manual focus keeps its own";
}

TEST_F(CameraFeedTest, ExceptionWhileOpeningIsPrintedAndTheNextDeviceTried) {
    cameras.devices[1].throw_on_open = true;
    cameras.devices[0].frame = grey_frame(64, 48, 100);
    start(false);
    StdoutCapture out;
    app->settings().camera_index = 1;
    app->start_camera();
    EXPECT_NE(out.take().find("Error accessing camera 1: device busy\n"), std::string::npos);
    EXPECT_TRUE(app->camera_active);
    EXPECT_EQ(app->settings().camera_index, 0);
}

TEST_F(CameraFeedTest, DefaultBackendIsTriedWhenDirectShowFails) {
    cameras.devices[0].only_default_backend = true;
    cameras.devices[0].frame = grey_frame(64, 48, 100);
    start(false);
    EXPECT_TRUE(app->camera_active);
}

TEST_F(CameraFeedTest, TickPaintsOnlyInLiveModeButReadsInEveryMode) {
    cameras.devices[0].frame = grey_frame(640, 480, 100);
    start(false);
    app->widgets().canvas->show_message("marker");
    app->view_mode.set(kLoadedImage);
    const int reads_before = cameras.reads();
    app->update_frame();
    // The device is read once per tick although nothing is painted, as the unchanged message
    // shows.
    EXPECT_EQ(cameras.reads(), reads_before + 1);
    EXPECT_EQ(app->widgets().canvas->message(), "marker");

    app->view_mode.set(kLiveCamera);
    app->settings().brightness = -50;  // 100 -> 50
    app->update_frame();
    const QImage& shown = app->widgets().canvas->picture();
    ASSERT_FALSE(shown.isNull());
    // 640 x 480 scaled by 1.25 fills the 800 x 600 view without bars, so pixel (400, 300) lies
    // inside the picture.
    EXPECT_EQ(shown.size(), QSize(800, 600));
    EXPECT_EQ(qRed(shown.pixel(400, 300)), 50);
}

TEST_F(CameraFeedTest, FailedReadPaintsNothing) {
    cameras.devices[0].frames.push_back(grey_frame(640, 480, 100));
    start(false);  // the first tick takes the only frame
    ASSERT_FALSE(app->widgets().canvas->picture().isNull());
    app->widgets().canvas->show_message("kept");
    app->update_frame();  // no frame any more
    EXPECT_EQ(app->widgets().canvas->message(), "kept");
}

TEST_F(CameraFeedTest, ZoomedLiveViewShowsTheCroppedAdjustedPart) {
    // Left half dark, right half bright: at 2x zoom panned right, only bright shows.
    cv::Mat frame = grey_frame(800, 600, 40);
    frame(cv::Rect(400, 0, 400, 600)).setTo(cv::Scalar::all(200));
    cameras.devices[0].frame = frame;
    start(false);
    app->zoom_level = 2.0;
    // At 2x the window is 400 columns wide and starts at 200 when centred. The pan is in picture
    // pixels divided by the zoom, so -100 moves it another 200 to the right.
    app->pan_x = -100;  // shows columns 400..799
    app->settings().contrast = 0.5;
    app->update_frame();
    const QImage& shown = app->widgets().canvas->picture();
    // Sampled near both sides: 200 * 0.5 = 100 for the bright half, where a dark column would give
    // 40 * 0.5 = 20.
    EXPECT_EQ(qGreen(shown.pixel(10, 300)), 100);
    EXPECT_EQ(qGreen(shown.pixel(790, 300)), 100);
}

TEST_F(CameraFeedTest, SlidersUpdateFieldsLabelsAndCamera) {
    cameras.devices[0].frame = grey_frame(64, 48, 100);
    start(false);
    StdoutCapture out;
    app->widgets().brightness_slider->setValue(-37);
    EXPECT_EQ(app->settings().brightness, -37);
    EXPECT_EQ(app->widgets().brightness_label->text(), "-37");
    // The slider holds hundredths, so 150 stands for a contrast of 1.5.
    app->widgets().contrast_slider->setValue(150);
    EXPECT_DOUBLE_EQ(app->settings().contrast, 1.5);
    EXPECT_EQ(app->widgets().contrast_label->text(), "1.5");
    app->widgets().focus_slider->setValue(40);
    EXPECT_EQ(app->settings().focus, 40);
    EXPECT_EQ(app->widgets().focus_label->text(), "40");
    EXPECT_EQ(cameras.last_set(0, cv::CAP_PROP_FOCUS), 40);
    // Unlike focus, a moved exposure slider reaches the label and the camera but not the settings
    // field, which stays at -6.
    app->widgets().exposure_slider->setValue(-9);
    EXPECT_EQ(app->widgets().exposure_label->text(), "-9");
    EXPECT_EQ(cameras.last_set(0, cv::CAP_PROP_EXPOSURE), -9);
    EXPECT_EQ(app->settings().exposure, -6) << "the field only carries stored values";
    EXPECT_NE(out.take().find("Exposure set to -9 (camera reports: -9.0)\n"), std::string::npos);
}

TEST_F(CameraFeedTest, FocusWithoutCameraChangesOnlyFieldAndLabel) {
    start(false);
    // The attempts made while starting are dropped, so an empty list shows that the slider itself
    // reached no device.
    cameras.calls.clear();
    app->widgets().focus_slider->setValue(77);
    EXPECT_EQ(app->settings().focus, 77);
    EXPECT_EQ(app->widgets().focus_label->text(), "77");
    EXPECT_TRUE(cameras.calls.empty());
}

TEST_F(CameraFeedTest, ResetImageLeavesFocusAndSetsExposure) {
    cameras.devices[0].frame = grey_frame(64, 48, 100);
    start(false);
    // Each slider leaves its reset value first; otherwise the checks could pass without a reset.
    // Focus goes to 10 to show that it stays there.
    app->widgets().brightness_slider->setValue(20);
    app->widgets().contrast_slider->setValue(250);
    app->widgets().focus_slider->setValue(10);
    app->widgets().exposure_slider->setValue(-11);
    app->reset_image_adjustments();
    EXPECT_EQ(app->settings().brightness, 0);
    EXPECT_DOUBLE_EQ(app->settings().contrast, 1.0);
    EXPECT_EQ(app->widgets().brightness_slider->value(), 0);
    EXPECT_EQ(app->widgets().contrast_slider->value(), 100);
    EXPECT_EQ(app->widgets().exposure_slider->value(), -6);
    EXPECT_EQ(app->widgets().brightness_label->text(), "0");
    EXPECT_EQ(app->widgets().contrast_label->text(), "1.0");
    EXPECT_EQ(app->widgets().exposure_label->text(), "-6");
    EXPECT_EQ(app->widgets().focus_slider->value(), 10);
    EXPECT_EQ(app->settings().focus, 10);
    EXPECT_EQ(cameras.last_set(0, cv::CAP_PROP_EXPOSURE), -6);
}

TEST_F(CameraFeedTest, ChangingCameraReopensThroughTheSelector) {
    cameras.devices[0].frame = grey_frame(64, 48, 100);
    cameras.devices[1].frame = grey_frame(64, 48, 100);
    start(false);
    // change_camera returns before the camera has answered, so the probe must be waited for;
    // qWaitFor keeps the event loop running meanwhile. A failed ASSERT inside the lambda leaves
    // only the lambda, not the test.
    const auto change_and_wait = [this](int index) {
        app->change_camera(index);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !app->camera_probe_running(); }, 5000));
    };
    change_and_wait(1);
    EXPECT_EQ(app->settings().camera_index, 1);
    EXPECT_EQ(app->widgets().status_label->text(), "Camera 1: Active ✓");
    EXPECT_EQ(app->widgets().camera_combo->currentText(), "1");
    // Picking the camera in use reopens it.
    const size_t opens = cameras.opened_indices().size();
    change_and_wait(1);
    EXPECT_EQ(cameras.opened_indices().size(), opens + 1);
}

// A camera that takes seconds to answer is waited for off the event loop:
// the window keeps handling events, says it is connecting, and takes no
// second change meanwhile.
TEST_F(CameraFeedTest, ChangingCameraKeepsTheWindowLiveWhileTheCameraAnswers) {
    cameras.devices[0].frame = grey_frame(64, 48, 100);
    cameras.devices[2].present = false;
    // Two backends at 400 ms keep the probe busy for about 800 ms, which leaves room for the
    // checks before it ends.
    cameras.devices[2].open_delay_ms = 400;  // each of the two backends
    start(false);
    prompts.clear();

    const auto started = std::chrono::steady_clock::now();
    app->change_camera(2);
    const auto returned = std::chrono::steady_clock::now() - started;
    // The limit is below one 400 ms open, so a change that opened the device on this thread would
    // exceed it.
    EXPECT_LT(returned, std::chrono::milliseconds(300));
    EXPECT_EQ(app->widgets().status_label->text(), "Camera 2: Connecting...");
    EXPECT_FALSE(app->widgets().camera_combo->isEnabled());
    EXPECT_FALSE(app->widgets().capture_btn->isEnabled());
    EXPECT_TRUE(app->camera_probe_running());
    EXPECT_NE(QApplication::overrideCursor(), nullptr);

    // The event loop runs while the probe waits: a timer fires on time.
    bool ticked = false;
    QTimer::singleShot(50, [&ticked] { ticked = true; });
    EXPECT_TRUE(QTest::qWaitFor([&ticked] { return ticked; }, 300));
    EXPECT_TRUE(app->camera_probe_running());
    app->change_camera(1);  // ignored while the first one is open
    ASSERT_TRUE(QTest::qWaitFor([this] { return !app->camera_probe_running(); }, 5000));

    // Camera 2 is not there, so the others are tried as at start-up: 0 answers.
    EXPECT_EQ(app->widgets().status_label->text(), "Camera 0: Active ✓");
    EXPECT_EQ(app->settings().camera_index, 0);
    EXPECT_TRUE(app->widgets().camera_combo->isEnabled());
    EXPECT_TRUE(app->widgets().capture_btn->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(prompts.count(ScriptedPrompts::Kind::Error), 0);
    // Fallback from 2 goes to 0, which answers, so a 1 in this list could come only from the
    // second change.
    const std::vector<int> tried = cameras.tried_indices();
    EXPECT_EQ(std::count(tried.begin(), tried.end(), 1), 0) << "the second change was ignored";
}

TEST_F(CameraFeedTest, NoCameraAnsweringAChangeIsSaidOnceItIsKnown) {
    cameras.devices[0].frame = grey_frame(64, 48, 100);
    start(false);
    cameras.devices[0].present = false;
    prompts.clear();
    app->change_camera(0);
    EXPECT_EQ(prompts.shown().size(), 0u) << "no box before the camera has answered";
    ASSERT_TRUE(QTest::qWaitFor([this] { return !app->camera_probe_running(); }, 5000));
    EXPECT_EQ(app->widgets().status_label->text(), "Camera: Not Found ✗");
    EXPECT_FALSE(app->widgets().capture_btn->isEnabled());
    ASSERT_EQ(prompts.count(ScriptedPrompts::Kind::Error), 1);
    EXPECT_EQ(prompts.last().title, "Camera Error");
}

// The real VideoCapture path, against a video file since this machine has no camera.
TEST(VideoCaptureDevice, ReadsFramesOfAVideoFile) {
    TempDir dir;
    const std::string path = (dir.path() / "clip.avi").string();
    {
        // The scope destroys the writer before the device opens the path, because the AVI is
        // completed only when its writer is released.
        cv::VideoWriter writer(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 10,
                               cv::Size(320, 240));
        ASSERT_TRUE(writer.isOpened());
        for (int i = 0; i < 3; ++i) writer.write(cv::Mat(240, 320, CV_8UC3, cv::Scalar(0, 0, 200)));
    }
    VideoCaptureDevice device;
    ASSERT_TRUE(device.open_file(path));
    EXPECT_TRUE(device.is_opened());
    EXPECT_EQ(device.get(cv::CAP_PROP_FRAME_WIDTH), 320);
    cv::Mat frame;
    int frames = 0;
    while (device.read(frame)) {
        EXPECT_EQ(frame.size(), cv::Size(320, 240));
        // Channel 2 is red in OpenCV's BGR order and was written as 200; Motion JPEG is lossy, so
        // the check allows a margin.
        EXPECT_GT(frame.at<cv::Vec3b>(120, 160)[2], 150);
        ++frames;
    }
    EXPECT_EQ(frames, 3);
    EXPECT_TRUE(frame.empty()) << "a failed read leaves no stale frame";
    device.release();
    EXPECT_FALSE(device.is_opened());
    EXPECT_FALSE(device.open(97, cv::CAP_ANY)) << "no such device here";
}

}  // namespace
}  // namespace orvelle::testing

namespace orvelle::testing {
namespace {

TEST_F(CameraFeedTest, AdjustmentEqualsConvertScaleAbsForEveryValue) {
    start();
    cv::Mat frame(64, 64, CV_8UC3);
    // 64 x 64 x 3 gives 12288 random samples over 0 to 255, the upper bound 256 being exclusive.
    cv::randu(frame, 0, 256);
    // Factors such as 0.73 and 2.99 give products that need rounding, and the negative offsets
    // push dark values below zero, where the absolute value is taken: 20 - 51 = -31 becomes 31 at
    // contrast 1.0.
    for (const double contrast : {0.5, 0.73, 1.0, 1.5, 2.99, 3.0}) {
        for (const int brightness : {-100, -51, -1, 0, 37, 100}) {
            app->settings().contrast = contrast;
            app->settings().brightness = brightness;
            cv::Mat expected;
            cv::convertScaleAbs(frame, expected, contrast, brightness);
            // The infinity norm is the largest single difference, so 0.0 means that no channel of
            // any pixel is off by even one.
            EXPECT_EQ(cv::norm(app->apply_image_adjustments(frame), expected, cv::NORM_INF), 0.0)
                << contrast << " " << brightness;
        }
    }
}

}  // namespace
}  // namespace orvelle::testing
