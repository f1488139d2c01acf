// Set Scale and the three fine-tuning windows, through CameraApp with
// scripted prompts.
#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <functional>
#include <opencv2/imgcodecs.hpp>

#include "../processing/pattern_photo.h"
#include "fakes/app_fixture.h"
#include "gui/corner_picker.h"
#include "gui/scale_adjustment_window.h"
#include "gui/scale_multiplier_window.h"
#include "gui/y_multiplier_window.h"
#include "picker_fixtures.h"
#include "processing/reference_rectangle.h"

namespace orvelle::testing {
namespace {

using Kind = ScriptedPrompts::Kind;

// Drives the scale commands of the application from the typed dimensions to the stored scale, with
// message boxes recorded in prompts instead of being shown. A test calls start() first, usually
// writes a picture with current_image(), queues the dialog's answers and then runs set_scale(),
// which leaves a non-modal picker in app->scale_window. Clicks in the picker fill
// app->scale_points, and Apply passes the corners on to the processor's pixels-per-inch values.
// The fine-tuning tests skip the picker and work on those values or on the multipliers in the
// settings. Closed windows are destroyed later, so settle() must run before a test expects their
// pointers to be null.
class ScaleCommands : public AppFixture {
  protected:
    // A 1920 x 1080 photograph as the current image: 2.4 picture pixels per
    // canvas pixel in the picker at zoom 1.0.
    std::string current_image(int width = 1920, int height = 1080) {
        // The picture goes through a real file because the command takes a path and reads the
        // image itself; the fixture's home directory keeps it apart from other tests.
        const std::string path = (home.path() / "plate.png").string();
        cv::imwrite(path,
                    board_photo(width, height, {{300, 200}, {1500, 230}, {1480, 900}, {320, 870}}));
        app->workspace().picture = path;
        return path;
    }

    CornerPicker* open_scale_picker(const QString& width, const QString& height) {
        // The answers must be queued before set_scale(), which does not return until the
        // dimensions dialog has been closed. The result is null if the command ended without a
        // picker.
        answer_dimensions({{width, height}});
        app->set_scale();
        return app->scale_window.get();
    }

