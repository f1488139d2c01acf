/*
 * Runs the spatial grid calibration inside the application, with scripted answers standing in for
 * message boxes and file choosers. A test either goes through the app's own entry point, which
 * asks first and opens the wizard afterwards, or calls open(), which hands a picture and a scale
 * straight to run_wizard(). Pictures are drawn in memory, written under home and passed on by
 * path. Outcomes are read from the last prompt, the status label, the engine in the workspace and
 * the calibration file on disk. start() has to come before open(), which uses the app and its
 * window, and an answer has to be queued before the call that asks for it.
 */
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "fakes/app_fixture.h"
#include "grid_photo.h"
#include "gui/spatial_wizard_window.h"
#include "processing/board_photo.h"

namespace orvelle::testing {
namespace {

namespace fs = std::filesystem;
using Kind = ScriptedPrompts::Kind;

// Records the status line's text each time it is painted.
class PaintedTexts final : public QObject {
  public:
    // The recorder sees only what is painted after it is built, so a test creates it once the
    // wizard is open and before the processing starts.
    explicit PaintedTexts(QLabel* label) : label_(label) { label->installEventFilter(this); }
    QStringList texts;

  protected:
    // Listening for paint events rather than for text changes is what proves that a message
    // reached the screen: a text set and replaced while the event loop is blocked would not be
    // recorded.
    bool eventFilter(QObject* watched, QEvent* event) override {
        // One text may be painted several times in a row, so a repeat of the last entry is
        // dropped. The same text coming back after a different one is recorded again.
        if (watched == label_ && event->type() == QEvent::Paint &&
            (texts.isEmpty() || texts.back() != label_->text())) {
            texts << label_->text();
        }
        // False passes the event on. Returning true would swallow the paint and leave the label
        // undrawn.
        return false;
    }

