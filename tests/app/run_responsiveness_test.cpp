// A run on a full-size shop photo keeps the window painting: the event loop
// is never held for long while the photo is read, traced, measured and its
// drawing fitted and drawn.
#include <QApplication>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app/picture_drawing.h"
#include "fakes/app_fixture.h"
#include "processing/board_photo.h"

namespace orvelle::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Six parts with holes over a 4608 x 3456 frame, as the shop camera takes it:
// painted at a third of the size, then enlarged (which blurs the edges as a
// lens does) and given fresh sensor noise.
cv::Mat full_size_six_parts() {
    std::vector<PaintedRegion> regions;
    const auto add = [&regions](const Placement& p, std::vector<InchPolygon> shapes) {
        for (std::size_t i = 0; i < shapes.size(); ++i)
            regions.push_back({p.to_pixels(shapes[i]), i == 0});
    };
    for (int i = 0; i < 6; ++i) {
        const Placement at{{60.0 + (i % 3) * 500, 480.0 + (i / 3) * 520}, 2.0 * i - 5};
        add(at, {DrawnPlate::outline(), DrawnPlate::hole(), DrawnPlate::slot()});
    }
    cv::Mat small = painted_board_photo({1536, 1152}, regions);
    cv::Mat photo;
    cv::resize(small, photo, {4608, 3456}, 0, 0, cv::INTER_CUBIC);
    cv::Mat noise(photo.size(), CV_8UC3);
    cv::randn(noise, cv::Scalar::all(0), cv::Scalar::all(3));
    photo += noise;
    return photo;
}

class RunResponsiveness : public AppFixture {};

TEST_F(RunResponsiveness, WindowKeepsPaintingThroughARunOnAFullSizePhoto) {
    start(false);
    app->workspace().processor->threshold_method = "otsu";
    const fs::path file = home.path() / "six_parts.png";
    ASSERT_TRUE(cv::imwrite(file.string(), full_size_six_parts()));
    app->open_image_file(QString::fromStdString(file.string()));
    prompts.clear();
    prompts.answer_yes_no(true);  // process without a scale

    // The longest time between two ticks of a timer that wants to run every
    // 10 ms is the longest the window could not paint.
    Clock::time_point last = Clock::now();
    Clock::duration longest{};
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        longest = std::max(longest, now - last);
        last = now;
        ++ticks;
    });
    timer.start(10);
    last = Clock::now();
    const Clock::time_point began = Clock::now();
    app->process_image();
    const Clock::duration run = Clock::now() - began;
    timer.stop();

    ASSERT_EQ(app->workspace().processor->last_outer_count, 6);
    ASSERT_TRUE(app->run_drawing.has_value());
    EXPECT_EQ(app->run_drawing->parts.size(), 6u);
    EXPECT_FALSE(app->drawing_view().empty());
    const auto ms = [](Clock::duration d) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    };
    // The run takes seconds on such a photo; the window waits only for the
    // short steps between its parts (showing the result, the prompts).
    EXPECT_GT(ticks, 5) << "run " << ms(run) << " ms";
    EXPECT_LT(ms(longest), 600) << "run " << ms(run) << " ms";
    EXPECT_LT(ms(longest) * 3, ms(run)) << "run " << ms(run) << " ms";

    // What fitting and drawing the drawing alone costs, which is why it is
    // done off the event loop too.
    const Clock::time_point fit_began = Clock::now();
    const std::optional<PictureDrawing> fitted = app->fit_run_drawing(*app->workspace().contours);
    ASSERT_TRUE(fitted.has_value());
    const cv::Mat drawn = render_drawing(cv::imread(file.string()), *fitted, LengthUnit::inches);
    RecordProperty("drawing_ms", static_cast<int>(ms(Clock::now() - fit_began)));
    RecordProperty("longest_gap_ms", static_cast<int>(ms(longest)));
    RecordProperty("run_ms", static_cast<int>(ms(run)));
    EXPECT_EQ(drawn.size(), cv::Size(4608, 3456));
}

}  // namespace
}  // namespace orvelle::testing
