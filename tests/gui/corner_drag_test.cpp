// Moving placed corners of the corner picker with the left mouse button,
// through real mouse events on the canvas.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "gui/corner_picker.h"
#include "gui/picker_profiles.h"
#include "picker_fixtures.h"

namespace orvelle::testing {
namespace {

enum class Use { scale, perspective };

// The rectangle used throughout: 960 x 480 picture pixels, a 12 x 6 inch
// plate at 80 px/inch. On the 1920 x 1080 photograph at zoom 1.0 (2.4
// picture pixels per canvas pixel) its corners sit at canvas (200, 150),
// (600, 150), (600, 350) and (200, 350).
const Corners kPlate{{480, 360}, {1440, 360}, {1440, 840}, {480, 840}};
const cv::Point kPlateOnCanvas[] = {{200, 150}, {600, 150}, {600, 350}, {200, 350}};

void expect_corners_near(const Corners& actual, const Corners& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].x, expected[i].x, 1e-6) << "corner " << i;
        EXPECT_NEAR(actual[i].y, expected[i].y, 1e-6) << "corner " << i;
    }
}

// An open picker on a photograph of the plate whose finder reports the
// plate's corners, recording its apply calls.
struct Harness {
    Corners corners;
    std::vector<Corners> applied;
    std::unique_ptr<QWidget> owner = std::make_unique<QWidget>();
    CornerPicker* picker = nullptr;

    explicit Harness(Use use) {
        CornerPickerProfile profile =
            use == Use::scale ? scale_picker_profile() : perspective_picker_profile();
        profile.apply = [this](const Corners& c, double, double) { applied.push_back(c); };
        profile.find_corners = [](const cv::Mat&) { return std::optional<Corners>(kPlate); };
        picker =
            new CornerPicker(owner.get(), profile, board_photo(1920, 1080, kPlate), corners, 12, 6);
        picker->show();
    }

    PickerCanvas* canvas() const { return picker->canvas(); }
    const PickerDrawing& drawing() const { return canvas()->drawing(); }
    QString prompt() const { return picker->prompt_label()->text(); }

    void click_corners() {
        for (const cv::Point& at : kPlateOnCanvas)
            QTest::mouseClick(canvas(), Qt::RightButton, {}, QPoint(at.x, at.y));
    }
    // One wheel notch forward at the middle of the picture shown at zoom 1.0.
    void zoom_in(int steps) {
        for (int i = 0; i < steps; ++i) {
            QWheelEvent wheel(QPointF(400, 225), canvas()->mapToGlobal(QPointF(400, 225)), QPoint(),
                              QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                              false);
            QApplication::sendEvent(canvas(), &wheel);
        }
        picker->update_display();  // let a clamped pan settle
    }
    // Where corner `index` is drawn, to the nearest canvas pixel.
    QPoint marker_at(int index) const {
        for (const PickerDrawing::Marker& marker : drawing().markers) {
            if (marker.index == index) return QPoint(cvRound(marker.at.x), cvRound(marker.at.y));
        }
        ADD_FAILURE() << "corner " << index << " is not drawn";
        return {};
    }

    void move_with_left_button(QPoint to) {
        QMouseEvent move(QEvent::MouseMove, QPointF(to), canvas()->mapToGlobal(QPointF(to)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas(), &move);
    }
    void hover(QPoint at) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), canvas()->mapToGlobal(QPointF(at)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(canvas(), &move);
    }
    // Press, two motions (halfway, then there) and release.
    void drag(QPoint from, QPoint to) {
        QTest::mousePress(canvas(), Qt::LeftButton, {}, from);
        move_with_left_button(from + (to - from) / 2);
        move_with_left_button(to);
        QTest::mouseRelease(canvas(), Qt::LeftButton, {}, to);
    }
};

// A corner moved by (60, -40) canvas pixels moves by that many canvas
// pixels' worth of picture pixels at every zoom, whether it was clicked or
// found, and stays under the pointer. The picture pixels per canvas pixel
// and the view's top-left picture pixel are worked out by hand: zoom 1.3
// shows 1476 x 830 pixels from (222, 125) on 800 canvas columns, zoom 1.69
// shows 1136 x 639 from (392, 221).
struct DragCase {
    Use use;
    bool found;
    int zoom_steps;
    double picture_per_canvas;
    cv::Point view_origin;
};

class MovesACorner : public ::testing::TestWithParam<DragCase> {};