  private:
    // Not owned. The label may be destroyed before the recorder, as happens when a successful run
    // closes the window; the texts stay readable because they are copies.
    QLabel* label_;
};

// Shared helpers for the tests. The picture writers return the full path as a string, ready to be
// given to open() or queued as the answer of a file chooser.
class SpatialWizardTest : public AppFixture {
  protected:
    // A one-inch grid photographed at 50 pixels per inch, on paper that does
    // not lie quite flat.
    std::string write_grid_photo(const std::string& name = "grid.png") {
        const fs::path path = home.path() / name;
        // With lines every 50 pixels from (30, 25), an 800 x 600 picture has verticals at x = 30
        // to 780 and horizontals at y = 25 to 575: 16 x 12 = 192 crossings. The bulge of 10 pixels
        // is a fifth of an inch at this scale.
        cv::imwrite(path.string(),
                    realistic_grid_photo({800, 600}, 50, {30, 25}, bulge({800, 600}, 10.0), 3));
        return path.string();
    }
    std::string write_picture(const cv::Mat& picture, const std::string& name) {
        const fs::path path = home.path() / name;
        cv::imwrite(path.string(), picture);
        return path.string();
    }
    // Returns null when the wizard refuses to open, so callers check the result before using it.
    // The default scale matches write_grid_photo(), whose one-inch spacing is 50 pixels. What the
    // wizard prints is swallowed here; a test that checks the output calls run_wizard() itself.
    SpatialWizardWindow* open(const std::optional<std::string>& path,
                              std::optional<double> ppi = 50.0) {
        StdoutCapture quiet;
        return run_wizard(*app->workspace().grid, prompts, window.get(), path, ppi);
    }
    // The place where the app is expected to keep its calibration under the test's home folder.
    // Tests check it to tell a calibration held in memory from one that was also stored.
    fs::path calibration_file() const {
        return home.path() / "Documents" / "Orvelle" / "config" / "spatial_calibration.npz";
    }
};

TEST_F(SpatialWizardTest, AnsweringNoCapturesNothing) {
    start();
    const int reads = cameras.reads();
    prompts.answer_yes_no(false);
    app->spatial_calibration_wizard();
    EXPECT_EQ(prompts.last().title, "Capture Calibration Grid (Beta)");
    EXPECT_TRUE(prompts.last().text.startsWith("BETA FEATURE - this has not been fully tested."));
    EXPECT_TRUE(prompts.last().text.endsWith(
        "temporarily\ndisabled for this capture to avoid conflicts.\n\nReady to capture grid?"));
    // An empty optional would fail this comparison: the flag has to be set, and set to false.
    EXPECT_EQ(app->skip_spatial_correction, std::optional<bool>(false));
    EXPECT_EQ(cameras.reads(), reads);
    // The wizard opens from the event loop some time after the call, so the loop has to run for a
    // while before the absence of a window means anything.
    QTest::qWait(150);
    EXPECT_EQ(window->findChild<SpatialWizardWindow*>(), nullptr);
}

TEST_F(SpatialWizardTest, YesCapturesWithoutTheCorrectionThenOpensTheWizardLater) {
    cameras.devices[0].frame =
        realistic_grid_photo({800, 600}, 50, {30, 25}, bulge({800, 600}, 10.0), 3);
    start();
    // The wizard refuses to open without a scale, which would end this test with a warning instead
    // of a window.
    app->workspace().processor->set_scale(50.0);
    // May be empty. It is kept only to show later that the wizard's capture put a different
    // picture in its place.
    const std::optional<std::string> before = app->workspace().picture;
    prompts.answer_yes_no(true);
    {
        StdoutCapture quiet;
        app->spatial_calibration_wizard();
        // On return nothing has been captured yet: the flag is raised for the coming capture and
        // no window exists. The wait below lets the capture and the opening run, still inside the
        // output capture, and after it the flag must be down again.
        EXPECT_EQ(app->skip_spatial_correction, std::optional<bool>(true));
        EXPECT_EQ(window->findChild<SpatialWizardWindow*>(), nullptr);
        QTest::qWait(200);
    }
    EXPECT_EQ(prompts.count(Kind::Warning), 0);
    ASSERT_TRUE(app->workspace().picture.has_value());
    EXPECT_NE(app->workspace().picture, before);  // the wizard's own capture
    EXPECT_EQ(app->skip_spatial_correction, std::optional<bool>(false));
    auto* wizard = window->findChild<SpatialWizardWindow*>();
    ASSERT_NE(wizard, nullptr);
    EXPECT_TRUE(wizard->isVisible());
}

// A capture that fails has said why; the wizard then does not open on an
// older picture that is no grid photograph.
TEST_F(SpatialWizardTest, AFailedCaptureOpensNoWizard) {
    start();
    // A usable grid photo is put in place on purpose: if the wizard fell back on the current
    // picture after the failed capture, it would have one to open on.
    app->workspace().picture = write_grid_photo("older.png");
    cameras.devices[0].frame = cv::Mat();  // reads fail from now on
    prompts.answer_yes_no(true);
    app->spatial_calibration_wizard();
    EXPECT_EQ(prompts.last().kind, Kind::Error);
    EXPECT_EQ(prompts.last().text, "Could not capture frame!");
    QTest::qWait(150);
    EXPECT_EQ(window->findChild<SpatialWizardWindow*>(), nullptr);
    // The flag has to come down on the failure path too, or later captures would go on without the
    // spatial correction.
    EXPECT_EQ(app->skip_spatial_correction, std::optional<bool>(false));
}

// Without a camera the wizard offers the current picture: no capture is
// tried, so there is no "Camera not active!"; No opens nothing.
TEST_F(SpatialWizardTest, WithoutACameraTheCurrentPictureIsOffered) {
    start(false);
    prompts.clear();  // the start's own word on the missing camera
    app->workspace().picture = write_grid_photo();
    // The question names the picture by its file name alone, not by its full path.
    const QString question =
        "BETA FEATURE - this has not been fully tested. Try it at your own risk; you don't need "
        "it for normal scanning.\n\nNo camera is active, so the grid is taken from the current "
        "picture:\ngrid.png\n\nIt must show your printed grid on the scanning bed as a capture "
        "shows it: through the lens and perspective corrections, without a spatial "
        "correction.\n\nUse this picture?";
    prompts.answer_yes_no(false);
    app->spatial_calibration_wizard();
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.last().kind, Kind::YesNo);
    EXPECT_EQ(prompts.last().title, "Spatial Grid Calibration (Beta)");
    EXPECT_EQ(prompts.last().text, question);
    EXPECT_EQ(window->findChild<SpatialWizardWindow*>(), nullptr);

