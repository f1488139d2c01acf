// Both uses of the picker zoomed in with four corners placed, grabbed as a
// whole window. The pictures are written to $ORVELLE_SHOT_DIR when set, for
// looking at them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <string>
#include <utility>

#include "gui/corner_picker.h"
#include "gui/picker_profiles.h"
#include "picker_fixtures.h"

namespace orvelle::testing {
namespace {

// A picker over a rendered plate, one wheel step in about the plate's
// middle (all four corners stay in view), with the plate's corners placed.
CornerPicker* placed_picker(QWidget& owner, const CornerPickerProfile& profile, Corners& corners) {
    const Corners plate{{520, 300}, {1420, 340}, {1390, 820}, {550, 780}};
    auto* picker = new CornerPicker(&owner, profile, board_photo(1920, 1080, plate), corners, 9, 5);
    picker->show();
    picker->on_mouse_wheel(400, 235, 120);
    picker->update_display();
    for (const cv::Point2d& corner : plate) {
        const auto at = picker->original_to_display(corner);
        EXPECT_TRUE(at.has_value());
        if (at) picker->on_right_click(cvRound(at->x), cvRound(at->y));
    }
    return picker;
}

void grab_use(CornerPickerProfile profile, const char* file_name) {
    Corners corners;
    int applied = 0;
    profile.apply = [&](const Corners&, double, double) { ++applied; };
    QWidget owner;
    CornerPicker* picker = placed_picker(owner, profile, corners);
    picker->on_mouse_move(400, 300);
    EXPECT_GT(picker->zoom, 1.0);
    EXPECT_EQ(picker->canvas()->drawing().markers.size(), 4u);
    EXPECT_TRUE(picker->canvas()->drawing().outline);
    ASSERT_NE(picker->apply_button(), nullptr);
    EXPECT_TRUE(picker->apply_button()->isVisible());

    const QImage shot = picker->grab().toImage();
    EXPECT_EQ(shot.size(), QSize(1100, 700));
    if (const char* folder = std::getenv("ORVELLE_SHOT_DIR")) {
        EXPECT_TRUE(shot.save(QString(folder) + "/" + file_name));
    }
    EXPECT_EQ(applied, 0);
}

TEST(PickerScreenshot, ScaleUse) { grab_use(scale_picker_profile(), "picker_scale.png"); }

TEST(PickerScreenshot, PerspectiveUse) {
    grab_use(perspective_picker_profile(), "picker_perspective.png");
}

// Mid-drag, both uses: the held corner is drawn under the pointer with the
// outline through it, and the review already shows the moved corner.
TEST(PickerScreenshot, DuringACornerDrag) {
    const std::pair<CornerPickerProfile, const char*> uses[] = {
        {scale_picker_profile(), "scale"}, {perspective_picker_profile(), "perspective"}};
    for (const auto& [profile, name] : uses) {
        SCOPED_TRACE(name);
        Corners corners;
        QWidget owner;
        CornerPicker* picker = placed_picker(owner, profile, corners);
        const QString review = picker->prompt_label()->text();
        PickerCanvas* canvas = picker->canvas();
        const cv::Point2d held = canvas->drawing().markers[2].at;
        const QPoint from(cvRound(held.x), cvRound(held.y));
        const QPoint to = from + QPoint(45, 35);
        QTest::mousePress(canvas, Qt::LeftButton, {}, from);
        QTest::mouseMove(canvas, to);
        QApplication::processEvents();

        EXPECT_EQ(canvas->cursor().shape(), Qt::ClosedHandCursor);
        const PickerDrawing& drawing = canvas->drawing();
        ASSERT_EQ(drawing.markers.size(), 4u);
        EXPECT_NEAR(drawing.markers[2].at.x, to.x(), 0.5);
        EXPECT_NEAR(drawing.markers[2].at.y, to.y(), 0.5);
        EXPECT_TRUE(drawing.outline);
        if (QString(name) == "scale") {
            EXPECT_NE(picker->prompt_label()->text(), review);
        }
        const QImage shot = picker->grab().toImage();
        // The moved corner's dot is painted in the marker colour.
        const QColor dot = shot.pixelColor(canvas->mapTo(picker, to));
        const QColor colour = canvas->style().colour;
        EXPECT_LT(std::abs(dot.red() - colour.red()) + std::abs(dot.green() - colour.green()) +
                      std::abs(dot.blue() - colour.blue()),
                  60);
        if (const char* folder = std::getenv("ORVELLE_SHOT_DIR")) {
            EXPECT_TRUE(shot.save(QString("%1/picker_drag_%2.png").arg(folder, name)));
        }
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
    }
}

// The prompt's wrapped lines all fit at every step, for both uses: the label
// is as tall as its text needs at its own width, and as wide as its layout
// gives it. Each step's window is written out like the shots above.
TEST(PickerScreenshot, PromptIsNeverClippedAtAnyStep) {
    const Corners plate{{520, 300}, {1420, 340}, {1390, 820}, {550, 780}};
    const std::pair<CornerPickerProfile, const char*> uses[] = {
        {scale_picker_profile(), "scale"}, {perspective_picker_profile(), "perspective"}};
    for (const auto& [profile, name] : uses) {
        Corners corners;
        QWidget owner;
        auto* picker =
            new CornerPicker(&owner, profile, board_photo(1920, 1080, plate), corners, 9, 5);
        picker->show();
        for (std::size_t step = 0; step <= plate.size(); ++step) {
            if (step > 0) {
                const auto at = picker->original_to_display(plate[step - 1]);
                ASSERT_TRUE(at.has_value());
                picker->on_right_click(cvRound(at->x), cvRound(at->y));
            }
            QApplication::processEvents();
            QLabel* prompt = picker->prompt_label();
            SCOPED_TRACE(std::string(name) + " step " + std::to_string(step) + ": " +
                         prompt->text().toStdString());
            ASSERT_FALSE(prompt->text().isEmpty());
            const int needed = prompt->heightForWidth(prompt->width());
            EXPECT_GE(prompt->height(), needed);
            // The whole label lies inside the window, above the buttons' area.
            const QRect in_window(prompt->mapTo(picker, QPoint(0, 0)), prompt->size());
            EXPECT_TRUE(picker->rect().contains(in_window));
            if (const char* folder = std::getenv("ORVELLE_SHOT_DIR")) {
                EXPECT_TRUE(picker->grab().save(
                    QString("%1/prompt_%2_%3.png").arg(folder, name).arg(step)));
            }
        }
    }
}

}  // namespace
}  // namespace orvelle::testing
