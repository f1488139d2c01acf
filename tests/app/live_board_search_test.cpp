// Calibration mode's board search beside the live view: the tick never waits
// for it, frames are dropped rather than queued, the newest finished search
// is what the view draws, and the search thread ends cleanly.
#include "app/live_board_search.h"

#include <QImage>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <thread>
#include <vector>

#include "app/camera_view.h"
#include "calibration/board_photos.h"
#include "fakes/app_fixture.h"
#include "gui/qt_image.h"

namespace orvelle::testing {
namespace {

using namespace std::chrono_literals;

// A search that holds every frame until the test opens its gate, and notes
// the grey level at the centre of each frame it was given. Shared with the
// search thread, so it outlives whichever side ends last.
struct HeldSearch {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    bool held_too_long = false;  // the gate stayed shut: someone waited on the search
    std::vector<int> seen;
    PatternDetection answer;

    LiveBoardSearch::Search function(std::shared_ptr<HeldSearch> self) {
        return [self](const cv::Mat& adjusted) {
            std::unique_lock lock(self->mutex);
            self->seen.push_back(adjusted.at<cv::Vec3b>(adjusted.rows / 2, adjusted.cols / 2)[0]);
            self->changed.notify_all();
            if (!self->changed.wait_for(lock, 20s, [&] { return self->open; }))
                self->held_too_long = true;
            return self->answer;
        };
    }
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    std::vector<int> frames_seen() {
        std::lock_guard lock(mutex);
        return seen;
    }
    // Waits until the search thread has taken up `count` frames.
    bool wait_for_searches(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 20s, [&] { return seen.size() >= count; });
    }
};

cv::Mat grey_frame(cv::Size size, int value) {
    return cv::Mat(size, CV_8UC3, cv::Scalar::all(value));
}

// A letter board's 6 x 8 inner corners on a regular grid inside the frame.
PatternDetection letter_board_at(cv::Point2f first, float spacing) {
    std::vector<cv::Point2f> corners;
    for (int row = 0; row < 8; ++row) {
        for (int col = 0; col < 6; ++col)
            corners.emplace_back(first.x + col * spacing, first.y + row * spacing);
    }
    return {true, PatternEntry{"letter", cv::Size(6, 8), 9, 7}, corners};
}

bool is_green(QRgb pixel) { return qGreen(pixel) > 200 && qRed(pixel) < 60 && qBlue(pixel) < 60; }

class LiveBoardSearchTest : public AppFixture {
  protected:
    std::shared_ptr<HeldSearch> held = std::make_shared<HeldSearch>();

    // The application with `search` as its live board search (the lens
    // engine's own when empty), in calibration mode entered through the menu
    // command.
    void start_in_calibration_mode(LiveBoardSearch::Search search, cv::Mat frame) {
        cameras.devices[0].frame = frame;
        window = std::make_unique<QMainWindow>();
        AppServices s = services();
        s.board_search = std::move(search);
        app = std::make_unique<CameraApp>(window.get(), s);
        prompts.answer_yes_no(true);
        app->start_calibration();
        ASSERT_TRUE(app->calibration_mode);
    }

