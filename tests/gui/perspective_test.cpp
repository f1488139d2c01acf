// Setup and clearing of the perspective correction, and a tilted photograph
// of the printed target rectified with the stored transform.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "../processing/pattern_photo.h"
#include "fakes/app_fixture.h"
#include "gui/corner_picker.h"
#include "gui/picker_profiles.h"
#include "picker_fixtures.h"
#include "settings/settings_record.h"
#include "support/json_store.h"
#include "support/number_format.h"

namespace orvelle::testing {
namespace {

using Kind = ScriptedPrompts::Kind;

// The test below compares this with the whole prompt text. Adjacent literals join without a
// separator, so only the \n escapes break lines and the source wrapping can change freely.
const char kIntroduction[] =
    "You'll RIGHT-CLICK the 4 corners of a RECTANGLE with known dimensions.\n\nRequirements:\n1. "
    "Place a "
    "precisely measured rectangle on the bed\n2. Part should be flat and fill most of the "
    "frame\n3. Right-click "
    "corners in order: Top-Left, Top-Right, Bottom-Right, Bottom-Left\n\nThis will correct the "
    "trapezoid "
    "distortion.";

// Centre of the dark stretch (below half brightness) in a profile of
// brightness values, one per row.
double dark_centre(const cv::Mat& profile) {
    // Minus one means no dark row has been met yet. The profile must be a single column of CV_64F,
    // because rows sets the loop's length and at<double> reads the raw element type.
    int first = -1, last = -1;
    for (int i = 0; i < profile.rows; ++i) {
        // Bright rows are skipped without ending the stretch, so a bright gap between two dark
        // rows counts as part of it. Dark rows 38 to 41 give (38 + 41) / 2 = 39.5.
        if (profile.at<double>(i) >= 128) continue;
        if (first < 0) first = i;
        last = i;
    }
    // The value lies so far outside an 80-row band that the caller's comparison must fail: at two
    // inches it gives 160 - 1000 = -840 against an expected 200.
    if (first < 0) return -1000;  // no line at all
    return (first + last) / 2.0;
}

// Fixture for the perspective tests. It does not start the application in SetUp, so each test
// calls start() before using app or the helpers below, which write to the workspace. The picture
// has to be set before open_picker, since setup without one stops at a warning.
class Perspective : public AppFixture {
  protected:
    // The 16 x 10 inch target at 50 px/inch seen through a tilted camera, on
    // a dark surround, saved as the current image. Returns where the
    // target's corners lie in the photograph.
    Corners tilted_photograph() {
        const cv::Mat target = perspective_target(50);
        // Corners run top-left, top-right, bottom-right, bottom-left in both arrays, the order in
        // which the picker asks for them. The flat ones are 16 x 50 = 800 and 10 x 50 = 500
        // pixels.
        const cv::Point2f flat[4] = {{0, 0}, {800, 0}, {800, 500}, {0, 500}};
        const cv::Point2f seen[4] = {{310, 140}, {1585, 205}, {1650, 960}, {240, 905}};
        const cv::Mat tilt = cv::getPerspectiveTransform(flat, seen);
        cv::Mat photo(1080, 1920, CV_8UC3, cv::Scalar::all(40));
        // BORDER_TRANSPARENT leaves pixels that the target does not reach untouched, so the grey
        // of 40 remains as surround. That needs photo to have its final size and the target's type
        // already; otherwise OpenCV would allocate a new image and the surround would be lost.
        cv::warpPerspective(target, photo, tilt, photo.size(), cv::INTER_LINEAR,
                            cv::BORDER_TRANSPARENT);
        const std::string path = (home.path() / "tilted.png").string();
        cv::imwrite(path, photo);
        app->workspace().picture = path;
        return {seen[0], seen[1], seen[2], seen[3]};
    }

    // The printed target as poppler renders it, photographed tilted with
    // blur and noise, saved as the current image.
    void pattern_photograph(const PatternShot& shot) {
        const std::string path = (home.path() / "pattern.png").string();
        // ASSERT_TRUE returns from the function it stands in, so this helper has to be void. A
        // failed write ends the helper, not the test that called it.
        ASSERT_TRUE(cv::imwrite(path, pattern_photo(shot)));
        app->workspace().picture = path;
    }