    prompts.answer_yes_no(true);
    {
        StdoutCapture quiet;
        app->spatial_calibration_wizard();
    }
    EXPECT_EQ(prompts.count(Kind::Warning), 0);
    // The prompts were not cleared after the first question, so the count covers both the No and
    // the Yes.
    EXPECT_EQ(prompts.count(Kind::YesNo), 2);
    auto* wizard = window->findChild<SpatialWizardWindow*>();
    ASSERT_NE(wizard, nullptr);
    EXPECT_TRUE(wizard->isVisible());
    // Either an unset flag or false will do here, since no capture was made that could have raised
    // it.
    EXPECT_FALSE(app->skip_spatial_correction.value_or(false));
    wizard->grab().save("/work/shots/24b/spatial_wizard_without_camera.png");

    // No picture at all: a chooser, titled with the photo it needs, without
    // a question; cancelled, nothing opens.
    wizard->close();
    // The closed window is destroyed from the event loop. Without this wait findChild() could
    // still return it below and the check for no window would fail.
    QTest::qWait(10);
    prompts.clear();
    app->workspace().picture.reset();
    prompts.answer_cancel();
    app->spatial_calibration_wizard();
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.last().kind, Kind::OpenFile);
    EXPECT_EQ(prompts.last().title, "Photo of the Printed Grid");
    EXPECT_EQ(window->findChild<SpatialWizardWindow*>(), nullptr);

    // A photo chosen there is the wizard's.
    const std::string grid = write_grid_photo("chosen grid.png");
    prompts.answer_file(QString::fromStdString(grid));
    {
        StdoutCapture out;
        app->spatial_calibration_wizard();
        // The path printed on opening shows that the chosen file, whose name has a space in it,
        // reached the wizard unchanged.
        EXPECT_NE(out.take().find("Image path: " + grid + "\n"), std::string::npos);
    }
    wizard = window->findChild<SpatialWizardWindow*>();
    ASSERT_NE(wizard, nullptr);
    EXPECT_EQ(prompts.count(Kind::Warning), 0);
    wizard->close();
}

// The wizard's own chooser puts another photo in: its preview shows it and
// the calibration runs on it; an unreadable file keeps the photo it had.
TEST_F(SpatialWizardTest, AnotherPhotoIsChosenInTheWindow) {
    start();
    // cv::Mat takes rows before columns, so this picture is 500 wide and 400 high. Being blank, it
    // has no crossings and could not be calibrated, which makes the success at the end proof that
    // the second photo was used.
    SpatialWizardWindow* wizard =
        open(write_picture(cv::Mat(400, 500, CV_8UC3, cv::Scalar::all(255)), "white.png"));
    ASSERT_NE(wizard, nullptr);
    ASSERT_NE(wizard->choose_button, nullptr);
    EXPECT_EQ(wizard->choose_button->text(), "Choose Photo...");

    const std::string not_a_picture = (home.path() / "notes.png").string();
    std::ofstream(not_a_picture) << "not a picture";
    prompts.answer_file(QString::fromStdString(not_a_picture));
    wizard->choose_button->click();
    EXPECT_EQ(prompts.last().title, "Image Error");
    // The chooser starts in the folder of the photo the wizard already has, here home itself.
    EXPECT_EQ(QString::fromStdString(home.path().string()), prompts.last_start_folder);

    prompts.answer_file(QString::fromStdString(write_grid_photo()));
    {
        StdoutCapture quiet;
        wizard->choose_button->click();
    }
    EXPECT_EQ(wizard->status_label->text(), "Photo: grid.png");
    // The 800 x 600 grid photo's shape, not the 500 x 400 white picture's.
    const QImage preview = wizard->canvas->pixmap().toImage();
    // Only the shape is compared, because the preview's size depends on the screen. A 4:3 preview
    // gives 800 whatever its size; the white picture's 5:4 would give 750, far outside the
    // tolerance of 4.
    EXPECT_NEAR(preview.width() * 600.0 / preview.height(), 800, 4);
    {
        StdoutCapture quiet;
        wizard->process_calibration();
    }
    EXPECT_EQ(prompts.last().title, "Success!") << prompts.last().text.toStdString();
    EXPECT_TRUE(app->workspace().grid->is_calibrated());
}