    QRgb view_centre() const { return app->widgets().canvas->picture().pixel(400, 300); }
};

TEST_F(LiveBoardSearchTest, TickPaintsEveryFrameWhileASearchRunsAndDropsTheOthers) {
    const cv::Size size(640, 480);
    start_in_calibration_mode(held->function(held), grey_frame(size, 50));
    held->answer = letter_board_at({100, 80}, 40);

    app->update_frame();  // hands the frame to the search, which now holds
    ASSERT_TRUE(held->wait_for_searches(1));
    // The ticks go on at their own pace: each paints its own frame, without
    // corners since no search has finished yet.
    for (const int level : {60, 70, 80, 90}) {
        cameras.devices[0].frame = grey_frame(size, level);
        app->update_frame();
        EXPECT_EQ(qRed(view_centre()), level);
        EXPECT_FALSE(is_green(app->widgets().canvas->picture().pixel(2, 2))) << level;
    }
    EXPECT_EQ(held->frames_seen(), std::vector<int>{50}) << "frames offered while busy are dropped";

    held->release();
    ASSERT_TRUE(wait_for_live_search(*app));
    // The next tick draws the finished search on the newest frame and hands
    // that frame (not a queued older one) to the next search.
    app->settings().brightness = 5;
    cameras.devices[0].frame = grey_frame(size, 100);
    app->update_frame();
    EXPECT_TRUE(is_green(app->widgets().canvas->picture().pixel(2, 2)));
    EXPECT_EQ(qRed(view_centre()), 105);
    ASSERT_TRUE(wait_for_live_search(*app));
    EXPECT_EQ(held->frames_seen(), (std::vector<int>{50, 105}))
        << "the search sees the newest frame, adjusted as shown";
    EXPECT_FALSE(held->held_too_long);
}

TEST_F(LiveBoardSearchTest, LeavingCalibrationModeDoesNotWaitForARunningSearch) {
    const cv::Size size(640, 480);
    start_in_calibration_mode(held->function(held), grey_frame(size, 50));
    held->answer = letter_board_at({100, 80}, 40);
    app->update_frame();
    ASSERT_TRUE(held->wait_for_searches(1));

    app->calibration_mode = false;
    app->update_frame();  // returns although the search still holds
    EXPECT_TRUE(app->live_search == nullptr);
    held->release();
    // Its late result is never drawn.
    for (int tick = 0; tick < 3; ++tick) {
        std::this_thread::sleep_for(5ms);
        app->update_frame();
        EXPECT_FALSE(is_green(app->widgets().canvas->picture().pixel(2, 2)));
        EXPECT_FALSE(app->live_sighting.has_value());
    }
    // Entering again starts from a plain view.
    prompts.answer_yes_no(true);
    app->start_calibration();
    cameras.devices[0].frame = grey_frame(size, 70);
    app->update_frame();
    EXPECT_FALSE(is_green(app->widgets().canvas->picture().pixel(2, 2)));
    EXPECT_EQ(qRed(view_centre()), 70);
    ASSERT_TRUE(wait_for_live_search(*app));
    EXPECT_EQ(held->frames_seen(), (std::vector<int>{50, 70}));
    EXPECT_FALSE(held->held_too_long);
}

TEST_F(LiveBoardSearchTest, ClosingWhileASearchRunsWaitsForItAndCallsNothingBack) {
    start_in_calibration_mode(held->function(held), grey_frame({640, 480}, 50));
    app->update_frame();
    ASSERT_TRUE(held->wait_for_searches(1));
    // The search ends a little later than the application is told to close.
    std::thread opener([held = held] {
        std::this_thread::sleep_for(50ms);
        held->release();
    });
    app.reset();
    window.reset();
    opener.join();
    EXPECT_EQ(held->frames_seen().size(), 1u);
    EXPECT_FALSE(held->held_too_long);
}

TEST(LiveBoardSearchThread, AFailedSearchIsReportedAndTheNextFrameIsSearched) {
    std::atomic<int> calls = 0;
    StdoutCapture out;
    {
        LiveBoardSearch search([&calls](const cv::Mat& adjusted) -> PatternDetection {
            if (calls++ == 0) throw cv::Exception(cv::Error::StsBadArg, "bad frame", "", "", 0);
            return letter_board_at({adjusted.cols / 4.0f, 10}, 5);
        });
        const cv::Mat frame = grey_frame({200, 100}, 10);
        ASSERT_TRUE(search.offer(frame, {}));
        while (search.busy()) std::this_thread::sleep_for(1ms);
        const auto failed = search.take_result();
        ASSERT_TRUE(failed.has_value());
        EXPECT_FALSE(failed->detection.found);
        EXPECT_EQ(failed->frame_size, cv::Size(200, 100));
        EXPECT_FALSE(search.take_result().has_value()) << "a result is handed out once";

        ASSERT_TRUE(search.offer(frame, {}));
        while (search.busy()) std::this_thread::sleep_for(1ms);
        const auto found = search.take_result();
        ASSERT_TRUE(found.has_value());
        EXPECT_TRUE(found->detection.found);
    }
    EXPECT_EQ(calls, 2);
    EXPECT_NE(out.take().find("Board search failed: "), std::string::npos);
}

TEST(LiveBoardSearchThread, AFrameTheCameraStillHoldsIsSearchedAsACopy) {
    // The camera's buffer changes after the offer, as with a device that
    // reuses its frame memory; the search must still see the frame offered.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false;
        bool open = false;
        int seen = -1;
    };
    auto gate = std::make_shared<Gate>();
    cv::Mat camera_buffer = grey_frame({64, 48}, 30);
    {
        LiveBoardSearch search([gate](const cv::Mat& adjusted) {
            std::unique_lock lock(gate->mutex);
            gate->entered = true;
            gate->changed.notify_all();
            gate->changed.wait_for(lock, 20s, [&] { return gate->open; });
            gate->seen = adjusted.at<cv::Vec3b>(0, 0)[0];
            return PatternDetection{};
        });
        const cv::Mat delivered = camera_buffer;  // shares the device's memory
        ASSERT_TRUE(search.offer(delivered, {}));
        EXPECT_FALSE(search.offer(delivered, {})) << "busy";
        std::unique_lock lock(gate->mutex);
        ASSERT_TRUE(gate->changed.wait_for(lock, 20s, [&] { return gate->entered; }));
        camera_buffer.setTo(cv::Scalar::all(200));
        gate->open = true;
        gate->changed.notify_all();
    }
    EXPECT_EQ(gate->seen, 30);
}