    // Queues the answer for the dimensions dialog first, because the dialog is answered during the
    // setup call. Width and height are read in the unit held by app->units, so a test that wants
    // millimetres sets it beforehand. The result can be null when no picker opened, which callers
    // check.
    CornerPicker* open_picker(const QString& width, const QString& height) {
        answer_dimensions({{width, height}});
        app->setup_perspective_correction();
        return app->persp_window.get();
    }
};

TEST_F(Perspective, NoImageWarnsWithoutTheIntroduction) {
    start();
    app->setup_perspective_correction();
    // Exactly one prompt shows that the warning came alone, without the introduction before it.
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.last().kind, Kind::Warning);
    EXPECT_EQ(prompts.last().title, "No Image");
    EXPECT_EQ(prompts.last().text,
              "There is no picture yet.\n\nOpen a photo (File > Open Image...), import a photo "
              "as the camera took it (File > Import Photo...), or capture one with the camera.");
}

TEST_F(Perspective, IntroductionThenDimensionsThenPicker) {
    start();
    tilted_photograph();
    CornerPicker* picker = open_picker("16", "10");
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].kind, Kind::Info);
    EXPECT_EQ(prompts.shown()[0].title, "Perspective Correction");
    EXPECT_EQ(prompts.shown()[0].text, kIntroduction);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->windowTitle(), "Perspective Correction - Click 4 Corners");
    EXPECT_EQ(picker->rectangle_label()->text(), "Rectangle:\n16.0\" × 10.0\"");
    // Compares pointers, not texts: persp_info is the picker's own prompt label, so other tests
    // may read the current instruction through either.
    EXPECT_EQ(app->persp_info.data(), picker->prompt_label());
}

TEST_F(Perspective, CancelledDialogChangesNothing) {
    start();
    tilted_photograph();
    // An empty list of answers plays the part of a cancelled dialog.
    answer_dimensions({});
    app->setup_perspective_correction();
    EXPECT_EQ(app->persp_window.get(), nullptr);
    EXPECT_FALSE(app->settings().perspective_matrix.has_value());
}

TEST_F(Perspective, ApplyStoresTheTransformAndScale) {
    start();
    const Corners corners{{212.5, 130.0}, {1710.0, 171.25}, {1650.5, 1002.0}, {260.0, 940.75}};
    // Different X and Y scales, neither of them 100, so the checks below prove that both axes were
    // replaced. The multiplier of 0.95 is set for the opposite reason: it has to survive.
    app->workspace().processor->set_scale(87.0, 91.0);
    app->settings().scale_multiplier = 0.95;
    app->apply_perspective(corners, 16, 10);
    ASSERT_TRUE(app->settings().perspective_matrix.has_value());
    ASSERT_TRUE(app->settings().perspective_size.has_value());
    // No density is passed, and the output comes at 100 px/inch: 16 x 10 inches become 1600 x 1000
    // pixels.
    EXPECT_EQ(*app->settings().perspective_size, cv::Size(1600, 1000));
    std::vector<cv::Point2d> mapped;
    // The stored matrix leads from photograph to corrected picture, so the clicked corners go in
    // as they are and must land on the corners of the output.
    cv::perspectiveTransform(corners, mapped, *app->settings().perspective_matrix);
    const cv::Point2d expected[] = {{0, 0}, {1600, 0}, {1600, 1000}, {0, 1000}};
    for (int i = 0; i < 4; ++i) EXPECT_LT(cv::norm(mapped[i] - expected[i]), 1e-3) << i;
    EXPECT_EQ(*app->workspace().processor->pixels_per_inch, 100.0);
    EXPECT_EQ(*app->workspace().processor->pixels_per_inch_y, 100.0);
    EXPECT_EQ(app->settings().scale_multiplier, 0.95);
    EXPECT_EQ(app->widgets().scale_status_label->text(), "Scale: ✓ Set (Perspective)");
    EXPECT_EQ(prompts.last().title, "Success");
    EXPECT_EQ(prompts.last().text,
              "Perspective correction configured!\n\nAll future captures will be corrected.\nScale "
              "set to 100.00 "
              "px/inch");

    // 2.3 inches: 229 pixels, the size truncated.
    app->apply_perspective({{0, 0}, {500, 0}, {500, 300}, {0, 300}}, 2.3, 1.5);
    // In binary floating point 2.3 x 100 falls just below 230, so truncation gives 229 where
    // rounding would give 230. 1.5 x 100 is exact and stays 150.
    EXPECT_EQ(*app->settings().perspective_size, cv::Size(229, 150));
}