TEST_F(SpatialWizardTest, WarnsWithoutImageOrScale) {
    start();
    const QString no_image =
        "Please capture an image of the calibration grid first!\n\nSteps:\n1. Generate and print "
        "the grid "
        "pattern\n2. Place it on your scanning bed\n3. Capture an image\n4. Then run this "
        "calibration";
    // No path at all and a path to a file that does not exist end in the same warning. A file that
    // exists but cannot be decoded is an error with its own title, checked at the end of the test.
    EXPECT_EQ(open(std::nullopt), nullptr);
    EXPECT_EQ(prompts.last().kind, Kind::Warning);
    EXPECT_EQ(prompts.last().title, "No Image");
    EXPECT_EQ(prompts.last().text, no_image);
    EXPECT_EQ(open((home.path() / "gone.png").string()), nullptr);
    EXPECT_EQ(prompts.last().title, "No Image");

    const std::string photo = write_grid_photo();
    // The photo is a good one, so only the scale can be the reason for refusing. Zero is treated
    // like a scale that was never set.
    for (const std::optional<double> ppi : {std::optional<double>(), std::optional<double>(0.0)}) {
        EXPECT_EQ(open(photo, ppi), nullptr);
        EXPECT_EQ(prompts.last().title, "No Scale");
        EXPECT_EQ(
            prompts.last().text,
            "Please set your base scale (pixels per inch) first!\n\nUse: Calibration → Set Scale");
    }
    const std::string not_a_picture = (home.path() / "notes.png").string();
    std::ofstream(not_a_picture) << "not a picture";
    EXPECT_EQ(open(not_a_picture), nullptr);
    EXPECT_EQ(prompts.last().kind, Kind::Error);
    EXPECT_EQ(prompts.last().title, "Image Error");
}