// The light board alone, clipped bright with sensor noise.
cv::Mat bare_light_board(cv::Size size, Lighting light) {
    cv::Mat grey(size, CV_32F, cv::Scalar(light.light_board));
    cv::Mat noise(size, CV_32F);
    cv::RNG rng(static_cast<uint64_t>(light.seed));
    rng.fill(noise, cv::RNG::NORMAL, 0.0, light.noise_sigma);
    grey += noise;
    grey.convertTo(grey, CV_8U);
    cv::Mat bgr;
    cv::cvtColor(grey, bgr, cv::COLOR_GRAY2BGR);
    return bgr;
}

// Rendered photographs: a bright board with sensor noise and blur, the
// printed letter board turned and slightly tilted, at two places.
struct BoardScene {
    cv::Size size{1280, 960};
    Lighting light{255.0 + 20.0, 215.0, 40.0, 2.0, 3};
    cv::Mat first = photograph_centred(size, {7, 9}, 0.55, 8.0, light).image;
    cv::Mat second = photograph_centred(size, {7, 9}, 0.7, -15.0, light).image;
    cv::Mat empty = bare_light_board(size, light);
};

// What the live view shows for `frame` with the corners the lens engine finds
// in `searched`: drawn on the whole frame, then zoom-cropped and stretched.
QImage expected_view(CameraApp& app, const cv::Mat& frame, const cv::Mat& searched) {
    const PatternDetection detection = app.workspace().lens->detect_pattern_size(searched);
    EXPECT_TRUE(detection.found);
    cv::Mat shown = frame.clone();
    cv::drawChessboardCorners(shown, detection.pattern->size, *detection.corners, true);
    cv::rectangle(shown, cv::Point(0, 0), cv::Point(shown.cols - 1, shown.rows - 1),
                  cv::Scalar(0, 255, 0), 10);
    if (app.zoom_level > 1.0) shown = app._crop_to_zoom(shown);
    cv::Mat resized;
    cv::resize(shown, resized, cv::Size(CameraView::kWidth, CameraView::kHeight));
    return to_qimage(resized);
}

// View pixels that differ between two pictures of the same size, and the
// first of them.
struct Difference {
    int count = 0;
    QPoint first{-1, -1};
};
Difference difference(const QImage& a, const QImage& b) {
    Difference d;
    if (a.size() != b.size()) return {-1, {}};
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) == b.pixel(x, y)) continue;
            if (d.count++ == 0) d.first = {x, y};
        }
    }
    return d;
}

TEST_F(LiveBoardSearchTest, ViewDrawsTheNewestFinishedSearchOnLaterFrames) {
    const BoardScene scene;
    start_in_calibration_mode({}, scene.first);
    std::string printed;
    {
        StdoutCapture out;
        app->update_frame();
        wait_for_live_search(*app);
        printed = out.take();
    }
    EXPECT_EQ(printed, "Detected letter pattern: (6, 8)\n");

    // The board is gone from view, the last finished search still shows.
    cameras.devices[0].frame = scene.empty;
    app->update_frame();
    const QImage first_on_empty = app->widgets().canvas->picture().copy();
    const Difference on_empty =
        difference(first_on_empty, expected_view(*app, scene.empty, scene.first));
    EXPECT_EQ(on_empty.count, 0) << on_empty.first.x() << ", " << on_empty.first.y();
    ASSERT_TRUE(wait_for_live_search(*app));  // the empty frame: nothing found

    // Zoomed and panned, the crop shows exactly what drawing on the whole
    // frame would.
    cameras.devices[0].frame = scene.second;
    app->zoom_level = 2.0;
    app->pan_x = 60;
    app->pan_y = -40;
    app->update_frame();  // shows the empty frame's result: no board
    EXPECT_FALSE(is_green(app->widgets().canvas->picture().pixel(0, 300)));
    ASSERT_TRUE(wait_for_live_search(*app));
    app->update_frame();
    const Difference zoomed = difference(app->widgets().canvas->picture(),
                                         expected_view(*app, scene.second, scene.second));
    EXPECT_EQ(zoomed.count, 0) << zoomed.first.x() << ", " << zoomed.first.y();
    EXPECT_GT(
        difference(app->widgets().canvas->picture(), expected_view(*app, scene.second, scene.first))
            .count,
        1000)
        << "the first board's corners would show elsewhere";

    // A frame of another size (a camera change) shows no stale corners.
    ASSERT_TRUE(wait_for_live_search(*app));
    app->zoom_level = 1.0;
    cameras.devices[0].frame = grey_frame({640, 480}, 200);
    app->update_frame();
    EXPECT_FALSE(is_green(app->widgets().canvas->picture().pixel(2, 2)));
    ASSERT_TRUE(wait_for_live_search(*app));
}

}  // namespace
}  // namespace orvelle::testing