TEST_P(MovesACorner, ToWhereThePointerLeavesIt) {
    const DragCase c = GetParam();
    Harness h(c.use);
    if (c.found) {
        h.picker->find_corners_button()->click();
    } else {
        h.click_corners();
    }
    expect_corners_near(h.corners, kPlate);
    h.zoom_in(c.zoom_steps);
    ASSERT_EQ(h.picker->crop_offset, c.view_origin);
    const double pan_x = h.picker->pan_x;
    const double pan_y = h.picker->pan_y;

    const qint64 picture = h.drawing().picture.cacheKey();
    const QPoint from = h.marker_at(1);
    const QPoint to = from + QPoint(60, -40);
    h.drag(from, to);
    // Only the markers were drawn again, not the picture.
    EXPECT_EQ(h.drawing().picture.cacheKey(), picture);

    Corners expected = kPlate;
    expected[1] = {1440 + 60 * c.picture_per_canvas, 360 - 40 * c.picture_per_canvas};
    expect_corners_near(h.corners, expected);
    // The view stayed put, the marker and the outline followed.
    EXPECT_EQ(h.picker->pan_x, pan_x);
    EXPECT_EQ(h.picker->pan_y, pan_y);
    EXPECT_EQ(h.picker->crop_offset, c.view_origin);
    EXPECT_FALSE(h.picker->moved_corner.has_value());
    ASSERT_EQ(h.drawing().markers.size(), 4u);
    EXPECT_NEAR(h.drawing().markers[1].at.x - from.x(), 60, 0.5);  // from is rounded
    EXPECT_NEAR(h.drawing().markers[1].at.y - from.y(), -40, 0.5);
    EXPECT_TRUE(h.drawing().outline);
    EXPECT_EQ(h.picker->readout_label()->text(), QString("Pixel Coordinates:\nX: %1  Y: %2")
                                                     .arg(static_cast<int>(h.corners[1].x))
                                                     .arg(static_cast<int>(h.corners[1].y)));

    h.picker->apply_button()->click();
    ASSERT_EQ(h.applied.size(), 1u);
    EXPECT_EQ(h.applied[0], h.corners);
}

INSTANTIATE_TEST_SUITE_P(
    CornerPicker, MovesACorner,
    ::testing::Values(DragCase{Use::scale, false, 0, 2.4, {0, 0}},
                      DragCase{Use::scale, false, 1, 1476.0 / 800, {222, 125}},
                      DragCase{Use::scale, true, 2, 1136.0 / 800, {392, 221}},
                      DragCase{Use::perspective, true, 0, 2.4, {0, 0}},
                      DragCase{Use::perspective, true, 1, 1476.0 / 800, {222, 125}},
                      DragCase{Use::perspective, false, 2, 1136.0 / 800, {392, 221}}),
    [](const auto& info) {
        const DragCase& c = info.param;
        return std::string(c.use == Use::scale ? "Scale" : "Perspective") +
               (c.found ? "Found" : "Clicked") + "AtZoomStep" + std::to_string(c.zoom_steps);
    });

// Moving the two right-hand corners 50 canvas pixels (120 picture pixels)
// right makes the plate 1080 x 480 pixels: 90 px/inch across, 80 down, 85
// on average. The review says so at once.
TEST(CornerDrag, ReviewFollowsTheMovedCorners) {
    Harness scale(Use::scale);
    scale.click_corners();
    const QString before = scale.prompt();
    scale.drag(scale.marker_at(1), scale.marker_at(1) + QPoint(50, 0));
    EXPECT_NE(scale.prompt(), before) << "the first move already changes the measurement";
    scale.drag(scale.marker_at(2), scale.marker_at(2) + QPoint(50, 0));
    EXPECT_EQ(scale.prompt(),
              "Measured:\nWidth: 1080.0px\nHeight: 480.0px\n\nScale:\nX: 90.00 px/in\nY: 80.00 "
              "px/in\n\nClick Apply or Reset");
    // Only one set of review buttons, still working.
    EXPECT_EQ(scale.picker->findChildren<QPushButton*>().count(), 4);  // and Find, Cancel
    scale.picker->apply_button()->click();
    ASSERT_EQ(scale.applied.size(), 1u);
    expect_corners_near(scale.applied[0], {{480, 360}, {1560, 360}, {1560, 840}, {480, 840}});

    Harness perspective(Use::perspective);
    perspective.picker->find_corners_button()->click();
    ASSERT_NE(perspective.picker->camera_density_label(), nullptr);
    EXPECT_EQ(perspective.picker->camera_density_label()->text(), "Camera density: 80.0 px/inch");
    perspective.drag(perspective.marker_at(1), perspective.marker_at(1) + QPoint(50, 0));
    perspective.drag(perspective.marker_at(2), perspective.marker_at(2) + QPoint(50, 0));
    EXPECT_EQ(perspective.picker->camera_density_label()->text(), "Camera density: 85.0 px/inch");
    EXPECT_EQ(perspective.prompt(), "Review corners,\nthen click Apply");
    perspective.picker->camera_density_button()->click();
    EXPECT_EQ(perspective.picker->density_entry()->text(), "85.0");
}