TEST_F(SpatialWizardTest, WindowShowsThePreviewAndPrintsTheDebugLines) {
    start();
    // OpenCV stores blue first, so (255, 0, 0) is pure blue. If the preview skipped the conversion
    // to RGB it would come out red, which the pixel check further down would catch.
    const std::string photo =
        write_picture(cv::Mat(600, 800, CV_8UC3, cv::Scalar(255, 0, 0)), "blue.png");
    std::string printed;
    SpatialWizardWindow* wizard = nullptr;
    {
        StdoutCapture out;
        wizard = run_wizard(*app->workspace().grid, prompts, window.get(), photo, 50.0);
        printed = out.take();
    }
    ASSERT_NE(wizard, nullptr);
    // The shape is printed as rows, columns, channels, so the 800 x 600 picture reads (600, 800,
    // 3).
    EXPECT_EQ(
        printed,
        "\n=== SPATIAL CALIBRATION DEBUG ===\nImage path: " + photo +
            "\nImage shape: (600, 800, 3)\nExpected: Single camera capture (e.g., 4000×3000)\n"
            "If width > height by 3x, you're using the PROCESSED visualization!\n" +
            std::string(50, '=') + "\n\n");
    EXPECT_EQ(wizard->windowTitle(), "Spatial Grid Calibration Wizard");
    EXPECT_FALSE(wizard->isModal());
    EXPECT_EQ(wizard->parentWidget(), window.get());
    EXPECT_EQ(wizard->spacing_entry->text(), "1.0");
    EXPECT_EQ(wizard->status_label->text(), "");
    const QRect area = wizard->screen()->availableGeometry();
    const QSize canvas = wizard->canvas->size();
    // The full layout is 900 pixels high, so it is expected only where the screen has at least
    // 1000 to give. On a lower one the canvas shrinks but keeps its 8:5 shape.
    if (area.height() >= 1000) {
        EXPECT_EQ(wizard->size(), QSize(900, 900));
        EXPECT_EQ(canvas, QSize(800, 500));
    } else {
        // A low screen: the preview gives way, keeping its shape.
        EXPECT_LT(canvas.height(), 500);
        EXPECT_NEAR(canvas.width() * 500.0 / canvas.height(), 800, 4);
    }
    // The whole window on the screen, its buttons included.
    EXPECT_TRUE(area.contains(wizard->frameGeometry()))
        << wizard->frameGeometry().x() << "," << wizard->frameGeometry().y() << " "
        << wizard->frameGeometry().width() << "x" << wizard->frameGeometry().height();
    // Pending layout and move events have to be handled first, or the button's position on the
    // screen could be out of date.
    QApplication::processEvents();
    const QRect cancel(wizard->cancel_button->mapToGlobal(QPoint(0, 0)),
                       wizard->cancel_button->size());
    EXPECT_TRUE(area.contains(cancel));
    EXPECT_GE(wizard->height(), wizard->minimumSizeHint().height()) << "nothing cut off";
    // Scaled by min(canvas width / 800, canvas height / 600), shown in RGB.
    const double factor = std::min(canvas.width() / 800.0, canvas.height() / 600.0);
    const QImage preview = wizard->canvas->pixmap().toImage();
    EXPECT_NEAR(preview.width(), 800 * factor, 1);
    EXPECT_NEAR(preview.height(), 600 * factor, 1);
    EXPECT_EQ(preview.pixelColor(preview.width() / 2, preview.height() / 2), QColor(0, 0, 255));
    // A picture of the window is saved only when the environment variable names a folder; an
    // ordinary run writes none.
    if (const char* folder = std::getenv("ORVELLE_SHOT_DIR")) {
        EXPECT_TRUE(wizard->grab().save(QString(folder) + "/spatial_wizard.png"));
    }
    wizard->cancel_button->click();
    QTest::qWait(10);
    EXPECT_EQ(window->findChild<SpatialWizardWindow*>(), nullptr);
}

TEST_F(SpatialWizardTest, ProcessingSavesTheCalibrationAndClosesBeforeTheSuccessBox) {
    start();
    // A successful run destroys the window, so it is held by a QPointer, which turns null by
    // itself where a plain pointer would dangle.
    QPointer<SpatialWizardWindow> wizard = open(write_grid_photo());
    ASSERT_TRUE(wizard);
    PaintedTexts painted(wizard->status_label);
    bool visible_at_box = true;
    {
        StdoutCapture quiet;
        wizard->process_button->click();
        // Read as soon as the click returns, before the event loop runs again. The pointer is
        // tested first because the window may already be gone.
        visible_at_box = wizard && wizard->isVisible();
    }
    EXPECT_FALSE(visible_at_box);
    ASSERT_EQ(prompts.last().kind, Kind::Info);
    EXPECT_EQ(prompts.last().title, "Success!");
    // The box belongs to the main window, since the wizard is closed by then. A failure box, with
    // the wizard still open, has the wizard as its parent.
    EXPECT_EQ(prompts.last().parent, window.get());
    const QString text = prompts.last().text;
    EXPECT_TRUE(text.startsWith("Spatial calibration complete!\n\nDetected "))
        << text.toStdString();
    EXPECT_TRUE(
        text.endsWith(" grid points\nGrid spacing: 1.0 inches\n\nAll future captures will be "
                      "automatically corrected."));
    const int found = text.section('\n', 2, 2).section(' ', 1, 1).toInt();
    // The photo has 16 x 12 crossings. Asking for 15 x 11 = 165 leaves room for some to be missed,
    // for instance a whole row and a whole column.
    EXPECT_GE(found, 15 * 11);
    // The exact list demands that each step's message was painted, in this order and with nothing
    // between, although the work runs inside one click. The count in the last message has to agree
    // with the one in the success box.
    EXPECT_EQ(
        painted.texts,
        QStringList({"Processing... This may take a moment...", "Detecting grid intersections...",
                     QString("Creating correction map from %1 points...").arg(found)}));
    EXPECT_TRUE(fs::exists(calibration_file()));
    EXPECT_TRUE(app->workspace().grid->is_calibrated());
    QTest::qWait(10);
    EXPECT_FALSE(wizard);  // closed and gone

    // The next start finds it.
    StdoutCapture out;
    // The output capture is set up before this call because the line is printed during the start.
    // The calibration can now come only from the stored file.
    restart();
    EXPECT_NE(out.take().find("Spatial calibration loaded: 1.0\" grid\n"), std::string::npos);
    EXPECT_TRUE(app->workspace().grid->is_calibrated());
}