    // Deferred deletions are normally carried out by the event loop, which a test body does not
    // run, so they are sent by hand here.
    void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

TEST_F(ScaleCommands, NoImageWarnsAndOpensNothing) {
    start();
    app->set_scale();
    EXPECT_EQ(prompts.last().kind, Kind::Warning);
    EXPECT_EQ(prompts.last().title, "No Image");
    EXPECT_EQ(prompts.last().text,
              "Capture an image with a known reference object first!\n\nExample: A precisely "
              "measured rectangle or plate.");
    // A path that is set but leads to no file must be treated like no path at all, so the count
    // rises to two and still no picker opens.
    app->workspace().picture = (home.path() / "gone.png").string();  // named but missing
    app->set_scale();
    EXPECT_EQ(prompts.count(Kind::Warning), 2);
    EXPECT_EQ(app->scale_window.get(), nullptr);
}

TEST_F(ScaleCommands, DimensionsDialogRefusesBadNumbers) {
    start();
    current_image();
    // The text is checked as a number before its sign is looked at, which is why "-inf" gets the
    // message about valid numbers and not the one about positive values. Zero counts as not
    // positive.
    const struct {
        QString width, height, error;
    } cases[] = {
        {"abc", "5", "Enter valid numbers!"},    {"5", "", "Enter valid numbers!"},
        {"inf", "5", "Enter valid numbers!"},    {"5", "nan", "Enter valid numbers!"},
        {"5", "-3", "Values must be positive!"}, {"0", "3", "Values must be positive!"},
        {"-inf", "3", "Enter valid numbers!"},
    };
    for (const auto& c : cases) {
        prompts.clear();
        // The refused pair, then Cancel: the command ends without a picker.
        answer_dimensions({{c.width, c.height}});
        app->set_scale();
        // Exactly one box shows that the refused pair raised the error and that the Cancel after
        // it added nothing.
        ASSERT_EQ(prompts.shown().size(), 1u)
            << c.width.toStdString() << " " << c.height.toStdString();
        EXPECT_EQ(prompts.last().kind, Kind::Error);
        EXPECT_EQ(prompts.last().title, "Invalid");
        EXPECT_EQ(prompts.last().text, c.error);
        EXPECT_EQ(app->scale_window.get(), nullptr);
    }
}

TEST_F(ScaleCommands, RefusedThenAcceptedOpensThePicker) {
    start();
    current_image();
    // A refusal leaves the dialog open, so the second pair goes into the same one. " 1.2e1 " is
    // read as 12 and appears in the instructions as 12.0, which shows that the parsed value is
    // used and not the typed text.
    answer_dimensions({{"5", "-3"}, {" 1.2e1 ", "8.5"}});
    app->set_scale();
    EXPECT_EQ(prompts.count(Kind::Error), 1);
    CornerPicker* picker = app->scale_window.get();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->isVisible());
    EXPECT_FALSE(picker->isModal());
    EXPECT_EQ(picker->parentWidget(), app->root);
    // Its own size where the screen has room; on a smaller one it gives way
    // as far as its contents let it.
    if (picker->screen()->availableGeometry().width() >= 1200) {
        EXPECT_EQ(picker->size(), QSize(1100, 700));
    } else {
        EXPECT_LE(picker->width(), 1100);
        EXPECT_LE(picker->height(), 700);
    }
    EXPECT_EQ(picker->windowTitle(), "Set Scale - Click Rectangle Corners");
    EXPECT_TRUE(picker->instructions_label()->text().contains(
        "Width: 12.0\" (X-axis)\nHeight: 8.5\" (Y-axis)"));
    // The application's label pointer refers to the picker's own prompt, so later tests can read
    // the measurement through app->scale_info_label.
    EXPECT_EQ(app->scale_info_label.data(), picker->prompt_label());
    // The picker keeps the picture at full resolution and shrinks it just for display, so corners
    // are measured in original pixels.
    EXPECT_EQ(picker->original_img().size(), cv::Size(1920, 1080));
}

TEST_F(ScaleCommands, PlacingAndApplyingSetsTheScale) {
    start();
    current_image();
    const double before_multiplier = app->settings().scale_multiplier;
    app->scale_points = {{1, 1}};  // emptied when the picker opens
    CornerPicker* picker = open_scale_picker("12", "6");
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(app->scale_points.empty());
    // Canvas positions are multiplied by 2.4: the width is (550 - 50) * 2.4 = 1200 pixels over 12
    // inches and the height (300 - 50) * 2.4 = 600 over 6, which gives 100 px/in on both axes.
    for (const cv::Point at :
         {cv::Point(50, 50), cv::Point(550, 50), cv::Point(550, 300), cv::Point(50, 300)}) {
        picker->on_right_click(at.x, at.y);
    }
    EXPECT_EQ(app->scale_points.size(), 4u);
    EXPECT_EQ(app->scale_info_label->text(),
              "Measured:\nWidth: 1200.0px\nHeight: 600.0px\n\nScale:\nX: 100.00 px/in\nY: 100.00 "
              "px/in\n\n"
              "Click Apply or Reset");
    // A different scale is set first so that the 100 read afterwards can only have come from the
    // Apply click.
    app->workspace().processor->set_scale(50.0);
    picker->apply_button()->click();
    EXPECT_DOUBLE_EQ(*app->workspace().processor->pixels_per_inch_x, 100.0);
    EXPECT_DOUBLE_EQ(*app->workspace().processor->pixels_per_inch_y, 100.0);
    EXPECT_FALSE(picker->isVisible());
    EXPECT_EQ(prompts.last().title, "Scale Set!");
    // Setting the base scale must leave the separate export multiplier as it was.
    EXPECT_EQ(app->settings().scale_multiplier, before_multiplier);
    // Apply hides the picker at once but its deletion is deferred, so the pointer is tested after
    // the pending deletions have run.
    settle();
    EXPECT_EQ(app->scale_window.get(), nullptr);
}

// Find Corners, then the top-right corner dragged 50 canvas pixels (120
// picture pixels) to the right with the mouse: the measurement shown and
// the scale applied are those of the moved corner. The plate's corners lie
// at (300, 200), (1500, 230), (1480, 900) and (320, 870), so its top edge
// grows from 1200.4 to 1320.3 pixels and its right edge from 670.3 to 684.5.
TEST_F(ScaleCommands, DraggedFoundCornerSetsTheScale) {
    start();
    current_image();
    CornerPicker* picker = open_scale_picker("12", "6");
    ASSERT_NE(picker, nullptr);
    picker->show();
    picker->find_corners_button()->click();
    ASSERT_EQ(app->scale_points.size(), 4u);
    // The found corners come in the same clockwise order as placed ones, so index 1 is the
    // top-right one.
    ASSERT_LT(cv::norm(app->scale_points[1] - cv::Point2d(1500, 230)), 1.5);
    // The detected position is the reference for the drag, not the drawn (1500, 230); otherwise
    // the detection error would be mixed into the check of the movement.
    const cv::Point2d found = app->scale_points[1];

    PickerCanvas* canvas = picker->canvas();
    const cv::Point2d marker = canvas->drawing().markers[1].at;
    // The marker can lie between canvas pixels, while a mouse press is at a whole one.
    const QPoint from(cvRound(marker.x), cvRound(marker.y));
    const QPoint to = from + QPoint(50, 0);
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    QTest::mouseMove(canvas, to);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
    // The corner moves by the pointer's travel, 50 * 2.4 = 120, and does not jump to the pointer's
    // position. That is why the tolerance can be far smaller than the rounding of the press point.
    EXPECT_NEAR(app->scale_points[1].x, found.x + 120, 1e-6);
    EXPECT_NEAR(app->scale_points[1].y, found.y, 1e-6);
    // The averaged width is (1320.3 + 1160.4) / 2 = 1240.35 pixels, and over 12 inches that is
    // 103.36.
    EXPECT_TRUE(app->scale_info_label->text().contains("X: 103."))
        << app->scale_info_label->text().toStdString();

    picker->apply_button()->click();
    EXPECT_EQ(prompts.last().title, "Scale Set!");
    // Found corners may sit 1.5 pixels off: 0.13 px/inch across, 0.25 down.
    EXPECT_NEAR(*app->workspace().processor->pixels_per_inch_x, (1320.3 + 1160.4) / 2 / 12, 0.15);
    // The top-right corner belongs to the right edge too, so a purely horizontal drag also alters
    // the Y scale: (670.3 + 684.5) / 2 / 6 = 112.9.
    EXPECT_NEAR(*app->workspace().processor->pixels_per_inch_y, (670.3 + 684.5) / 2 / 6, 0.3);
}

// Find Corners on a tilted, blurred, noisy photograph of the program's own
// printed perspective target: the corners are the centres of its crosshairs,
// and the scale applied is that of the 16 x 10 inch rectangle they span.
TEST_F(ScaleCommands, FindCornersFindsThePrintedTargetsCrosshairs) {
    start();
    // The shot carries the true crosshair positions in its corners, against which the found ones
    // are compared by index, so their order is tested as well.
    const PatternShot shot;
    const std::string path = (home.path() / "target.png").string();
    ASSERT_TRUE(cv::imwrite(path, pattern_photo(shot)));
    app->workspace().picture = path;
    CornerPicker* picker = open_scale_picker("16", "10");
    ASSERT_NE(picker, nullptr);
    picker->find_corners_button()->click();
    EXPECT_EQ(prompts.count(Kind::Warning), 0);
    ASSERT_EQ(app->scale_points.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_LT(cv::norm(app->scale_points[i] - shot.corners[i]), 0.3) << i;
    picker->grab().save("/work/shots/24b/set_scale_found_target.png");

    picker->apply_button()->click();
    ASSERT_EQ(prompts.last().title, "Scale Set!");
    const Corners truth(std::begin(shot.corners), std::end(shot.corners));
    // The expected scale is measured from the true corners with the program's own function, so a
    // difference here comes from the corner positions and not from the measuring rule.
    const RectangleMeasurement expected = measure_rectangle(truth, 16, 10);
    EXPECT_NEAR(*app->workspace().processor->pixels_per_inch_x, expected.pixels_per_inch_x, 0.02);
    EXPECT_NEAR(*app->workspace().processor->pixels_per_inch_y, expected.pixels_per_inch_y, 0.03);
}

// Neither the target nor a dark rectangle: the warning names both, and the
// corners placed stay.
TEST_F(ScaleCommands, FindCornersOnABareBoardSaysWhatItLookedFor) {
    start();
    const std::string path = (home.path() / "bare.png").string();
    // One uniform grey has no edges or dark area for either search to find.
    ASSERT_TRUE(cv::imwrite(path, cv::Mat(900, 1200, CV_8UC3, cv::Scalar::all(225))));
    app->workspace().picture = path;
    CornerPicker* picker = open_scale_picker("16", "10");
    ASSERT_NE(picker, nullptr);
    picker->on_right_click(100, 80);
    // The points are copied before the search, so the comparison at the end would notice if a
    // failed search had cleared or replaced them.
    const std::vector<cv::Point2d> placed = app->scale_points;
    picker->find_corners_button()->click();
    EXPECT_EQ(prompts.last().kind, Kind::Warning);
    EXPECT_EQ(prompts.last().title, "Corners Not Found");
    EXPECT_EQ(prompts.last().text,
              "Could not find the perspective pattern's corner crosshairs or a dark rectangle on "
              "the light board.\n\nPlace the four corners with the right mouse button.");
    EXPECT_EQ(prompts.last().parent, picker);
    EXPECT_EQ(app->scale_points, placed);
}

TEST_F(ScaleCommands, ApplyScaleWithTheWorkedCorners) {
    start();
    const struct {
        Corners corners;
        double x, y;
        const char* box;
    } cases[] = {
        {{{100, 100}, {1100, 100}, {1100, 600}, {100, 600}},
         100.0,
         100.0,
         "Scale calibrated!\n\nX-axis: 100.00 px/inch\nY-axis: 100.00 px/inch\n\nTest by exporting "
         "a part."},
        {{{100, 100}, {1100, 120}, {1090, 620}, {110, 600}},
         99.02,
         100.02,
         "Scale calibrated!\n\nX-axis: 99.02 px/inch\nY-axis: 100.02 px/inch\n\nTest by exporting "
         "a part."},
    };
    for (const auto& c : cases) {
        // Both axes are put back to 42 for each case, so a call that stored nothing could not pass
        // on the values of the case before.
        app->workspace().processor->set_scale(42.0);
        // The corners go straight to the command in picture pixels, which is why this test needs
        // neither a picture nor a picker.
        app->apply_scale(c.corners, 10, 5);
        EXPECT_NEAR(*app->workspace().processor->pixels_per_inch_x, c.x, 0.005);
        EXPECT_NEAR(*app->workspace().processor->pixels_per_inch_y, c.y, 0.005);
        // The single scale follows the X axis. The second case proves it, because there the axes
        // differ: 99.02 against 100.02.
        EXPECT_EQ(*app->workspace().processor->pixels_per_inch,
                  *app->workspace().processor->pixels_per_inch_x);
        EXPECT_EQ(app->widgets().scale_status_label->text(), "Scale: ✓ Set (X/Y)");
        EXPECT_TRUE(app->widgets().scale_status_label->styleSheet().contains("green"));
        EXPECT_EQ(prompts.last().kind, Kind::Info);
        EXPECT_EQ(prompts.last().title, "Scale Set!");
        EXPECT_EQ(prompts.last().text, c.box);
    }
}

TEST_F(ScaleCommands, DegenerateCornersAreRefusedBeforeApplying) {
    start();
    current_image();
    CornerPicker* picker = open_scale_picker("10", "5");
    ASSERT_NE(picker, nullptr);
    // Corners 1 and 2 on the same canvas pixel: a zero-length right edge.
    // (A right-click on a placed corner takes it back, so the third corner
    // is placed apart and dragged onto the second.)
    for (const cv::Point at :
         {cv::Point(50, 50), cv::Point(550, 50), cv::Point(550, 300), cv::Point(50, 300)}) {
        picker->on_right_click(at.x, at.y);
    }
    // The press takes hold of the third corner where it was placed, the drag carries it onto the
    // second, and the release ends the move. The three calls must come in this order.
    picker->on_mouse_press(550, 300);
    picker->on_mouse_drag(550, 50);
    picker->on_mouse_release();
    ASSERT_NE(picker->apply_button(), nullptr);
    app->workspace().processor->set_scale(42.0);
    // Clearing the record makes the last count cover the Apply click alone, so zero information
    // boxes means that no success was reported.
    prompts.clear();
    picker->apply_button()->click();
    EXPECT_EQ(prompts.last().kind, Kind::Warning);
    EXPECT_EQ(prompts.last().title, "Invalid Corners");
    EXPECT_EQ(prompts.last().text,
              "The top-right and bottom-right corners are at the same place.\n\nClick Reset and "
              "place the four "
              "corners again.");
    EXPECT_EQ(prompts.last().parent, picker);
    // The refusal must come before anything is stored: the scale set above survives, and the
    // picker stays open so that the corners can be corrected.
    EXPECT_DOUBLE_EQ(*app->workspace().processor->pixels_per_inch_x, 42.0);
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(prompts.count(Kind::Info), 0);
}

TEST_F(ScaleCommands, CornersThatOutlineNoRectangleAreRefusedBeforeApplying) {
    start();
    current_image();
    // The anticlockwise order describes a proper rectangle, but its first edge runs downwards.
    // Taken as the width it would give 250 * 2.4 / 10 = 60 px/in for X and 500 * 2.4 / 5 = 240 for
    // Y, where clockwise corners give 120 for both, so the order has to be checked as well as the
    // shape.
    const std::vector<cv::Point> orders[] = {
        {{50, 50}, {50, 300}, {550, 300}, {550, 50}},  // anticlockwise
        {{50, 50}, {550, 300}, {550, 50}, {50, 300}},  // sides crossing
        {{50, 50}, {250, 50}, {450, 50}, {550, 50}},   // on one line
    };
    for (const std::vector<cv::Point>& order : orders) {
        CornerPicker* picker = open_scale_picker("10", "5");
        ASSERT_NE(picker, nullptr);
        for (const cv::Point& at : order) picker->on_right_click(at.x, at.y);
        app->workspace().processor->set_scale(42.0);
        prompts.clear();
        picker->apply_button()->click();
        EXPECT_EQ(prompts.last().title, "Invalid Corners");
        EXPECT_TRUE(prompts.last().text.startsWith("The corners do not outline a rectangle"))
            << prompts.last().text.toStdString();
        EXPECT_DOUBLE_EQ(*app->workspace().processor->pixels_per_inch_x, 42.0);
        EXPECT_TRUE(picker->isVisible());
        picker->cancel_button()->click();
    }
}

TEST_F(ScaleCommands, CancelledPickerChangesNothing) {
    start();
    current_image();
    CornerPicker* picker = open_scale_picker("10", "5");
    ASSERT_NE(picker, nullptr);
    picker->on_right_click(10, 10);
    // The scale is set after a corner has been placed, so the value compared below shows what the
    // Cancel click alone does.
    app->workspace().processor->set_scale(42.0);
    picker->cancel_button()->click();
    EXPECT_DOUBLE_EQ(*app->workspace().processor->pixels_per_inch_x, 42.0);
    EXPECT_EQ(prompts.shown().size(), 0u);
}

TEST_F(ScaleCommands, ASecondPickerReplacesTheFirst) {
    start();
    current_image();
    // A QPointer becomes null when its object is destroyed, so it can show that the first picker
    // is really deleted and not merely hidden.
    QPointer<CornerPicker> first = open_scale_picker("10", "5");
    ASSERT_FALSE(first.isNull());
    // This leaves a point behind in the first picker; the empty list at the end shows that the
    // second does not inherit it.
    first->on_right_click(10, 10);
    CornerPicker* second = open_scale_picker("4", "3");
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first.data());
    settle();
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(app->scale_points.empty());
}

TEST_F(ScaleCommands, UnreadableImageWarns) {
    start();
    const std::string path = (home.path() / "broken.png").string();
    {
        // The file exists, so it gets past the check for a missing picture and fails when it is
        // decoded. The box has the same title in both cases but a different text.
        std::FILE* f = std::fopen(path.c_str(), "w");
        std::fputs("not a picture", f);
        std::fclose(f);
    }
    app->workspace().picture = path;
    answer_dimensions({{"10", "5"}});
    app->set_scale();
    EXPECT_EQ(prompts.last().title, "No Image");
    EXPECT_TRUE(prompts.last().text.startsWith("Could not read the image:"));
    EXPECT_EQ(app->scale_window.get(), nullptr);
}

// The picker works on the undistorted picture only when the lens is
// calibrated and the image is not yet corrected.
TEST_F(ScaleCommands, PickerImageIsUndistortedOnlyWhenNeeded) {
    start();
    const std::string path = current_image(640, 480);
    // The principal point (320, 240) is the middle of the 640 x 480 picture, and the non-zero
    // distortion coefficients make the corrected picture differ from the raw one.
    app->workspace().lens->camera_matrix =
        (cv::Mat_<double>(3, 3) << 600, 0, 320, 0, 600, 240, 0, 0, 1);
    app->workspace().lens->dist_coeffs = (cv::Mat_<double>(1, 5) << -0.3, 0.1, 0, 0, 0);
    const cv::Mat raw = cv::imread(path, cv::IMREAD_COLOR);
    // The expected picture comes from the same lens object, so the test is about which picture the
    // picker is given and not about the quality of the correction.
    const cv::Mat undistorted = app->workspace().lens->undistort_image(raw);
    for (const bool corrected : {false, true}) {
        app->image_lens_corrected = corrected;
        CornerPicker* picker = open_scale_picker("10", "5");
        ASSERT_NE(picker, nullptr);
        const cv::Mat& expected = corrected ? raw : undistorted;
        ASSERT_EQ(picker->original_img().size(), expected.size()) << corrected;
        // The infinity norm is the largest difference of any channel value, so 0.0 means that the
        // pictures are identical. Equal sizes are asserted first because cv::norm needs them.
        EXPECT_EQ(cv::norm(picker->original_img(), expected, cv::NORM_INF), 0.0) << corrected;
    }
}

// --- fine-tuning ---

TEST_F(ScaleCommands, FineTuningNeedsAScale) {
    start();
    // A scale of zero and an absent one both count as no scale. The adjustment is tried with the
    // first and the multiplier with the second, and the two commands have different texts.
    app->workspace().processor->pixels_per_inch = 0.0;
    app->adjust_scale_from_dxf();
    EXPECT_EQ(prompts.last().title, "No Scale");
    EXPECT_EQ(prompts.last().text, "Set initial scale first!");
    app->workspace().processor->pixels_per_inch.reset();
    app->set_scale_multiplier();
    EXPECT_EQ(prompts.last().title, "No Scale");
    EXPECT_EQ(prompts.last().text, "Set base scale first!");
    EXPECT_EQ(app->adjust_window.get(), nullptr);
    EXPECT_EQ(app->multiplier_window.get(), nullptr);
}

TEST_F(ScaleCommands, AdjustScaleFromDxf) {
    start();
    app->workspace().processor->set_scale(100.0, 90.0);
    app->adjust_scale_from_dxf();
    ScaleAdjustmentWindow* window = app->adjust_window.get();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Scale Adjustment from Known Dimensions");
    EXPECT_FALSE(window->isModal());
    window->known_entry->setText("10");
    window->dxf_entry->setText("10.7");

    // The question opens inside the click handler, so its answer has to be set before the click.
    prompts.answer_yes_no(false);  // No: nothing changes, the window stays
    window->calculate_button->click();
    // The factor is shown size over known size, 10.7 / 10 = 1.07, so the new scale is 100 * 1.07 =
    // 107. The result is displayed even when the question is then answered with No.
    EXPECT_EQ(window->result_label->text(),
              "Correction factor: 1.0700\nNew scale: 107.00 px/inch\nError was: 7.00%");
    EXPECT_EQ(prompts.last().title, "Apply Correction?");
    EXPECT_EQ(prompts.last().text, "Update scale to 107.00 px/inch?");
    EXPECT_DOUBLE_EQ(*app->workspace().processor->pixels_per_inch, 100.0);
    EXPECT_TRUE(window->isVisible());

    prompts.answer_yes_no(true);
    window->calculate_button->click();
    // Both axes take the new single scale; Y does not become 90 * 1.07 = 96.3. Whoever adjusts
    // this way gives up a separately measured Y scale.
    EXPECT_NEAR(*app->workspace().processor->pixels_per_inch_x, 107.0, 1e-9);
    EXPECT_NEAR(*app->workspace().processor->pixels_per_inch_y, 107.0,
                1e-9);  // the separate Y is replaced
    EXPECT_EQ(app->widgets().scale_status_label->text(), "Scale: ✓ Set (Adjusted)");
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(prompts.last().title, "Success");
    EXPECT_EQ(prompts.last().text, "Scale updated! Process and export again to verify.");
}

// A label's ampersand is drawn as one, not taken as a mnemonic that would
// underline the next letter and hide the "&".
TEST_F(ScaleCommands, FineTuningButtonsShowTheirAmpersands) {
    start();
    app->workspace().processor->set_scale(100.0, 100.0);
    app->adjust_scale_from_dxf();
    app->set_scale_multiplier();
    app->adjust_y_multiplier();
    // The table holds pointers to the buttons, so the three windows must already be open when it
    // is built and must stay open during the loop.
    const struct {
        QPushButton* button;
        const char* shown;
    } cases[] = {
        {app->adjust_window->calculate_button, "Calculate & Apply"},
        {app->multiplier_window->apply_button, "Apply & Save"},
        {app->y_window->apply_button, "Apply & Save"},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.button, nullptr) << c.shown;
        // In a Qt button text a single "&" marks the next character as a shortcut and "&&" stands
        // for a visible ampersand. An empty mnemonic shows that the doubled form is used, and the
        // line below turns it back into what the user sees.
        EXPECT_TRUE(QKeySequence::mnemonic(c.button->text()).isEmpty()) << c.shown;
        EXPECT_EQ(QString(c.button->text()).replace("&&", "&"), c.shown);
    }
}

TEST_F(ScaleCommands, AdjustScaleRefusesBadInput) {
    start();
    app->adjust_scale_from_dxf();
    ScaleAdjustmentWindow* window = app->adjust_window.get();
    ASSERT_NE(window, nullptr);
    // In the last case both entries are finite and positive, but 1e300 / 1e-300 exceeds the range
    // of a double. The result therefore has to be checked as well as the inputs.
    const struct {
        QString known, shown, error;
    } cases[] = {
        {"", "10", "Please enter valid numbers!"},
        {"10", "inf", "Please enter valid numbers!"},
        {"nan", "10", "Please enter valid numbers!"},
        {"10", "0", "Values must be positive!"},
        {"-2", "10", "Values must be positive!"},
        {"1e-300", "1e300", "Please enter valid numbers!"},  // the new scale overflows
    };
    for (const auto& c : cases) {
        window->known_entry->setText(c.known);
        window->dxf_entry->setText(c.shown);
        window->calculate_button->click();
        EXPECT_EQ(prompts.last().kind, Kind::Error);
        EXPECT_EQ(prompts.last().title, "Invalid Input");
        EXPECT_EQ(prompts.last().text, c.error)
            << c.known.toStdString() << " " << c.shown.toStdString();
        EXPECT_EQ(prompts.last().parent, window);
        EXPECT_TRUE(window->isVisible());
    }
    // No scale is set in this test, so 100 is the value the application starts with, and six
    // refusals have left it alone.
    EXPECT_DOUBLE_EQ(*app->workspace().processor->pixels_per_inch, 100.0);
}

TEST_F(ScaleCommands, ScaleMultiplierCalculatedThenApplied) {
    start();
    app->workspace().processor->set_scale(100.0);
    app->set_scale_multiplier();
    ScaleMultiplierWindow* window = app->multiplier_window.get();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Set Scale Multiplier");
    EXPECT_EQ(window->direct_entry->text(), "1.0");
    const auto labels = window->findChildren<QLabel*>();
    // The text with the current values is not a member of the window, so it is looked for among
    // its child labels.
    const bool shows_current = std::any_of(labels.begin(), labels.end(), [](QLabel* label) {
        return label->text() ==
               "Current base scale: 100.00 px/inch\nCurrent multiplier: 1.0000\nEffective scale: "
               "100.00 px/inch";
    });
    EXPECT_TRUE(shows_current);

    window->known_entry->setText("10");
    window->cad_entry->setText("10.7");
    window->calculate_button->click();
    // The multiplier is known size over CAD size, 10 / 10.7 = 0.93458, shown with four decimals.
    // It is the inverse of the correction factor in the adjustment window.
    EXPECT_EQ(window->direct_entry->text(), "0.9346");
    EXPECT_EQ(window->result_label->text(), "Calculated multiplier: 0.9346");
    EXPECT_EQ(app->settings().scale_multiplier, 1.0);  // nothing stored yet

    window->apply_button->click();
    // Apply reads the text of the entry again, so the stored value is exactly 0.9346 and not the
    // unrounded quotient. The effective scale divides by it: 100 / 0.9346 = 107.00.
    EXPECT_EQ(app->settings().scale_multiplier, 0.9346);  // as rounded in the entry
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(prompts.last().title, "Success");
    EXPECT_EQ(prompts.last().text,
              "Scale multiplier set to 0.9346\n\nEffective scale: 107.00 px/inch\n\nThis will be "
              "applied to all "
              "future DXF exports.");
}

TEST_F(ScaleCommands, MultiplierRangeAndNumbers) {
    start();
    // The allowed range excludes 0 and includes 2. Text that is no finite number gets its own
    // message, so "inf" is not reported as out of range.
    const struct {
        QString text;
        std::optional<double> stored;
        const char* error;
    } cases[] = {
        {"2", 2.0, nullptr},
        {"0.5", 0.5, nullptr},
        {"0", std::nullopt, "Multiplier must be between 0 and 2!"},
        {"-1", std::nullopt, "Multiplier must be between 0 and 2!"},
        {"2.0001", std::nullopt, "Multiplier must be between 0 and 2!"},
        {"inf", std::nullopt, "Enter a valid number!"},
        {"nan", std::nullopt, "Enter a valid number!"},
        {"x", std::nullopt, "Enter a valid number!"},
    };
    // The same table runs against both windows, so the two multipliers are held to one rule and
    // the same error texts.
    for (const bool y_window : {false, true}) {
        for (const auto& c : cases) {
            // Starting again from 1.0 lets a refused entry be recognised by an unchanged value.
            app->settings().scale_multiplier = 1.0;
            app->settings().y_multiplier = 1.0;
            prompts.clear();
            QLineEdit* entry = nullptr;
            QPushButton* apply = nullptr;
            QWidget* window = nullptr;
            if (y_window) {
                app->adjust_y_multiplier();
                window = app->y_window.get();
                entry = app->y_window->entry;
                apply = app->y_window->apply_button;
            } else {
                app->set_scale_multiplier();
                window = app->multiplier_window.get();
                entry = app->multiplier_window->direct_entry;
                apply = app->multiplier_window->apply_button;
            }
            entry->setText(c.text);
            apply->click();
            const double stored =
                y_window ? app->settings().y_multiplier : app->settings().scale_multiplier;
            // Accepted or refused, an entry produces exactly one box, so a refusal cannot be
            // followed by a success message.
            ASSERT_EQ(prompts.shown().size(), 1u);
            if (c.stored) {
                EXPECT_EQ(stored, *c.stored) << c.text.toStdString();
                EXPECT_EQ(prompts.last().kind, Kind::Info);
                EXPECT_FALSE(window->isVisible());
            } else {
                EXPECT_EQ(stored, 1.0) << c.text.toStdString();
                EXPECT_EQ(prompts.last().title, "Invalid");
                EXPECT_EQ(prompts.last().text, c.error) << c.text.toStdString();
                EXPECT_TRUE(window->isVisible());
                // A refused entry leaves its window open, so it is closed here; the next round
                // then starts with a fresh window, as it does after an accepted entry.
                window->close();
            }
            settle();
        }
    }
}

TEST_F(ScaleCommands, YMultiplierWindow) {
    start();
    app->settings().y_multiplier = 0.98;
    app->adjust_y_multiplier();
    YMultiplierWindow* window = app->y_window.get();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Adjust Y Multiplier");
    EXPECT_EQ(window->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(window->entry->text(), "0.9800");
    // Reset changes the text of the entry and nothing else; a value is stored by Apply alone.
    window->reset_button->click();
    EXPECT_EQ(window->entry->text(), "1.0000");
    window->cancel_button->click();  // Reset then Cancel stores nothing
    EXPECT_EQ(app->settings().y_multiplier, 0.98);
    EXPECT_EQ(prompts.shown().size(), 0u);
    // The cancelled window is removed before the command runs again, so app->y_window below refers
    // to the new one.
    settle();

    app->adjust_y_multiplier();
    app->y_window->entry->setText("1.0250");
    app->y_window->apply_button->click();
    EXPECT_EQ(app->settings().y_multiplier, 1.025);
    EXPECT_EQ(prompts.last().title, "Y Multiplier Set");
    EXPECT_EQ(prompts.last().text,
              "Y multiplier set to 1.0250\n\nExport a test part to verify Y dimensions.");
}

// Escape closes each scale window as Cancel does, with the entries typed
// into and nothing applied.
TEST_F(ScaleCommands, EscapeClosesTheScaleWindowsWithoutApplying) {
    start();
    app->workspace().processor->set_scale(100.0, 90.0);
    // The windows are fetched through functions because they do not exist until the command has
    // run; a pointer stored in the table would be taken too early.
    const struct {
        const char* name;
        void (CameraApp::*open)();
        std::function<QWidget*()> window;
        std::function<void()> type;
    } cases[] = {
        {"adjust", &CameraApp::adjust_scale_from_dxf, [this] { return app->adjust_window.get(); },
         [this] {
             app->adjust_window->known_entry->setText("10");
             app->adjust_window->dxf_entry->setText("10.7");
         }},
        {"multiplier", &CameraApp::set_scale_multiplier,
         [this] { return app->multiplier_window.get(); }, [] {}},
        {"y multiplier", &CameraApp::adjust_y_multiplier, [this] { return app->y_window.get(); },
         [] {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.clear();
        ((*app).*c.open)();
        QWidget* shown = c.window();
        ASSERT_NE(shown, nullptr);
        shown->show();
        // The window is made active so that the Escape key arrives as it would for a user working
        // in it.
        QApplication::setActiveWindow(shown);
        c.type();
        QTest::keyClick(shown, Qt::Key_Escape);
        QApplication::processEvents();
        // Processing events may already have deleted the closed window, so a null pointer is
        // accepted as well as a hidden window.
        EXPECT_TRUE(c.window() == nullptr || !c.window()->isVisible());
        EXPECT_TRUE(prompts.shown().empty());
        // The starting scale has different values for X and Y, so an adjustment that went through
        // would show up, because it sets both axes to one value. An empty optional would also fail
        // the comparison.
        EXPECT_EQ(app->workspace().processor->pixels_per_inch_x, 100.0);
        EXPECT_EQ(app->workspace().processor->pixels_per_inch_y, 90.0);
        EXPECT_EQ(app->settings().scale_multiplier, 1.0);
        EXPECT_EQ(app->settings().y_multiplier, 1.0);
    }
}

}  // namespace
}  // namespace orvelle::testing