// A press that is not on a marker does what it did before markers could be
// moved: the right button places the next corner, the left button pans.
TEST(CornerDrag, PressesAwayFromMarkersPlaceAndPan) {
    Harness h(Use::perspective);
    QTest::mouseClick(h.canvas(), Qt::RightButton, {}, QPoint(200, 150));
    QTest::mouseClick(h.canvas(), Qt::RightButton, {}, QPoint(600, 150));
    ASSERT_EQ(h.corners.size(), 2u);

    // The grab reaches the marker's arms and no further.
    struct Press {
        QPoint at;
        bool grabs;
    };
    for (const Press& press : {Press{{208, 156}, true}, Press{{210, 150}, true},
                               Press{{211, 150}, false}, Press{{208, 158}, false}}) {
        SCOPED_TRACE(press.at.x() * 1000 + press.at.y());
        QTest::mousePress(h.canvas(), Qt::LeftButton, {}, press.at);
        EXPECT_EQ(h.picker->moved_corner.has_value(), press.grabs);
        EXPECT_EQ(h.picker->dragging, !press.grabs);
        QTest::mouseRelease(h.canvas(), Qt::LeftButton, {}, press.at);
    }

    // A right press on a marker takes its corner back; away from the
    // markers it places the next one.
    QTest::mouseClick(h.canvas(), Qt::RightButton, {}, QPoint(602, 152));
    ASSERT_EQ(h.corners.size(), 1u);
    QTest::mouseClick(h.canvas(), Qt::RightButton, {}, QPoint(604, 154));
    QTest::mouseClick(h.canvas(), Qt::RightButton, {}, QPoint(600, 450));
    ASSERT_EQ(h.corners.size(), 3u);
    expect_corners_near(h.corners, {{480, 360}, {604 * 2.4, 154 * 2.4}, {1440, 1080}});

    // Zoomed in, a left drag on the picture pans and moves no corner.
    h.zoom_in(1);
    const Corners before = h.corners;
    h.drag({700, 500}, {650, 480});
    EXPECT_NEAR(h.picker->pan_x, 50 * 1476.0 / 800, 1e-9);
    expect_corners_near(h.corners, before);
    // A left drag on a marker moves the corner and does not pan.
    const double pan_x = h.picker->pan_x;
    h.drag(h.marker_at(0), h.marker_at(0) + QPoint(-30, 0));
    EXPECT_EQ(h.picker->pan_x, pan_x);
    EXPECT_NEAR(h.corners[0].x, before[0].x - 30 * 1476.0 / 800, 1e-6);
    EXPECT_NEAR(h.corners[0].y, before[0].y, 1e-6);
}

// Dragged past the canvas, the corner stops at its edge: pressed dead on
// the marker, it ends on canvas column 0 and row 599.
TEST(CornerDrag, CornerStaysOnTheCanvas) {
    Harness h(Use::scale);
    h.click_corners();
    h.drag({200, 150}, {-50, 900});
    EXPECT_NEAR(h.corners[0].x, 0, 1e-6);
    EXPECT_NEAR(h.corners[0].y, 599 * 2.4, 1e-6);
    EXPECT_EQ(h.drawing().markers.size(), 4u);
}

TEST(CornerDrag, HandCursorOverMarkers) {
    Harness h(Use::scale);
    h.click_corners();
    h.hover({100, 450});
    EXPECT_EQ(h.canvas()->cursor().shape(), Qt::CrossCursor);
    h.hover({203, 148});
    EXPECT_EQ(h.canvas()->cursor().shape(), Qt::OpenHandCursor);
    QTest::mousePress(h.canvas(), Qt::LeftButton, {}, QPoint(203, 148));
    EXPECT_EQ(h.canvas()->cursor().shape(), Qt::ClosedHandCursor);
    h.move_with_left_button({250, 180});
    EXPECT_EQ(h.canvas()->cursor().shape(), Qt::ClosedHandCursor);
    QTest::mouseRelease(h.canvas(), Qt::LeftButton, {}, QPoint(250, 180));
    EXPECT_EQ(h.canvas()->cursor().shape(), Qt::OpenHandCursor);
    h.hover({400, 250});
    EXPECT_EQ(h.canvas()->cursor().shape(), Qt::CrossCursor);
}

// Reset while the left button still holds a corner: the drag ends quietly.
TEST(CornerDrag, ResetDuringADragLeavesNoCorner) {
    Harness h(Use::perspective);
    h.picker->find_corners_button()->click();
    QTest::mousePress(h.canvas(), Qt::LeftButton, {}, QPoint(600, 350));
    ASSERT_EQ(h.picker->moved_corner, std::optional<std::size_t>(2));
    h.picker->reset_button()->click();
    h.move_with_left_button({500, 300});
    QTest::mouseRelease(h.canvas(), Qt::LeftButton, {}, QPoint(500, 300));
    EXPECT_TRUE(h.corners.empty());
    EXPECT_TRUE(h.drawing().markers.empty());
    EXPECT_FALSE(h.picker->moved_corner.has_value());
}

}  // namespace
}  // namespace orvelle::testing