TEST_F(Perspective, DegenerateCornersAreRefused) {
    start();
    // A perspective transform is determined only by four points of which no three lie on one line.
    // The first case repeats a point, the second puts three corners on y = 100.
    const struct {
        const char* name;
        Corners corners;
    } cases[] = {
        {"coinciding", {{100, 100}, {100, 100}, {900, 700}, {100, 700}}},
        {"three on a line", {{100, 100}, {500, 100}, {900, 100}, {100, 700}}},
    };
    for (const auto& c : cases) {
        prompts.clear();
        app->apply_perspective(c.corners, 16, 10);
        EXPECT_FALSE(app->settings().perspective_matrix.has_value()) << c.name;
        EXPECT_EQ(prompts.last().kind, Kind::Warning) << c.name;
        EXPECT_EQ(prompts.last().title, "Invalid Corners");
        EXPECT_EQ(prompts.count(Kind::Info), 0);
    }
}

// The whole flow on a tilted photograph: the user's four right-clicks, Apply,
// and the warp the capture chain applies with the stored transform, compared
// with the target's true geometry.
// With millimetres chosen the target's size is typed in millimetres and
// gives the correction of the same size in inches.
TEST_F(Perspective, TargetSizeTypedInMillimetres) {
    start();
    const Corners seen = tilted_photograph();
    app->units = LengthUnit::millimetres;
    // 406.4 / 25.4 = 16 and 254 / 25.4 = 10, the target's size in inches.
    CornerPicker* picker = open_picker("406.4", "254");
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->rectangle_label()->text(), "Rectangle:\n406.40 mm × 254.00 mm");
    picker->update_display();
    for (const cv::Point2d& corner : seen) {
        const auto at = picker->original_to_display(corner);
        ASSERT_TRUE(at.has_value());
        picker->on_right_click(cvRound(at->x), cvRound(at->y));
    }
    picker->apply_button()->click();
    ASSERT_TRUE(app->settings().perspective_size.has_value());
    // The match is exact on purpose. The size is truncated, so a conversion ending slightly below
    // 16 inches would show up here as 1599 pixels.
    EXPECT_EQ(*app->settings().perspective_size, cv::Size(1600, 1000));
    EXPECT_EQ(*app->workspace().processor->pixels_per_inch, 100.0);
}

// Backspace takes back the corners placed last, and they are placed again.
TEST_F(Perspective, PlacedCornersCanBeTakenBack) {
    start();
    const Corners seen = tilted_photograph();
    CornerPicker* picker = open_picker("16", "10");
    ASSERT_NE(picker, nullptr);
    // The assertion inside leaves only the lambda when it fails, so the count of points is
    // asserted after each round of placing.
    const auto place = [&](const cv::Point2d& corner) {
        picker->update_display();
        const auto at = picker->original_to_display(corner);
        ASSERT_TRUE(at.has_value());
        // Rounding shifts the click by up to half a view pixel on each axis, hence the tolerance
        // when the placed corners are compared below.
        picker->on_right_click(cvRound(at->x), cvRound(at->y));
    };
    for (const cv::Point2d& corner : seen) place(corner);
    ASSERT_EQ(app->persp_points.size(), 4u);
    ASSERT_NE(picker->apply_button(), nullptr);

    QTest::keyClick(picker, Qt::Key_Backspace);
    QTest::keyClick(picker, Qt::Key_Backspace);
    EXPECT_EQ(app->persp_points.size(), 2u);
    // The Apply button exists only while all four corners are placed; taking one back removes it,
    // so a pointer to it must not be kept across a Backspace.
    EXPECT_EQ(picker->apply_button(), nullptr);
    // Prompts are indexed by the number of corners already placed: with two left, index 2 asks for
    // the third.
    EXPECT_EQ(picker->prompt_label()->text(), perspective_picker_profile().prompts[2]);

    for (int i = 2; i < 4; ++i) place(seen[i]);
    ASSERT_EQ(app->persp_points.size(), 4u);
    // A click lands on a whole view pixel, some 1.2 picture pixels here.
    for (int i = 0; i < 4; ++i) EXPECT_LT(cv::norm(app->persp_points[i] - seen[i]), 2.0) << i;
    ASSERT_NE(picker->apply_button(), nullptr);
}