// A photo of parts is no grid photo, even where their corners lie one
// spacing apart: refused before a map is built, with the photo it needs.
TEST_F(SpatialWizardTest, APhotoOfPartsIsRefusedBeforeAMapIsBuilt) {
    start();
    // At 50 px/inch: a plate with a hole and a slot, a washer, an L, and a
    // row of one-inch squares one inch apart, on an unevenly lit board.
    std::vector<PaintedRegion> regions;
    // Draws one part from its shapes. The first is flagged as the outline and the others are not,
    // so an outline has to be listed ahead of the holes cut into it.
    const auto add = [&regions](const Placement& p, std::vector<InchPolygon> shapes) {
        for (std::size_t i = 0; i < shapes.size(); ++i)
            regions.push_back({p.to_pixels(shapes[i]), i == 0});
    };
    const auto at = [](double x, double y) { return Placement{{x, y}, 0.0, 50, 50}; };
    add(at(50, 200), {DrawnPlate::outline(), DrawnPlate::hole(), DrawnPlate::slot()});
    add(at(350, 250), {inch_circle({1.5, 1.5}, 3.0), inch_circle({1.5, 1.5}, 1.2)});
    add(at(600, 250),
        {InchPolygon{{0, 0}, {3.0, 0}, {3.0, 1.0}, {1.0, 1.0}, {1.0, 3.0}, {0, 3.0}}});
    // Squares 50 pixels wide start every 100 pixels, so their vertical edges lie at x = 100, 150,
    // 200 and so on up to 650. That is the 50-pixel step of a one-inch grid, which makes this row
    // the hardest part of the photo to tell from one.
    for (int i = 0; i < 6; ++i) add(at(100 + 100 * i, 450), {inch_rectangle(0, 0, 1.0, 1.0)});
    cv::Mat photo = painted_board_photo({800, 600}, regions);
    darken_toward_corners(photo, 0.2);
    SpatialWizardWindow* wizard = open(write_picture(photo, "parts.png"));
    ASSERT_NE(wizard, nullptr);
    PaintedTexts painted(wizard->status_label);
    wizard->show();
    {
        StdoutCapture quiet;
        wizard->process_calibration();
    }
    // Looks through the whole history, because the label's final text would not show that a map
    // had been started and then given up.
    for (const QString& text : painted.texts)
        EXPECT_FALSE(text.startsWith("Creating correction map")) << text.toStdString();
    ASSERT_EQ(prompts.last().kind, Kind::Error);
    EXPECT_EQ(prompts.last().title, "No Grid Found") << prompts.last().text.toStdString();
    EXPECT_TRUE(prompts.last().text.startsWith("This photo does not show the printed grid"));
    EXPECT_TRUE(prompts.last().text.contains("Calibration > Generate Grid Pattern (11×17)"));
    EXPECT_EQ(wizard->status_label->text(), "Calibration failed");
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_FALSE(app->workspace().grid->is_calibrated());
    EXPECT_FALSE(fs::exists(calibration_file()));
    if (const char* folder = std::getenv("ORVELLE_SHOT_DIR")) {
        EXPECT_TRUE(wizard->grab().save(QString(folder) + "/spatial_wizard_parts_photo.png"));
    }
}

