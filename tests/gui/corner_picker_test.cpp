// The corner picker driven through its handlers and through real mouse
// events, in both uses.
#include "gui/corner_picker.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <memory>

#include "gui/picker_profiles.h"
#include "picker_fixtures.h"

namespace orvelle::testing {
namespace {

// Drives a corner picker through right-clicks, wheel steps, drags and its buttons, and checks the
// corners, prompts, view and painted result in the scale and perspective uses. Each test builds a
// Harness, which opens the picker on a fresh photograph and lends it a corner list that the picker
// fills and empties as the test acts. Input goes in as canvas pixels, while corners and view
// offsets come out as picture pixels, so most expected values are a canvas position times the
// current ratio. Most tests call the handlers directly and need no visible window; those about
// visibility, event delivery or painting show the picker first.
enum class Use { scale, perspective };

// Builds a new profile on each call, so a test can read the expected prompts from it without
// touching the one the harness altered.
CornerPickerProfile profile_for(Use use) {
    return use == Use::scale ? scale_picker_profile() : perspective_picker_profile();
}

// A picker on a 1920 x 1080 photograph (2.4 picture pixels per canvas pixel
// at zoom 1.0) that records its apply calls.
struct Harness {
    struct Applied {
        Corners corners;
        double width, height;
    };
    // Shared with the picker, which adds and removes corners here, so tests read the result
    // without asking the picker. It is declared before the owner and so outlives it when the
    // harness is destroyed.
    Corners corners;
    std::vector<Applied> applied;
    std::unique_ptr<QWidget> owner = std::make_unique<QWidget>();
    // Not owned here: it is created with the owner widget and may already be gone after Cancel, so
    // a test that closes the picker must watch it through a QPointer.
    CornerPicker* picker = nullptr;

    // The rectangle's size is in inches; the defaults give the 12.0 and 8.5 that the scale
    // instructions show.
    explicit Harness(Use use, double rect_width = 12, double rect_height = 8.5) {
        CornerPickerProfile profile = profile_for(use);
        // The callback keeps the address of this harness, so a harness must stay where it was
        // built and not be moved.
        profile.apply = [this](const Corners& c, double w, double h) {
            applied.push_back({c, w, h});
        };
        // The board's corners matter only to the picture's content; the tests click wherever they
        // like and need not hit them.
        const cv::Mat photo =
            board_photo(1920, 1080, {{300, 200}, {1500, 230}, {1480, 900}, {320, 870}});
        picker = new CornerPicker(owner.get(), profile, photo, corners, rect_width, rect_height);
    }