TEST_F(Perspective, TiltedTargetIsRectified) {
    start();
    const Corners seen = tilted_photograph();
    CornerPicker* picker = open_picker("16", "10");
    ASSERT_NE(picker, nullptr);
    // Zoomed on each corner the clicks are finer than a picture pixel.
    for (const cv::Point2d& corner : seen) {
        picker->on_double_click();
        // Six wheel steps of 120, one notch each, with the pointer on the corner. Zooming changes
        // where the corner appears, so its view position is worked out again for every step.
        for (int step = 0; step < 6; ++step) {
            picker->update_display();
            const auto at = picker->original_to_display(corner);
            ASSERT_TRUE(at.has_value());
            picker->on_mouse_wheel(cvRound(at->x), cvRound(at->y), 120);
        }
        picker->update_display();
        // The position used for the last wheel step belongs to the view before that step, so the
        // click needs a fresh one.
        const auto fine = picker->original_to_display(corner);
        ASSERT_TRUE(fine.has_value());
        picker->on_right_click(cvRound(fine->x), cvRound(fine->y));
    }
    ASSERT_EQ(app->persp_points.size(), 4u);
    // Four times tighter than the 2.0 pixels allowed for corners clicked without zooming.
    for (int i = 0; i < 4; ++i) EXPECT_LT(cv::norm(app->persp_points[i] - seen[i]), 0.5) << i;
    EXPECT_EQ(app->persp_info->text(), "Review corners,\nthen click Apply");
    // Copied before the click because Apply makes the corrected picture the current one, and the
    // original photograph is still needed below.
    const std::string photo_path = *app->workspace().picture;
    picker->apply_button()->click();
    ASSERT_TRUE(app->settings().perspective_matrix.has_value());
    EXPECT_EQ(*app->settings().perspective_size, cv::Size(1600, 1000));
    EXPECT_FALSE(picker->isVisible());

    const cv::Mat photo = cv::imread(photo_path, cv::IMREAD_COLOR);
    cv::Mat rectified;
    // Repeats the correction independently from the stored matrix and size, to be compared with
    // the picture the application shows.
    cv::warpPerspective(photo, rectified, *app->settings().perspective_matrix,
                        *app->settings().perspective_size);
    ASSERT_EQ(rectified.size(), cv::Size(1600, 1000));
    // The view shows the target so corrected, as the new current image.
    ASSERT_NE(*app->workspace().picture, photo_path);
    const cv::Mat shown = cv::imread(*app->workspace().picture, cv::IMREAD_COLOR);
    ASSERT_EQ(shown.size(), rectified.size());
    // NORM_L1 adds up all three channels while total() counts pixels, so the limit of 1.0 means an
    // average difference below a third of a level per channel.
    EXPECT_LT(cv::norm(shown, rectified, cv::NORM_L1) / shown.total(), 1.0);
    EXPECT_EQ(app->view_mode.get(), kLoadedImage);

    // Every inner two-inch line of the target lies where it should at 100
    // px/inch: the darkest column (row) near it, found in a band clear of the
    // crossing lines.
    cv::Mat grey;
    cv::cvtColor(rectified, grey, cv::COLOR_BGR2GRAY);
    // Starts at 2 and stops at 14, because a band around 0 or 16 inches would reach 40 pixels
    // outside the picture.
    for (int inch = 2; inch < 16; inch += 2) {
        // Rows 300 to 349 lie between the horizontal lines at 200 and 400. For the line at 2
        // inches the columns are 160 to 239, which puts the expected centre at index 40 of 80.
        const cv::Mat band = grey(cv::Range(300, 350), cv::Range(inch * 100 - 40, inch * 100 + 40));
        cv::Mat columns;
        cv::reduce(band, columns, 0, cv::REDUCE_AVG, CV_64F);
        // Reducing along dimension 0 gives one row of 80 values; reshape turns it into 80 rows of
        // one, the form dark_centre walks through. Adding the band's start brings the index back
        // to picture columns.
        EXPECT_NEAR(inch * 100 - 40 + dark_centre(columns.reshape(1, 80)), inch * 100, 1.5)
            << "vertical line at " << inch;
    }
    for (int inch = 2; inch < 10; inch += 2) {
        const cv::Mat band = grey(cv::Range(inch * 100 - 40, inch * 100 + 40), cv::Range(300, 350));
        cv::Mat rows;
        // Dimension 1 already yields one value per row, so no reshape is needed here.
        cv::reduce(band, rows, 1, cv::REDUCE_AVG, CV_64F);
        EXPECT_NEAR(inch * 100 - 40 + dark_centre(rows), inch * 100, 1.5)
            << "horizontal line at " << inch;
    }
    // Nothing of the dark surround is left inside: the output is the target.
    const cv::Scalar inner = cv::mean(grey(cv::Rect(20, 20, 1560, 960)));
    // The 20-pixel inset leaves out the border. The target's own dark lines lower the mean
    // somewhat, so the limit is 200 rather than near white, while areas of surround at 40 would
    // pull it down much further.
    EXPECT_GT(inner[0], 200);
}