TEST_F(SpatialWizardTest, TooFewCrossingsKeepTheWindowOpen) {
    start();
    SpatialWizardWindow* wizard =
        open(write_picture(cv::Mat(400, 500, CV_8UC3, cv::Scalar::all(255)), "white.png"));
    ASSERT_NE(wizard, nullptr);
    // A blank picture yields no crossings, which ends in "Detection Failed". Enough crossings that
    // form no grid end in "No Grid Found" instead, so the two refusals stay apart.
    wizard->process_calibration();
    EXPECT_EQ(prompts.last().kind, Kind::Error);
    EXPECT_EQ(prompts.last().title, "Detection Failed");
    EXPECT_EQ(prompts.last().parent, wizard);
    EXPECT_EQ(prompts.last().text,
              "Could not detect enough grid points!\n\nFound: 0 points\nNeed: At least 4 "
              "points\n\nSuggestions:\n"
              "• Ensure grid has good contrast\n• Check grid spacing matches setting\n• Improve "
              "lighting");
    EXPECT_EQ(wizard->status_label->text(), "Calibration failed");
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_FALSE(app->workspace().grid->is_calibrated());
}

TEST_F(SpatialWizardTest, SpacingThatIsNotAPositiveNumberIsRefusedBeforeAnyWork) {
    start();
    SpatialWizardWindow* wizard = open(write_grid_photo());
    ASSERT_NE(wizard, nullptr);
    // "nan" and "inf" are there because common number parsers accept them, and "1,5" because a
    // lenient one might stop at the comma and read 1. The same window serves all the entries, as a
    // refusal leaves it open.
    for (const char* typed : {"", "abc", "0", "-1", "nan", "inf", "1,5"}) {
        prompts.clear();
        wizard->spacing_entry->setText(typed);
        StdoutCapture out;
        wizard->process_calibration();
        // Silence on standard output and the empty status line below show that the entry is
        // checked before the processing begins.
        EXPECT_EQ(out.take(), "") << typed;
        ASSERT_EQ(prompts.shown().size(), 1u) << typed;
        EXPECT_EQ(prompts.last().title, "Invalid Spacing") << typed;
        EXPECT_EQ(prompts.last().text,
                  QString("Grid spacing must be a number of inches greater than zero.\n\n"
                          "You entered: ") +
                      typed);
        EXPECT_EQ(wizard->status_label->text(), "") << typed;
    }
    EXPECT_FALSE(fs::exists(calibration_file()));
}

// Crossings in one row are no grid: refused before a map is built from
// them, and a calibration in force stays as it was.
TEST_F(SpatialWizardTest, CrossingsInARowAreRefusedBeforeTheMapAndKeepTheCalibration) {
    start();
    SpatialWizardWindow* first = open(write_grid_photo());
    ASSERT_NE(first, nullptr);
    {
        StdoutCapture quiet;
        // This run succeeds and closes its window, so first must not be used after it.
        first->process_calibration();
    }
    ASSERT_TRUE(app->workspace().grid->is_calibrated());
    // Copying a cv::Mat shares its pixels. Without the clone, a map overwritten in place would be
    // compared with itself and the test would pass regardless.
    const cv::Mat kept_x = app->workspace().grid->map_x->clone();
    // The time of the last write also reveals a file rewritten with the same contents, which
    // checking that it exists would miss.
    const auto stored = fs::last_write_time(calibration_file());

    // One horizontal line across many verticals: crossings, all in a row.
    cv::Mat picture(400, 600, CV_8UC3, cv::Scalar::all(255));
    cv::line(picture, {0, 200}, {599, 200}, cv::Scalar::all(0), 2);
    // Verticals at x = 40, 90 and so on up to 590 make 12 crossings, all at y = 200. That is above
    // the minimum of 4, so the count alone does not refuse them.
    for (int x = 40; x < 600; x += 50) cv::line(picture, {x, 0}, {x, 399}, cv::Scalar::all(0), 2);
    SpatialWizardWindow* wizard = open(write_picture(picture, "row.png"));
    ASSERT_NE(wizard, nullptr);
    {
        StdoutCapture quiet;
        wizard->process_calibration();
    }
    EXPECT_EQ(prompts.last().title, "No Grid Found");
    // The pattern insists on a number above zero: crossings were found, and it was their
    // arrangement that was refused.
    EXPECT_TRUE(prompts.last().text.contains(
        QRegularExpression("of the [1-9][0-9]* crossings found, 0 lie inside a grid")))
        << prompts.last().text.toStdString();
    EXPECT_EQ(wizard->status_label->text(), "Calibration failed");
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_TRUE(app->workspace().grid->is_calibrated());
    ASSERT_TRUE(app->workspace().grid->map_x.has_value());
    EXPECT_EQ(cv::norm(*app->workspace().grid->map_x, kept_x, cv::NORM_INF), 0.0);
    EXPECT_EQ(fs::last_write_time(calibration_file()), stored);
}