    const PickerDrawing& drawing() const { return picker->canvas()->drawing(); }
    QString prompt() const { return picker->prompt_label()->text(); }
    // Calls the right-click handler for canvas positions, in order. Keep the positions well apart:
    // a click on the marker of a placed corner takes that corner back instead of adding one.
    void place(std::initializer_list<cv::Point> clicks) {
        for (const cv::Point& at : clicks) picker->on_right_click(at.x, at.y);
    }
};

class BothUses : public ::testing::TestWithParam<Use> {};
// Runs each TEST_P of this fixture once per use and ends the test's name in Scale or Perspective,
// so a failure tells which profile broke.
INSTANTIATE_TEST_SUITE_P(Picker, BothUses, ::testing::Values(Use::scale, Use::perspective),
                         [](const auto& info) {
                             return info.param == Use::scale ? "Scale" : "Perspective";
                         });

TEST(CornerPicker, ScaleUseOpensWithItsTexts) {
    Harness h(Use::scale);
    EXPECT_EQ(h.picker->windowTitle(), "Set Scale - Click Rectangle Corners");
    EXPECT_EQ(h.picker->instructions_label()->text(),
              "RIGHT-CLICK the 4 corners\nof your rectangle:\n\nWidth: 12.0\" (X-axis)\nHeight: "
              "8.5\" (Y-axis)");
    // These two labels belong to the perspective use alone, and their accessors return null here,
    // so code shared by both uses must check before using them.
    EXPECT_EQ(h.picker->corner_list_label(), nullptr);
    EXPECT_EQ(h.picker->rectangle_label(), nullptr);
    EXPECT_EQ(h.prompt(), "Right-click top-left corner...");
}

TEST(CornerPicker, PerspectiveUseOpensWithItsTexts) {
    // Whole numbers are passed to show that the label still prints one decimal, 16.0 and 10.0.
    Harness h(Use::perspective, 16, 10);
    EXPECT_EQ(h.picker->windowTitle(), "Perspective Correction - Click 4 Corners");
    EXPECT_EQ(h.picker->instructions_label()->text(), "RIGHT-CLICK corners\nin order:");
    ASSERT_NE(h.picker->corner_list_label(), nullptr);
    EXPECT_EQ(h.picker->corner_list_label()->text(),
              "1. Top-Left\n2. Top-Right\n3. Bottom-Right\n4. Bottom-Left");
    ASSERT_NE(h.picker->rectangle_label(), nullptr);
    EXPECT_EQ(h.picker->rectangle_label()->text(), "Rectangle:\n16.0\" × 10.0\"");
    EXPECT_EQ(h.prompt(), "Right-click corner 1\n(Top-Left)...");
}

TEST_P(BothUses, StartsWholePictureFromTheTopLeft) {
    Harness h(GetParam());
    EXPECT_EQ(h.picker->readout_label()->text(), "Pixel Coordinates:\nX: ---  Y: ---");
    EXPECT_EQ(h.picker->zoom, 1.0);
    EXPECT_EQ(h.picker->crop_offset, cv::Point(0, 0));
    // The width limits the fit: 800 / 1920 is about 0.417, less than 600 / 1080, about 0.556. The
    // picture's height becomes 1080 / 2.4 = 450 of the 600 canvas rows.
    EXPECT_DOUBLE_EQ(h.picker->current_scale, 800.0 / 1920.0);
    EXPECT_EQ(h.drawing().picture.size(), QSize(800, 450));  // black band below
    EXPECT_TRUE(h.drawing().markers.empty());
    // The review buttons do not exist until four corners are placed, so null is the normal state
    // here.
    EXPECT_EQ(h.picker->apply_button(), nullptr);
    EXPECT_EQ(h.picker->reset_button(), nullptr);
}

TEST_P(BothUses, RightClicksPlaceTheFourCornersInOrder) {
    Harness h(GetParam(), 12, 6);
    const CornerPickerProfile profile = profile_for(GetParam());
    // At 2.4 picture pixels per canvas pixel, the 500 x 250 canvas rectangle is 1200 x 600 in the
    // picture, which on 12 x 6 inches gives 100 px/in both ways.
    const cv::Point clicks[] = {{50, 50}, {550, 50}, {550, 300}, {50, 300}};
    for (int n = 0; n < 4; ++n) {
        h.picker->on_right_click(clicks[n].x, clicks[n].y);
        ASSERT_EQ(h.corners.size(), static_cast<size_t>(n + 1));
        EXPECT_EQ(h.corners[n], cv::Point2d(clicks[n].x * 2.4, clicks[n].y * 2.4));
        ASSERT_EQ(h.drawing().markers.size(), static_cast<size_t>(n + 1));
        EXPECT_EQ(h.drawing().markers[n].index, n);
        EXPECT_NEAR(h.drawing().markers[n].at.x, clicks[n].x, 1e-9);
        EXPECT_NEAR(h.drawing().markers[n].at.y, clicks[n].y, 1e-9);
        EXPECT_EQ(h.drawing().outline, n == 3);
        // After corner n the picker asks for corner n + 1. After the fourth there is no next
        // corner to ask for, and the review text, which differs by use, is checked below.
        if (n < 3) {
            EXPECT_EQ(h.prompt(), profile.prompts[n + 1]);
            EXPECT_EQ(h.picker->apply_button(), nullptr);
        }
    }
    if (GetParam() == Use::scale) {
        // 1200 x 600 picture pixels on a 12 x 6 inch rectangle.
        EXPECT_EQ(h.prompt(),
                  "Measured:\nWidth: 1200.0px\nHeight: 600.0px\n\nScale:\nX: 100.00 px/in\nY: "
                  "100.00 px/in\n\n"
                  "Click Apply or Reset");
    } else {
        EXPECT_EQ(h.prompt(), "Review corners,\nthen click Apply");
    }
    ASSERT_NE(h.picker->apply_button(), nullptr);
    ASSERT_NE(h.picker->reset_button(), nullptr);
    EXPECT_EQ(h.picker->apply_button()->text(), "Apply");
    EXPECT_EQ(h.picker->reset_button()->text(), "Reset");

    // A fifth right-click changes nothing.
    const Corners before = h.corners;
    // The point is away from all four markers on purpose, since a right-click on a marker would
    // reopen that corner.
    h.picker->on_right_click(700, 500);
    EXPECT_EQ(h.corners, before);

    h.picker->apply_button()->click();
    ASSERT_EQ(h.applied.size(), 1u);
    // Apply hands over the corners unchanged, together with the rectangle size given when the
    // picker was opened.
    EXPECT_EQ(h.applied[0].corners, before);
    EXPECT_EQ(h.applied[0].width, 12.0);
    EXPECT_EQ(h.applied[0].height, 6.0);
}

TEST(CornerPicker, PromptsOfTheScaleUse) {
    Harness h(Use::scale);
    h.place({{10, 10}});
    EXPECT_EQ(h.prompt(), "Right-click top-right corner...");
    h.place({{600, 10}});
    EXPECT_EQ(h.prompt(), "Right-click bottom-right corner...");
    h.place({{600, 400}});
    EXPECT_EQ(h.prompt(), "Right-click bottom-left corner...");
}

TEST(CornerPicker, PromptsOfThePerspectiveUse) {
    Harness h(Use::perspective);
    h.place({{10, 10}});
    EXPECT_EQ(h.prompt(), "Right-click corner 2\n(Top-Right)...");
    h.place({{600, 10}});
    EXPECT_EQ(h.prompt(), "Right-click corner 3\n(Bottom-Right)...");
    h.place({{600, 400}});
    EXPECT_EQ(h.prompt(), "Right-click corner 4\n(Bottom-Left)...");
}

// The picture point under the pointer stays under it while the wheel zooms
// in, as far as the picture's edges allow, and the view does not move when
// a corner is then placed or the view is drawn again.
TEST_P(BothUses, WheelZoomKeepsThePointedPointUnderThePointer) {
    // The pointers cover the picture's centre, places towards its top, bottom and left edges, and
    // a row below 450, where the canvas shows no picture.
    const struct {
        cv::Point pointer;
        bool below_picture;  // on the black band under the picture
    } cases[] = {
        {{400, 225}, false}, {{610, 120}, false}, {{150, 380}, false},
        {{50, 225}, false},  {{400, 560}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pointer);
        Harness h(GetParam());
        const cv::Point2d pointed = h.picker->display_to_original(c.pointer.x, c.pointer.y);
        for (int notch = 1; notch <= 4; ++notch) {
            // The window shrinks by 1.3 with each notch and is cut to whole pixels: 1476, 1136,
            // 873, then 672 picture pixels wide.
            h.picker->on_mouse_wheel(c.pointer.x, c.pointer.y, 120);
            // A whole zoom window, never cut at the picture's edge.
            const int window_w = static_cast<int>(1920 / h.picker->zoom);
            // Dividing the drawn width by the scale gives back the picture pixels shown. A window
            // cut off at an edge would come out narrower than this.
            EXPECT_NEAR(h.drawing().picture.width() / h.picker->current_scale, window_w, 2.0);
            const cv::Point2d now = h.picker->display_to_original(c.pointer.x, c.pointer.y);
            if (c.below_picture) {
                // The window stops at the picture's bottom edge.
                EXPECT_NEAR(h.picker->crop_offset.y + 1080 / h.picker->zoom, 1080, 1.0);
            } else {
                // The view starts on a whole picture pixel and its size is truncated, so the
                // pointed position may shift slightly; two picture pixels cover that.
                EXPECT_LT(cv::norm(now - pointed), 2.0) << notch;
            }
        }
        EXPECT_NEAR(h.picker->zoom, std::pow(1.3, 4), 1e-9);
        const cv::Point view = h.picker->crop_offset;
        const double scale = h.picker->current_scale;
        // A redraw without new input must leave the view alone; otherwise a corner would be placed
        // in a view other than the one the user pointed at.
        h.picker->update_display();
        EXPECT_EQ(h.picker->crop_offset, view);
        h.picker->on_right_click(c.pointer.x, c.pointer.y);
        ASSERT_EQ(h.corners.size(), 1u);
        EXPECT_EQ(h.picker->crop_offset, view);
        EXPECT_EQ(h.picker->current_scale, scale);
        if (!c.below_picture) {
            // The corner must match the point chosen before zooming, not just the one now under
            // the pointer, so drift added up over the four notches would show here.
            EXPECT_LT(cv::norm(h.corners[0] - pointed), 2.0);
        }
    }
}

// A placed corner is taken back by right-clicking it again, with the ones
// placed after it, and the prompt asks for it again; a right-click away from
// the corners still places one.
TEST_P(BothUses, RightClickOnACornerTakesItBack) {
    Harness h(GetParam(), 12, 6);
    const CornerPickerProfile profile = profile_for(GetParam());
    h.place({{50, 50}, {550, 50}, {550, 300}});
    // Three columns and two rows off the marker's centre still count as on it. The third corner
    // goes too, because the list has to stay in placing order without gaps.
    h.picker->on_right_click(553, 48);  // on the second corner's marker
    ASSERT_EQ(h.corners.size(), 1u);
    EXPECT_EQ(h.corners[0], cv::Point2d(50 * 2.4, 50 * 2.4));
    EXPECT_EQ(h.drawing().markers.size(), 1u);
    EXPECT_EQ(h.prompt(), profile.prompts[1]);
    h.place({{560, 60}, {550, 300}, {50, 300}});
    ASSERT_EQ(h.corners.size(), 4u);
    EXPECT_EQ(h.corners[1], cv::Point2d(560 * 2.4, 60 * 2.4));
    ASSERT_NE(h.picker->apply_button(), nullptr);
    // Four placed: right-clicking the last one reopens it.
    h.picker->on_right_click(50, 300);
    EXPECT_EQ(h.corners.size(), 3u);
    // With three corners left there is nothing to apply, so the button goes as soon as the corner
    // does.
    EXPECT_EQ(h.picker->apply_button(), nullptr);
    EXPECT_EQ(h.prompt(), profile.prompts[3]);
}

TEST(CornerPicker, ElevenWheelStepsEachWay) {
    Harness h(Use::scale);
    // A wheel delta of 1 counts as a full step, like 120. Ten steps give 1.3^10, about 13.8, and
    // the eleventh would give about 17.9 but stops at the limit of 16.
    for (int step = 1; step <= 11; ++step) h.picker->on_mouse_wheel(400, 225, 1);
    EXPECT_EQ(h.picker->zoom, 16.0);
    // Going out from 16, ten steps leave about 1.16, and the eleventh would fall below 1 and stops
    // there. The pointer is off centre so that a pan builds up, which shows that reaching zoom 1.0
    // clears it.
    for (int step = 1; step <= 10; ++step) h.picker->on_mouse_wheel(700, 100, -120);
    EXPECT_GT(h.picker->zoom, 1.0);
    EXPECT_NE(h.picker->pan_x, 0.0);
    h.picker->on_mouse_wheel(700, 100, -120);
    EXPECT_EQ(h.picker->zoom, 1.0);
    EXPECT_EQ(h.picker->pan_x, 0.0);
    EXPECT_EQ(h.picker->pan_y, 0.0);
    EXPECT_EQ(h.drawing().picture.size(), QSize(800, 450));
}

TEST(CornerPicker, DragMovesTheViewWithThePointer) {
    Harness h(Use::perspective);
    h.picker->on_mouse_wheel(400, 225, 120);  // the centre: no pan
    // The pointer is on the middle column again, so only the vertical position shifts. The view is
    // now 1136 picture pixels wide, 1.42 per canvas pixel.
    h.picker->on_mouse_wheel(400, 300, 120);  // zoom 1.69 around the centre
    const cv::Point before = h.picker->crop_offset;
    const double scale = h.picker->current_scale;
    const double pan_before = h.picker->pan_x;
    h.picker->on_mouse_press(400, 300);
    EXPECT_TRUE(h.picker->dragging);
    h.picker->on_mouse_drag(300, 300);  // 100 canvas pixels to the left
    // A drag to the left raises pan_x: 100 canvas pixels are worth 142 picture pixels here.
    EXPECT_NEAR(h.picker->pan_x, pan_before + 100 / scale, 1e-9);
    // The start moves along with each motion, so the next one adds only its own distance and not
    // the whole way from the press again.
    EXPECT_EQ(h.picker->drag_start_x, 300);
    // The view window moved left by the same distance in picture pixels, so
    // the picture slid right, against the pointer.
    EXPECT_NEAR(h.picker->crop_offset.x, before.x - 100 / scale, 1.0);
    EXPECT_EQ(h.picker->crop_offset.y, before.y);
    h.picker->on_mouse_release();
    EXPECT_FALSE(h.picker->dragging);
    h.picker->on_mouse_drag(100, 100);  // no longer dragging
    EXPECT_NEAR(h.picker->pan_x, pan_before + 100 / scale, 1e-9);
}

TEST(CornerPicker, DragAtZoomOneChangesNothing) {
    Harness h(Use::scale);
    h.picker->on_mouse_press(400, 300);
    h.picker->on_mouse_drag(100, 100);
    EXPECT_EQ(h.picker->pan_x, 0.0);
    EXPECT_EQ(h.picker->pan_y, 0.0);
    // The press was recorded at 400 and the motion did not advance it: with the whole picture in
    // view there is nothing to pan.
    EXPECT_EQ(h.picker->drag_start_x, 400);
}

TEST_P(BothUses, DoubleClickResetsTheViewAndKeepsCorners) {
    Harness h(GetParam());
    h.place({{100, 100}, {200, 100}});
    // Two notches towards the lower right move the view's start to about (686, 392), past both
    // corners at (240, 240) and (480, 240). Both markers showing again below therefore proves that
    // the whole picture is back.
    h.picker->on_mouse_wheel(700, 400, 120);
    h.picker->on_mouse_wheel(700, 400, 120);
    h.picker->on_double_click();
    EXPECT_EQ(h.picker->zoom, 1.0);
    EXPECT_EQ(h.picker->pan_x, 0.0);
    EXPECT_EQ(h.picker->pan_y, 0.0);
    EXPECT_EQ(h.picker->crop_offset, cv::Point(0, 0));
    EXPECT_EQ(h.corners.size(), 2u);
    EXPECT_EQ(h.drawing().markers.size(), 2u);
}

TEST(CornerPicker, ReadoutShowsTruncatedPictureCoordinates) {
    Harness h(Use::scale);
    h.picker->on_mouse_move(100, 50);
    EXPECT_EQ(h.picker->readout_label()->text(), "Pixel Coordinates:\nX: 240  Y: 120");
    h.picker->on_mouse_move(1, 1);  // 2.4, 2.4
    EXPECT_EQ(h.picker->readout_label()->text(), "Pixel Coordinates:\nX: 2  Y: 2");
    h.picker->on_mouse_wheel(400, 225, 120);
    const cv::Point offset = h.picker->crop_offset;
    // Canvas (0, 0) shows the view's first picture pixel, so the readout must equal the view's
    // offset, (222, 125) after one notch in the middle.
    h.picker->on_mouse_move(0, 0);
    EXPECT_EQ(h.picker->readout_label()->text(),
              QString("Pixel Coordinates:\nX: %1  Y: %2").arg(offset.x).arg(offset.y));
}

TEST(CornerPicker, CornerOnTheBlackBandLiesBeyondThePicture) {
    Harness h(Use::scale);
    h.place({{400, 500}});
    // Row 500 is below the picture's 450 rows, and 500 * 2.4 = 1200 exceeds its height of 1080.
    // The position is kept as it is, not pulled back to the edge.
    EXPECT_EQ(h.corners[0], cv::Point2d(960, 1200));
}

TEST_P(BothUses, HiddenCornersAndNoOutline) {
    Harness h(GetParam());
    h.place({{50, 50}, {750, 50}, {750, 400}, {50, 400}});
    ASSERT_TRUE(h.drawing().outline);
    // Zoom in on the top-left corner: the other three leave the view.
    for (int step = 0; step < 4; ++step) h.picker->on_mouse_wheel(50, 50, 120);
    h.picker->update_display();
    // The view now covers roughly picture columns 78 to 750 and rows 78 to 456. Only the first
    // corner, at (120, 120), lies inside; the others are at column 1800 or row 960.
    ASSERT_EQ(h.drawing().markers.size(), 1u);
    EXPECT_EQ(h.drawing().markers[0].index, 0);
    // The outline needs all four corners in view, not just four placed ones.
    EXPECT_FALSE(h.drawing().outline);
    const auto at = h.picker->original_to_display(h.corners[0]);
    ASSERT_TRUE(at.has_value());
    EXPECT_EQ(h.drawing().markers[0].at, *at);
    EXPECT_FALSE(h.picker->original_to_display(h.corners[2]).has_value());
}

TEST_P(BothUses, ResetRemovesCornersAndButtonsAndKeepsTheView) {
    Harness h(GetParam());
    h.picker->on_mouse_wheel(400, 225, 120);
    h.place({{100, 100}, {700, 100}, {700, 500}, {100, 500}});
    ASSERT_NE(h.picker->reset_button(), nullptr);
    const double zoom = h.picker->zoom;
    const double pan_x = h.picker->pan_x;
    // A QPointer turns null once its widget is deleted, so it can tell a destroyed button from one
    // that is merely forgotten.
    QPointer<QPushButton> apply = h.picker->apply_button();
    h.picker->reset_button()->click();
    EXPECT_TRUE(h.corners.empty());
    EXPECT_TRUE(h.drawing().markers.empty());
    EXPECT_EQ(h.picker->apply_button(), nullptr);
    EXPECT_EQ(h.picker->reset_button(), nullptr);
    EXPECT_EQ(h.prompt(), profile_for(GetParam()).prompts[0]);
    EXPECT_EQ(h.picker->zoom, zoom);
    EXPECT_EQ(h.picker->pan_x, pan_x);
    // No event loop runs in the test, so the deferred deletion has to be delivered by hand before
    // the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(apply.isNull());
    // Placing starts over.
    h.place({{10, 10}});
    EXPECT_EQ(h.corners.size(), 1u);
    EXPECT_TRUE(h.applied.empty());
}

TEST(CornerPicker, CancelClosesWithoutApplying) {
    Harness h(Use::scale);
    // Without this the picker would never have been visible, and the check after Cancel would pass
    // for nothing.
    h.picker->show();
    h.place({{100, 100}, {700, 100}, {700, 500}, {100, 500}});
    QPointer<CornerPicker> picker = h.picker;
    h.picker->cancel_button()->click();
    EXPECT_FALSE(picker->isVisible());
    // From here on h.picker dangles, and only the QPointer may be used.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(picker.isNull());
    EXPECT_TRUE(h.applied.empty());
}

TEST(CornerPicker, RealMouseEventsReachTheHandlers) {
    Harness h(Use::scale);
    h.picker->show();
    PickerCanvas* canvas = h.picker->canvas();
    EXPECT_EQ(canvas->cursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(canvas->size(), QSize(800, 600));

    QTest::mouseClick(canvas, Qt::RightButton, {}, QPoint(100, 50));
    ASSERT_EQ(h.corners.size(), 1u);
    EXPECT_EQ(h.corners[0], cv::Point2d(240, 120));

    // The event is built by hand to state that no button is held. sendEvent delivers it at once,
    // so the readout can be checked on the next line.
    QMouseEvent hover(QEvent::MouseMove, QPointF(10, 20), canvas->mapToGlobal(QPointF(10, 20)),
                      Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &hover);
    EXPECT_EQ(h.picker->readout_label()->text(), "Pixel Coordinates:\nX: 24  Y: 48");

    QWheelEvent wheel(QPointF(400, 225), canvas->mapToGlobal(QPointF(400, 225)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas, &wheel);
    EXPECT_NEAR(h.picker->zoom, 1.3, 1e-12);

    // The one placed corner, at picture row 120, is above the zoomed view, which starts at row
    // 125, so this press finds no marker to grab and starts a pan.
    QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(400, 300));
    EXPECT_TRUE(h.picker->dragging);
    // The motion itself has no button, but the left one is listed as held, which makes it a drag
    // and not a hover.
    QMouseEvent move(QEvent::MouseMove, QPointF(350, 300), canvas->mapToGlobal(QPointF(350, 300)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &move);
    EXPECT_GT(h.picker->pan_x, 0.0);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(350, 300));
    EXPECT_FALSE(h.picker->dragging);

    QTest::mouseDClick(canvas, Qt::LeftButton, {}, QPoint(300, 300));
    EXPECT_EQ(h.picker->zoom, 1.0);
    EXPECT_EQ(h.corners.size(), 1u);  // left clicks place nothing
}

// The painted canvas: marker arms, dot and outline in the use's colour.
TEST_P(BothUses, MarkersAndOutlineArePainted) {
    Harness h(GetParam());
    h.picker->show();
    h.place({{100, 100}, {700, 120}, {680, 420}, {120, 400}});
    // The positions below are canvas pixels used as image pixels, which agree only at a device
    // pixel ratio of 1.
    const QImage shot = h.picker->canvas()->grab().toImage();
    const QColor colour = h.picker->canvas()->style().colour;
    // Allows each channel to be off by less than 40, since smoothed edges blend the marker colour
    // with the picture behind it.
    const auto near_colour = [&](int x, int y) {
        const QColor c = shot.pixelColor(x, y);
        return std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40 &&
               std::abs(c.blue() - colour.blue()) < 40;
    };
    EXPECT_TRUE(near_colour(100 + 8, 100));  // arm of the crosshair
    EXPECT_TRUE(near_colour(100, 100 - 8));
    EXPECT_TRUE(near_colour(100, 100));   // filled dot
    // Halfway along the top edge from (100, 100) to (700, 120), far from any marker, so only the
    // outline can colour it.
    EXPECT_TRUE(near_colour(400, 110));   // outline between corners 0 and 1
    EXPECT_FALSE(near_colour(400, 250));  // the picture inside
}

}  // namespace
}  // namespace orvelle::testing