// Find Corners on a tilted, noisy photograph of the target, the camera's
// own density taken, Apply: the output is at that density, the scale follows,
// and the density survives a restart.
TEST_F(Perspective, FoundCornersAndTheCamerasDensityGiveTheCorrection) {
    start();
    // The default shot also carries the true corner positions, against which the found ones are
    // measured.
    const PatternShot shot;
    pattern_photograph(shot);
    CornerPicker* picker = open_picker("16", "10");
    ASSERT_NE(picker, nullptr);
    ASSERT_NE(picker->find_corners_button(), nullptr);
    EXPECT_EQ(picker->find_corners_button()->text(), "Find Corners");
    picker->find_corners_button()->click();
    ASSERT_EQ(app->persp_points.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_LT(cv::norm(app->persp_points[i] - shot.corners[i]), 0.2) << i;
    EXPECT_EQ(app->persp_info->text(), "Review corners,\nthen click Apply");
    EXPECT_EQ(picker->canvas()->drawing().markers.size(), 4u);
    ASSERT_NE(picker->apply_button(), nullptr);
    ASSERT_NE(picker->density_entry(), nullptr);
    EXPECT_EQ(picker->density_entry()->text(), "100.0");

    // The true corners span about 1475 x 820 pixels: some 89 px/inch.
    const Corners truth(std::begin(shot.corners), std::end(shot.corners));
    const double camera = camera_density(truth, 16, 10);
    const QString label = picker->camera_density_label()->text();
    ASSERT_TRUE(label.startsWith("Camera density: ") && label.endsWith(" px/inch"))
        << label.toStdString();
    // The text before the number has 16 characters and the one after it 8, together 24. A label of
    // 28 characters therefore leaves the 4 of a figure such as 88.5.
    const double shown = label.mid(16, label.size() - 24).toDouble();
    EXPECT_NEAR(shown, camera, 0.15);
    // The figure on offer must not exceed the density of the corners actually placed, or taking it
    // with the button could lead to a refusal on Apply.
    EXPECT_LE(shown, camera_density(app->persp_points, 16, 10));
    picker->camera_density_button()->click();
    EXPECT_EQ(picker->density_entry()->text().toDouble(), shown);

    picker->apply_button()->click();
    ASSERT_TRUE(app->settings().perspective_matrix.has_value());
    EXPECT_EQ(app->settings().perspective_px_per_inch, shown);
    // The casts truncate just as the application does: at 88.5 px/inch the output would be 1416 x
    // 885.
    EXPECT_EQ(*app->settings().perspective_size,
              cv::Size(static_cast<int>(16 * shown), static_cast<int>(10 * shown)));
    EXPECT_EQ(*app->workspace().processor->pixels_per_inch, shown);
    EXPECT_EQ(prompts.last().text,
              "Perspective correction configured!\n\nAll future captures will be "
              "corrected.\nScale set to " +
                  QString::number(shown, 'f', 2) + " px/inch");
    std::vector<cv::Point2d> mapped;
    cv::perspectiveTransform(truth, mapped, *app->settings().perspective_matrix);
    const cv::Point2d far_corner(16 * shown, 10 * shown);
    // Index 2 is the bottom-right corner, the one farthest from the origin. The true corner is
    // mapped, not the found one, so the limit covers the error of the search as well.
    EXPECT_LT(cv::norm(mapped[2] - far_corner), 0.2) << mapped[2];

    // Stored with the correction and read back as it was.
    const nlohmann::ordered_json stored = read_json_store(app->get_settings_file());
    EXPECT_EQ(stored.at("perspective_px_per_inch").get<double>(), shown);
    // Overwrites the value in memory, so the next check can pass only if load_settings brings back
    // the stored one.
    app->settings().perspective_px_per_inch = 100.0;
    app->load_settings();
    EXPECT_EQ(app->settings().perspective_px_per_inch, shown);
    EXPECT_EQ(*app->workspace().processor->pixels_per_inch, shown);
}

TEST_F(Perspective, FindCornersWithoutTheTargetSaysSoAndKeepsThePoints) {
    start();
    const cv::Mat blank(900, 1200, CV_8UC3, cv::Scalar::all(225));
    const std::string path = (home.path() / "blank.png").string();
    ASSERT_TRUE(cv::imwrite(path, blank));
    app->workspace().picture = path;
    CornerPicker* picker = open_picker("16", "10");
    ASSERT_NE(picker, nullptr);
    // Two corners are placed by hand first, to show that a failed search neither removes nor adds
    // any. Points and prompt text are copied for the comparison afterwards.
    picker->on_right_click(100, 80);
    picker->on_right_click(500, 90);
    const Corners placed = app->persp_points;
    const QString prompt = app->persp_info->text();
    // Drops the introduction shown when the picker opened, so that the count below covers only the
    // search.
    prompts.clear();
    picker->find_corners_button()->click();
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.last().kind, Kind::Warning);
    EXPECT_EQ(prompts.last().title, "Corners Not Found");
    EXPECT_EQ(prompts.last().text,
              "Could not find the four corner crosshairs of the perspective pattern.\n\nPlace the "
              "four corners with the right mouse button.");
    EXPECT_EQ(prompts.last().parent, picker);
    EXPECT_EQ(app->persp_points, placed);
    EXPECT_EQ(app->persp_info->text(), prompt);
    EXPECT_EQ(picker->apply_button(), nullptr);
}