TEST_F(SpatialWizardTest, SaveFailureKeepsTheWindowOpen) {
    start();
    SpatialWizardWindow* wizard = open(write_grid_photo());
    ASSERT_NE(wizard, nullptr);
    std::ofstream(home.path() / "blocker") << "a file, not a folder";
    // A path that runs through an ordinary file cannot be created, whatever rights the test runs
    // with. The wizard is already open, so the engine has to read this field when it saves.
    app->workspace().grid->calibration_file = home.path() / "blocker" / "spatial_calibration.npz";
    {
        StdoutCapture quiet;
        wizard->process_calibration();
    }
    EXPECT_EQ(prompts.last().kind, Kind::Error);
    EXPECT_EQ(prompts.last().title, "Save Failed");
    EXPECT_EQ(prompts.last().text, "Could not save calibration data");
    EXPECT_TRUE(wizard->isVisible());
    // A calibration that could not be stored must not stay in force in memory either, or
    // corrections would apply now and vanish at the next start.
    EXPECT_FALSE(app->workspace().grid->is_calibrated());
}

TEST_F(SpatialWizardTest, ClearingAsksAndRemovesTheFile) {
    start();
    app->clear_spatial_calibration();
    EXPECT_EQ(prompts.last().kind, Kind::Info);
    EXPECT_EQ(prompts.last().title, "Not Calibrated");
    EXPECT_EQ(prompts.last().text, "Spatial calibration is not currently set.");

    // The reference is used until the end of the test, which relies on clearing to empty this
    // engine rather than replace it with another.
    auto& engine = *app->workspace().grid;
    // Small constant maps are enough to count as calibrated and to be saved, so the test needs no
    // photo and no wizard run.
    engine.map_x = cv::Mat(4, 4, CV_32F, cv::Scalar(1));
    engine.map_y = cv::Mat(4, 4, CV_32F, cv::Scalar(1));
    ASSERT_TRUE(engine.save_calibration());

    prompts.answer_yes_no(false);
    app->clear_spatial_calibration();
    EXPECT_EQ(prompts.last().title, "Clear Spatial Calibration?");
    EXPECT_EQ(prompts.last().text,
              "This will remove the spatial grid calibration.\n\nYou'll need to recapture and "
              "recalibrate if you "
              "want it back.\n\nClear calibration?");
    EXPECT_TRUE(fs::exists(calibration_file()));
    EXPECT_TRUE(engine.is_calibrated());

    prompts.answer_yes_no(true);
    app->clear_spatial_calibration();
    EXPECT_EQ(prompts.last().title, "Cleared");
    EXPECT_EQ(prompts.last().text, "Spatial calibration has been removed.");
    EXPECT_FALSE(fs::exists(calibration_file()));
    EXPECT_FALSE(engine.is_calibrated());

    app->clear_spatial_calibration();
    EXPECT_EQ(prompts.last().title, "Not Calibrated");
    // Both queued answers were used by the two questions. The first and last calls had nothing to
    // clear and only gave notice.
    EXPECT_TRUE(prompts.all_answers_used());
}

}  // namespace
}  // namespace orvelle::testing
