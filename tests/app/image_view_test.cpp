#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app/camera_view.h"
#include "fakes/app_fixture.h"

namespace orvelle::testing {
namespace {

class ImageViewTest : public AppFixture {
  protected:
    // A picture of the given size: white inside, with a one-pixel red frame.
    std::string write_picture(int width, int height, const char* name = "picture.png") {
        cv::Mat picture(height, width, CV_8UC3, cv::Scalar::all(255));
        cv::rectangle(picture, cv::Rect(0, 0, width, height), cv::Scalar(0, 0, 255), 1);
        const std::string path = (home.path() / name).string();
        cv::imwrite(path, picture);
        return path;
    }

    void show_loaded(const std::string& path) {
        app->workspace().picture = path;
        app->view_mode.set(kLoadedImage);
        app->on_view_mode_change();
    }

    // The rectangle of non-black pixels in the view.
    QRect drawn_area() const {
        const QImage& image = app->widgets().canvas->picture();
        int left = image.width(), top = image.height(), right = -1, bottom = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if ((image.pixel(x, y) & 0xFFFFFF) != 0) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        return QRect(QPoint(left, top), QPoint(right, bottom));
    }
};

TEST_F(ImageViewTest, StaticPicturesAreFittedWithCentredBlackBars) {
    start();
    const struct {
        int w, h;
        QRect area;
    } cases[] = {
        {400, 300, QRect(0, 0, 800, 600)},
        {1000, 300, QRect(0, 180, 800, 240)},
        {300, 1000, QRect(310, 0, 180, 600)},
    };
    for (const auto& c : cases) {
        show_loaded(write_picture(c.w, c.h));
        ASSERT_FALSE(app->widgets().canvas->picture().isNull());
        EXPECT_EQ(app->widgets().canvas->picture().size(), QSize(800, 600));
        EXPECT_EQ(drawn_area(), c.area) << c.w << "x" << c.h;
    }
}

TEST_F(ImageViewTest, MissingAndUnreadablePicturesShowTheirMessages) {
    start();
    app->view_mode.set(kProcessedImage);
    app->on_view_mode_change();
    EXPECT_EQ(app->widgets().canvas->message(), "No image available");

    const std::string path = write_picture(100, 100);
    show_loaded(path);
    EXPECT_TRUE(app->widgets().canvas->message().isEmpty());
    std::filesystem::remove(path);
    app->on_view_mode_change();
    EXPECT_EQ(app->widgets().canvas->message(), "No image available");

    std::ofstream(path) << "not a picture";
    app->on_view_mode_change();
    EXPECT_EQ(app->widgets().canvas->message(), "Could not read image");
    EXPECT_TRUE(prompts.shown().empty());
}

// Zoom and pan steps draw the picture already decoded, as long as its file
// keeps the size and time it was read with; every other redraw reads the file.
TEST_F(ImageViewTest, ZoomAndPanStepsReuseTheDecodedPictureWhileItsFileIsUnchanged) {
    namespace fs = std::filesystem;
    start();
    // Two pictures of one size in an uncompressed format: equal file sizes,
    // so only the file time can tell them apart.
    const std::string path = (home.path() / "part.bmp").string();
    const auto write = [&](const cv::Scalar& colour) {
        cv::Mat picture(300, 400, CV_8UC3, colour);
        cv::rectangle(picture, cv::Rect(0, 0, 400, 300), cv::Scalar(0, 0, 255), 1);
        ASSERT_TRUE(cv::imwrite(path, picture));
    };
    const auto centre = [&] { return app->widgets().canvas->picture().pixel(400, 300) & 0xFFFFFF; };
    const QRgb blue = 0x0000FF, green = 0x00FF00, grey = 0x808080;

    write(cv::Scalar(255, 0, 0));
    show_loaded(path);
    ASSERT_EQ(centre(), blue);
    const auto first_time = fs::last_write_time(path);

    // Another picture under the same size and time stands for an unchanged
    // file: the zoom and pan steps show what they decoded before.
    write(cv::Scalar(0, 255, 0));
    fs::last_write_time(path, first_time);
    const struct {
        const char* step;
        std::function<void()> run;
    } steps[] = {
        {"wheel", [&] { app->on_mouse_wheel(400, 300, 120); }},
        {"drag",
         [&] {
             app->on_mouse_press(400, 300);
             app->on_mouse_drag(420, 310);
             app->on_mouse_release();
         }},
        {"double-click", [&] { app->on_mouse_double_click(); }},
    };
    for (const auto& step : steps) {
        step.run();
        EXPECT_EQ(centre(), blue) << step.step;
    }
    EXPECT_EQ(drawn_area(), QRect(0, 0, 800, 600)) << "the double-click's whole picture";

    // Choosing the view again reads the file.
    app->on_view_mode_change();
    EXPECT_EQ(centre(), green);

    // A rewrite with a new time is seen at the next zoom step.
    write(cv::Scalar(128, 128, 128));
    fs::last_write_time(path, first_time + std::chrono::seconds(2));
    app->on_mouse_wheel(400, 300, 120);
    EXPECT_EQ(centre(), grey);

    // So is a file that has gone.
    fs::remove(path);
    app->on_mouse_wheel(400, 300, 120);
    EXPECT_EQ(app->widgets().canvas->message(), "No image available");
}

// The kept picture belongs to the file shown: another current image or the
// other static view is read, not taken from the picture kept before.
TEST_F(ImageViewTest, AZoomStepShowsTheFileOfTheCurrentModeAndImage) {
    start();
    const std::string wide = write_picture(1000, 300, "wide.png");
    const std::string tall = write_picture(300, 1000, "tall.png");
    show_loaded(wide);
    app->workspace().picture = tall;
    app->on_mouse_double_click();
    EXPECT_EQ(drawn_area(), QRect(310, 0, 180, 600));

    app->processed_image = wide;
    app->view_mode.set(kProcessedImage);
    app->on_view_mode_change();
    app->view_mode.set(kLoadedImage);  // set in code: no redraw of its own
    app->on_mouse_double_click();
    EXPECT_EQ(drawn_area(), QRect(310, 0, 180, 600));

    // The live view shows no file and keeps no decoded picture.
    app->view_mode.set(kLiveCamera);
    app->on_mouse_double_click();
    EXPECT_EQ(app->shown_picture.picture_of(tall), nullptr);
    EXPECT_EQ(app->shown_picture.picture_of(wide), nullptr);
}

TEST_F(ImageViewTest, WheelZoomsTowardThePointerAndStopsAtEight) {
    start();
    show_loaded(write_picture(800, 600));
    for (int notch = 0; notch < 12; ++notch) app->on_mouse_wheel(600, 300, 120);
    EXPECT_EQ(app->zoom_level, 8.0);
    EXPECT_LT(app->pan_x, 0.0) << "pointer right of centre shows a part further right";
    const double pan_after_twelve = app->pan_x;
    app->on_mouse_wheel(600, 300, 120);
    EXPECT_EQ(app->zoom_level, 8.0);
    EXPECT_DOUBLE_EQ(app->pan_x, pan_after_twelve);

    for (int notch = 0; notch < 12; ++notch) app->on_mouse_wheel(100, 100, -120);
    EXPECT_EQ(app->zoom_level, 1.0);
    EXPECT_EQ(app->pan_x, 0.0);
    EXPECT_EQ(app->pan_y, 0.0);
}

TEST_F(ImageViewTest, DragPansOnlyWhenZoomedAndDoubleClickResets) {
    start();
    show_loaded(write_picture(800, 600));
    app->on_mouse_press(100, 100);
    app->on_mouse_drag(150, 120);
    EXPECT_EQ(app->pan_x, 0.0);
    EXPECT_EQ(app->pan_y, 0.0);
    app->on_mouse_release();

    app->on_mouse_wheel(400, 300, 120);
    app->on_mouse_wheel(400, 300, 120);  // 1.44
    app->on_mouse_press(100, 100);
    app->on_mouse_drag(172, 100);
    EXPECT_DOUBLE_EQ(app->pan_x, 72 / 1.44);
    EXPECT_EQ(app->drag_start_x, 172);
    app->on_mouse_release();
    EXPECT_FALSE(app->dragging);
    app->on_mouse_drag(300, 300);
    EXPECT_DOUBLE_EQ(app->pan_x, 72 / 1.44) << "no pan without a held button";

    app->on_mouse_double_click();
    EXPECT_EQ(app->zoom_level, 1.0);
    EXPECT_EQ(app->pan_x, 0.0);
    EXPECT_EQ(drawn_area(), QRect(0, 0, 800, 600));
}

TEST_F(ImageViewTest, ViewButtonsOpenExistingFilesOnly) {
    start();
    app->view_last_capture();
    app->view_processed();
    EXPECT_TRUE(desktop.opened.empty());
    const std::string path = write_picture(10, 10);
    app->workspace().picture = path;
    app->view_last_capture();
    ASSERT_EQ(desktop.opened.size(), 1u);
    EXPECT_EQ(desktop.opened[0].toStdString(), path);
}

TEST_F(ImageViewTest, WheelOverTheViewAlsoScrollsTheControlPanel) {
    start();
    window->resize(1200, 500);  // short enough that the panel scrolls
    window->show();
    QApplication::processEvents();
    QScrollBar* bar = app->widgets().control_scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    const int unit = app->widgets().control_scroll->viewport()->height() / 10;

    const QPointF at(400, 300);
    QWheelEvent toward_user(at, app->widgets().canvas->mapToGlobal(at), QPoint(), QPoint(0, -120),
                            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(app->widgets().canvas, &toward_user);
    EXPECT_EQ(bar->value(), unit);
    EXPECT_NEAR(app->zoom_level, 1.0, 1e-12);  // toward the user zooms out, already at 1.0

    QWheelEvent away(at, app->widgets().canvas->mapToGlobal(at), QPoint(), QPoint(0, 120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(app->widgets().canvas, &away);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_NEAR(app->zoom_level, 1.2, 1e-12);

    // Less than a notch scrolls nothing; over the panel it scrolls once.
    QWheelEvent small(at, at, QPoint(), QPoint(0, -60), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(app->widgets().control_scroll->viewport(), &small);
    EXPECT_EQ(bar->value(), 0);
    QWheelEvent two(at, at, QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
    QApplication::sendEvent(app->widgets().control_scroll->viewport(), &two);
    EXPECT_EQ(bar->value(), std::min(2 * unit, bar->maximum()));

    // Another window of the program (a picker, a help page) keeps its wheel.
    QWidget other(window.get(), Qt::Window);
    other.resize(300, 200);
    other.show();
    const int before = bar->value();
    QWheelEvent elsewhere(QPointF(50, 50), other.mapToGlobal(QPointF(50, 50)), QPoint(),
                          QPoint(0, 240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&other, &elsewhere);
    EXPECT_EQ(bar->value(), before);
}

TEST_F(ImageViewTest, LensCorrectionEntryAndCheckBoxShowEachOther) {
    start();
    QAction* entry = nullptr;
    for (QAction* action : window->menuBar()->actions()[1]->menu()->actions()) {
        if (menu_text(action) == "Apply Lens Correction to Loaded Images") entry = action;
    }
    ASSERT_NE(entry, nullptr);
    QCheckBox* box = window->findChild<QCheckBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isChecked());
    entry->trigger();
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(app->apply_lens_correction_to_loaded.get());
    box->click();
    EXPECT_FALSE(entry->isChecked());
    EXPECT_FALSE(app->apply_lens_correction_to_loaded.get());
}

// The tick says whether an opened photo still owes the lens correction; the
// loaded view shows it as the scale and perspective windows take it.
TEST_F(ImageViewTest, TheLoadedViewFollowsTheLensTick) {
    start();
    app->workspace().lens->camera_matrix =
        (cv::Mat_<double>(3, 3) << 600, 0, 320, 0, 600, 240, 0, 0, 1);
    app->workspace().lens->dist_coeffs = (cv::Mat_<double>(1, 5) << -0.3, 0.1, 0, 0, 0);
    // A grid of lines, which the strong barrel correction bends visibly.
    cv::Mat grid(480, 640, CV_8UC3, cv::Scalar::all(255));
    for (int at = 20; at < 640; at += 40) cv::line(grid, {at, 0}, {at, 479}, cv::Scalar::all(0), 3);
    for (int at = 20; at < 480; at += 40) cv::line(grid, {0, at}, {639, at}, cv::Scalar::all(0), 3);
    const std::string path = (home.path() / "raw.png").string();
    cv::imwrite(path, grid);
    app->open_image_file(QString::fromStdString(path));
    ASSERT_EQ(app->view_mode.get(), kLoadedImage);
    const QImage as_opened = app->widgets().canvas->picture().copy();
    EXPECT_TRUE(app->image_lens_corrected);

    app->apply_lens_correction_to_loaded.set(true);
    EXPECT_FALSE(app->image_lens_corrected) << "the opened photo now owes the correction";
    const QImage corrected = app->widgets().canvas->picture().copy();
    EXPECT_NE(corrected, as_opened);
    EXPECT_EQ(app->widgets().action_status->text(), "Opened image shown lens-corrected");
    // A zoom step keeps the corrected picture.
    app->on_mouse_wheel(400, 300, 120);
    app->on_mouse_double_click();
    EXPECT_EQ(app->widgets().canvas->picture(), corrected);

    app->apply_lens_correction_to_loaded.set(false);
    EXPECT_TRUE(app->image_lens_corrected);
    EXPECT_EQ(app->widgets().canvas->picture(), as_opened);
}

}  // namespace
}  // namespace orvelle::testing