TEST_F(Perspective, DensityAboveTheCamerasOrNotANumberIsRefused) {
    start();
    tilted_photograph();
    CornerPicker* picker = open_picker("16", "10");
    ASSERT_NE(picker, nullptr);
    // About 80 px/inch: 1275 to 1410 pixels over 16 inches, 700 to 755 over 10.
    for (const cv::Point2d& corner : Corners{{310, 140}, {1585, 205}, {1650, 960}, {240, 905}}) {
        const auto at = picker->original_to_display(corner);
        ASSERT_TRUE(at.has_value());
        picker->on_right_click(cvRound(at->x), cvRound(at->y));
    }
    // Taken from the points as placed, not from the literals above, because rounding the clicks
    // shifts them and the message further down quotes this figure to one decimal.
    const double camera = camera_density(app->persp_points, 16, 10);
    // The cases rely on this: 90 can be refused as too high only while the camera's density is
    // lower.
    ASSERT_LT(camera, 90.0);
    // One density above the camera's, one that is not positive and one that is not a number. The
    // last is reported as an error, the other two as warnings.
    const struct {
        QString typed;
        Kind kind;
        const char* title;
    } cases[] = {
        {"90", Kind::Warning, "Invalid Density"},
        {"0", Kind::Warning, "Invalid Density"},
        {"fine", Kind::Error, "Invalid"},
    };
    for (const auto& c : cases) {
        prompts.clear();
        picker->density_entry()->setText(c.typed);
        picker->apply_button()->click();
        ASSERT_EQ(prompts.shown().size(), 1u) << c.typed.toStdString();
        EXPECT_EQ(prompts.last().kind, c.kind);
        EXPECT_EQ(prompts.last().title, c.title);
        EXPECT_FALSE(app->settings().perspective_matrix.has_value());
        // A refusal leaves the picker open with its corners, which lets the next case type into
        // the same entry.
        EXPECT_TRUE(picker->isVisible());
    }
    prompts.clear();
    picker->density_entry()->setText("90");
    picker->apply_button()->click();
    EXPECT_EQ(prompts.last().text.toStdString(),
              "The output density 90.0 px/inch is above the camera's own density on this "
              "rectangle (" +
                  format_fixed(camera, 1) +
                  " px/inch): the warp would only invent detail.\n\nChoose " +
                  format_fixed(offered_density(camera), 1) + " px/inch or less.");
    // 100, the density before it could be chosen, still works where the
    // camera sees less.
    prompts.clear();
    // The value is higher than the 90 just refused and still passes, so the limit is not a plain
    // comparison with the camera's density: 100 is an exception to it.
    picker->density_entry()->setText("100");
    picker->apply_button()->click();
    EXPECT_EQ(prompts.last().title, "Success");
    EXPECT_EQ(*app->settings().perspective_size, cv::Size(1600, 1000));
    // Cleared so that the last check can tell whether the oversized request stored anything.
    app->settings().perspective_matrix.reset();
    // The picture limit: 120 megapixels.
    prompts.clear();
    // The corners span 200 pixels per inch, so a density of 120 is not too high for them. The
    // output would be 12000 x 12000, or 144 million pixels, and that is what gets refused.
    app->apply_perspective({{0, 0}, {20000, 0}, {20000, 20000}, {0, 20000}}, 100, 100, 120);
    EXPECT_EQ(prompts.last().title, "Invalid Corners");
    EXPECT_FALSE(app->settings().perspective_matrix.has_value());
}

