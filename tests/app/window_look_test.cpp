// Renders the windows offscreen and checks what a user would see first.
// Set ORVELLE_SCREENSHOT_DIR to keep the pictures for a look by eye.
#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <cstdlib>

#include "app/camera_view.h"
#include "app/splash_window.h"
#include "fakes/app_fixture.h"

namespace orvelle::testing {
namespace {

// The result of save() is dropped, so a picture that cannot be written does not fail the test.
void keep(const QPixmap& picture, const char* name) {
    if (const char* dir = std::getenv("ORVELLE_SCREENSHOT_DIR")) {
        picture.save(QString("%1/%2").arg(dir, name));
    }
}

class WindowLookTest : public AppFixture {};

TEST_F(WindowLookTest, MainWindowShowsTheBlackViewBesideTheControls) {
    start(false);
    window->resize(1200, 925);
    const QPixmap shot = window->grab();
    keep(shot, "main_window.png");
    // A pixmap's size counts device pixels, so this holds at a device pixel ratio of 1, which the
    // pixel lookup below relies on too.
    EXPECT_EQ(shot.size(), QSize(1200, 925));
    const QImage image = shot.toImage();
    // The grab is in window coordinates, so the view's own point (400, 300) is translated first.
    // Adding 400 to its x further down gives the view's column 800.
    const QPoint view_centre = app->widgets().canvas->mapTo(window.get(), QPoint(400, 300));
    // The mask drops the alpha byte and leaves red, green and blue.
    EXPECT_EQ(image.pixel(view_centre) & 0xFFFFFF, 0u) << "the view starts black";
    // The control column lies right of the view.
    EXPECT_GT(app->widgets().capture_btn->mapTo(window.get(), QPoint(0, 0)).x(),
              view_centre.x() + 400);
}

// However long a status line gets (a lens calibration naming its warnings),
// every button of the control panel stays whole inside the panel, at the
// screen sizes users have.
TEST_F(WindowLookTest, LongStatusLinesNeverCutTheControls) {
    start(false);
    window->show();
    for (const QSize size : {QSize(1280, 800), QSize(1600, 1200)}) {
        SCOPED_TRACE(size.width());
        window->resize(size);
        app->widgets().calib_status_label->setText(
            "Camera Cal: ⚠ Calibrated (few photos, corners of the frame not covered, high "
            "reprojection error, focus changed since)");
        app->widgets().status_label->setText(
            "Camera: none found. Open or import photos instead (File menu)");
        // New label texts only post layout requests. They have to be handled here, or the sizes
        // read below would still be the old ones.
        QApplication::processEvents();
        QWidget* viewport = app->widgets().control_scroll->viewport();
        for (QPushButton* button :
             app->widgets().control_scroll->widget()->findChildren<QPushButton*>()) {
            SCOPED_TRACE(button->text().toStdString());
            // Narrower than its size hint, a button would cut its own text.
            EXPECT_GE(button->width(), button->sizeHint().width());
            // Mapped to the viewport, not the scrolled panel, so this is where the button really
            // appears. Just left and right are checked, as height may be scrolled.
            const QRect shown(button->mapTo(viewport, QPoint(0, 0)), button->size());
            EXPECT_GE(shown.left(), 0);
            EXPECT_LE(shown.right(), viewport->width());
        }
        // More than one line high means the label wrapped its text instead of asking for more
        // width.
        EXPECT_GT(app->widgets().calib_status_label->height(),
                  app->widgets().calib_status_label->fontMetrics().height());
        keep(window->grab(),
             size.width() == 1280 ? "long_status_1280.png" : "long_status_1600.png");
    }
}

TEST(SplashWindowLook, ShowsIconTextsAndAnimatedDots) {
    SplashWindow with_icon(QString(ORVELLE_SOURCE_DIR) + "/resources/icon.ico");
    EXPECT_EQ(with_icon.size(), QSize(500, 350));
    EXPECT_TRUE(with_icon.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(with_icon.has_icon());
    // Three blanks are the first step of the dot cycle, so the label holds three characters from
    // the start.
    EXPECT_EQ(with_icon.dot_label()->text(), "   ");
    keep(with_icon.grab(), "splash.png");
    QStringList texts;
    for (const QLabel* label : with_icon.findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains("Orvelle"));
    EXPECT_TRUE(texts.contains("Version 1.0"));
    EXPECT_TRUE(texts.contains("Please be patient while we\nwake up the tiny engineers..."));

    // A missing icon file must still give a usable window, one that merely reports no icon.
    SplashWindow without_icon(QString(ORVELLE_SOURCE_DIR) + "/resources/missing.ico");
    EXPECT_FALSE(without_icon.has_icon());
}

TEST(SplashWindowLook, DotsCycleEveryStep) {
    SplashWindow splash{QString()};
    QStringList seen;
    // Each text is read before the step, so five readings cover the start and four steps, and the
    // fifth shows the wrap back to blanks.
    for (int step = 0; step < 5; ++step) {
        seen << splash.dot_label()->text();
        splash.animate_dots();
    }
    EXPECT_EQ(seen, QStringList({"   ", ".  ", ".. ", "...", "   "}));
    // The steps also run by themselves.
    const QString before = splash.dot_label()->text();
    // qWaitFor keeps the event loop running so that the splash's own timing can act. It returns at
    // the first change and gives up after three seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return splash.dot_label()->text() != before; }, 3000));
}

}  // namespace
}  // namespace orvelle::testing