TEST_F(Perspective, ClearWithAndWithoutACorrection) {
    start();
    app->clear_perspective_correction();
    EXPECT_EQ(prompts.last().title, "No Perspective Set");
    EXPECT_EQ(prompts.last().text, "Perspective correction is not currently active.");

    // 500 pixels over 5 inches and 300 over 3 are both 100 px/inch, the figure the message below
    // quotes.
    app->apply_perspective({{0, 0}, {500, 0}, {500, 300}, {0, 300}}, 5, 3);
    app->clear_perspective_correction();
    EXPECT_FALSE(app->settings().perspective_matrix.has_value());
    EXPECT_FALSE(app->settings().perspective_size.has_value());
    EXPECT_EQ(prompts.last().title, "Perspective Cleared");
    EXPECT_EQ(prompts.last().text,
              "Perspective correction has been cleared.\n\nFuture captures will use the full field "
              "of view.\n\nYou "
              "can now capture a new image and redo perspective correction.\n\nThe scale of "
              "100.00 px/inch came with the perspective correction and holds only for pictures "
              "warped by it, so it no longer counts as calibrated. Set the scale again "
              "(Calibration > Set Scale) or set up perspective correction again.");
    // The figure stays, but no longer as a calibration.
    EXPECT_EQ(*app->workspace().processor->pixels_per_inch, 100.0);
    EXPECT_EQ(app->widgets().scale_status_label->text(), "Scale: ✗ Not Calibrated");
}

}  // namespace
}  // namespace orvelle::testing
