/*
 * Runs the lens calibration the way a user does, with scripted answers and a fake camera, and
 * compares boxes, labels and stored state with what is expected. The photographs are rendered
 * letter boards, written into the calibration folder and listed in calibration_images, the list a
 * run works through. Boxes pass through WatchingPrompts, which notes whether the progress window
 * is still up, and then reach the script that the checks read. An application has to be started
 * before captures are added or calibration mode is entered. Several tests start it again, to see
 * what a stored calibration brings back.
 */
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>

#include "app/calibration_progress.h"
#include "board_photos.h"
#include "calibration/quality_report.h"
#include "fakes/app_fixture.h"
#include "fakes/forwarding_prompts.h"
#include "support/number_format.h"

namespace orvelle::testing {
namespace {

namespace fs = std::filesystem;

// Compared with the whole text of the box, so a changed wording in the dialog has to be changed
// here too. Neighbouring literals are joined with nothing between them, so a space at the end of a
// piece belongs to the sentence.
const char* const kStartQuestion =
    "Calibration Mode:\n\n1. Generate and print checkerboard pattern (8.5×11 or 11×17)\n"
    "2. Place printed pattern on light board\n3. Capture 10-15 images with pattern at different "
    "positions/angles\n"
    "4. Green border = pattern detected\n5. After capturing, use 'Calibration > Run Camera "
    "Calibration'\n\n"
    "Note: Pattern size is auto-detected from your images.\n\nStart calibration mode now?";

// Finds the window by its title, which has to match the one CalibrationProgress sets. A window
// that is hidden but still exists is found too, so null means that it is gone and not merely out
// of sight.
QWidget* progress_window() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowTitle() == "Calibrating...") return widget;
    }
    return nullptr;
}

// Forwards to the scripted prompts and notes, at every box, whether the
// progress window is still on screen.
class WatchingPrompts final : public ForwardingPrompts {
  public:
    explicit WatchingPrompts(ScriptedPrompts& inner) : ForwardingPrompts(inner) {}
    // One entry for each box, oldest first, so back() belongs to the box shown last.
    std::vector<bool> progress_seen;

    // The comma runs note() before the box is passed on, so the entry tells what was on screen
    // when the box came up, not after it was answered.
    void show_info(QWidget* p, const QString& t, const QString& x) override {
        note(), ForwardingPrompts::show_info(p, t, x);
    }
    void show_warning(QWidget* p, const QString& t, const QString& x) override {
        note(), ForwardingPrompts::show_warning(p, t, x);
    }
    void show_error(QWidget* p, const QString& t, const QString& x) override {
        note(), ForwardingPrompts::show_error(p, t, x);
    }
    bool ask_yes_no(QWidget* p, const QString& t, const QString& x) override {
        note();
        return ForwardingPrompts::ask_yes_no(p, t, x);
    }

  private:
    // The pointer is tested first, so isVisible() is not called on null. An existing but hidden
    // window counts as not seen.
    void note() {
        progress_seen.push_back(progress_window() != nullptr && progress_window()->isVisible());
    }
};

// Letter boards seen through a lens, as calibration captures would be.
std::vector<cv::Mat> board_captures() {
    // Rendered at the first call and kept for the whole run, because the tests share the same five
    // pictures. Copies of a cv::Mat share their pixels, so a test must not draw into one of these.
    static const std::vector<cv::Mat> images = [] {
        // A focal length of 900 px, with the optical axis through (480, 360), the middle of the
        // 960×720 picture.
        const cv::Matx33d camera(900, 0, 480, 0, 900, 360, 0, 0, 1);
        // In OpenCV's order k1, k2, p1, p2, k3: a moderate barrel, with no tangential and no
        // sixth-order part.
        const cv::Vec<double, 5> distortion(-0.15, 0.05, 0, 0, 0);
        // Rotation vectors in radians: 0.3 is about 17 degrees, 0.35 about 20. The tilts have to
        // differ, since views of a flat board from one direction cannot tell the focal length from
        // the distance.
        const cv::Vec3d rotations[] = {
            {0, 0, 0}, {0.3, 0, 0.1}, {-0.3, 0.1, -0.1}, {0, 0.35, 0}, {0.1, -0.35, 0}};
        std::vector<cv::Mat> made;
        int seed = 1;
        for (const cv::Vec3d& rvec : rotations) {
            cv::Matx33d r;
            cv::Rodrigues(rvec, r);
            // Makes each board turn about its own middle. The board has 7×9 squares, so its middle
            // is (3.5, 4.5, 0), and r * middle + tvec gives (0, 0, 16) for each rotation. At that
            // distance a square is about 900 / 16 = 56 px wide, so a board of some 394×506 px fits
            // the picture.
            const cv::Vec3d tvec = cv::Vec3d(0, 0, 16) - r * cv::Vec3d(3.5, 4.5, 0);
            Lighting light;
            // Fixed seeds, 1 to 5, so each photograph has its own and a run does not depend on
            // chance.
            light.seed = seed++;
            made.push_back(
                photograph_with_lens({960, 720}, {7, 9}, camera, distortion, rvec, tvec, light)
                    .image);
        }
        return made;
    }();
    return images;
}

// The steps these tests share. A test that needs to see the progress window uses start_watched()
// instead of the base fixture's start().
class LensWorkflowTest : public AppFixture {
  protected:
    // Wraps the base fixture's prompts, which exist by then because a base class is built before
    // the members of a derived one. The tests still script answers and read boxes through
    // `prompts`.
    WatchingPrompts watching{prompts};

    // Starts the application with the usual services except for the prompts. The window is made
    // first, since the application is given a plain pointer to it. The camera shows an even
    // colour, so no board comes from there.
    void start_watched() {
        cameras.devices[0].frame = cv::Mat(480, 640, CV_8UC3, cv::Scalar(90, 120, 150));
        window = std::make_unique<QMainWindow>();
        AppServices s = services();
        s.prompts = &watching;
        app = std::make_unique<CameraApp>(window.get(), s);
    }

    // Needs a started application, whose folder and list it uses. The order of the calls is the
    // order of the photographs in the run, which matters because the first one is treated
    // differently when it cannot be read. imwrite takes the format from the name's ending; PNG
    // keeps the pixels exactly.
    std::string add_capture(const std::string& name, const cv::Mat& image) {
        const std::string path = (fs::path(app->calib_dir) / name).string();
        cv::imwrite(path, image);
        app->calibration_images.push_back(path);
        return path;
    }

    // The answer is scripted before the call because start_calibration() asks its question while
    // it runs.
    void enter_calibration_mode() {
        prompts.answer_yes_no(true);
        app->start_calibration();
    }
};

// Without a camera, calibration mode could not capture: the user is sent to
// the photographs instead, and an empty list says where they go in.
TEST_F(LensWorkflowTest, WithoutACameraThePhotosAreOffered) {
    start(false);
    app->start_calibration();
    EXPECT_FALSE(app->calibration_mode);
    // The checks below read the last box, so the test stops here if there was none.
    ASSERT_FALSE(prompts.shown().empty());
    EXPECT_EQ(prompts.last().title, "No Camera");
    EXPECT_TRUE(prompts.last().text.contains("Calibration > Calibrate Lens from Photos..."));
    // Nothing has been added to the list, so the run ends at the count of images, before any
    // photograph is read.
    app->run_calibration();
    EXPECT_EQ(prompts.last().title, "Not Enough Images");
    EXPECT_TRUE(prompts.last().text.contains("Calibration > Calibrate Lens from Photos..."))
        << prompts.last().text.toStdString();
}

// Refusing the question must leave mode, list and label alone; accepting it switches the panel and
// empties the list.
TEST_F(LensWorkflowTest, StartingAsksAndSwitchesTheControlPanel) {
    start_watched();
    // No such file exists. The entry is there to show whether the list is kept or emptied, and the
    // name is not opened.
    app->calibration_images = {"old.png"};
    prompts.answer_yes_no(false);
    app->start_calibration();
    EXPECT_EQ(prompts.last().kind, ScriptedPrompts::Kind::YesNo);
    EXPECT_EQ(prompts.last().title, "Start Calibration");
    EXPECT_EQ(prompts.last().text, kStartQuestion);
    EXPECT_FALSE(app->calibration_mode);
    EXPECT_EQ(app->calibration_images.size(), 1u);
    EXPECT_EQ(app->widgets().mode_label->text(), "Scan Mode");

    for (int round = 0; round < 2; ++round) {  // entering again empties the list
        enter_calibration_mode();
        EXPECT_TRUE(app->calibration_mode);
        EXPECT_TRUE(app->calibration_images.empty());
        EXPECT_EQ(app->widgets().mode_label->text(), "CALIBRATION MODE");
        EXPECT_EQ(app->widgets().mode_label->styleSheet(), "color: red;");
        EXPECT_EQ(app->widgets().capture_btn->text(), "📷 Capture Calibration Image");
        EXPECT_EQ(app->widgets().save_path_label->text().toStdString(),
                  fs::absolute(app->calib_dir).string());
        // The 10 is what the panel tells the user to aim for. The run itself turns back below 3,
        // as the box in the next test says.
        EXPECT_EQ(app->widgets().counter_label->text(), "Calibration images: 0/10 minimum");
        app->calibration_images = {"a.png", "b.png"};
    }
}

// Both photographs show a board, so it is their number alone that stops the run. This is a warning
// rather than an error, and the mode stays on so that more can be captured.
TEST_F(LensWorkflowTest, TwoImagesAreNotEnough) {
    start_watched();
    enter_calibration_mode();
    add_capture("calib_1.png", board_captures()[0]);
    add_capture("calib_2.png", board_captures()[1]);
    app->run_calibration();
    EXPECT_EQ(prompts.last().kind, ScriptedPrompts::Kind::Warning);
    EXPECT_EQ(prompts.last().title, "Not Enough Images");
    EXPECT_EQ(prompts.last().text,
              "Need at least 3 calibration images; there are 2.\n\nAdd photographs of the printed "
              "pattern with Calibration > Calibrate Lens from Photos..., or capture more with the "
              "camera in calibration mode.");
    EXPECT_TRUE(app->calibration_mode);
    EXPECT_FALSE(app->workspace().lens->is_calibrated());
}

// The list has four entries and so passes the count of at least 3, but boards are found in calib_1
// and calib_3 alone, hence "2 of 4". A failed run must leave everything as it was, ready for more
// photographs.
TEST_F(LensWorkflowTest, FailureKeepsTheModeTheListAndTheLabels) {
    start_watched();
    enter_calibration_mode();
    add_capture("calib_1.png", board_captures()[0]);
    // Plain light grey in the same 960×720 size as the others, so the absent board is its one
    // difference.
    add_capture("calib_2.png", cv::Mat(720, 960, CV_8UC3, cv::Scalar::all(235)));
    add_capture("calib_3.png", board_captures()[2]);
    // Listed but not written. A later photograph that cannot be read counts as one without a
    // pattern, while an unreadable first one ends the run with its own message, as shown further
    // down.
    app->calibration_images.push_back((fs::path(app->calib_dir) / "gone.png").string());
    app->run_calibration();
    EXPECT_EQ(prompts.last().kind, ScriptedPrompts::Kind::Error);
    EXPECT_EQ(prompts.last().title, "Calibration Failed");
    EXPECT_TRUE(prompts.last().text.startsWith("Only found pattern in 2 of 4 images.\n\n"));
    // The progress window must be closed before the result box opens, not just by the end of the
    // run, which the next line checks.
    EXPECT_EQ(watching.progress_seen.back(), false);
    EXPECT_EQ(progress_window(), nullptr);
    EXPECT_TRUE(app->calibration_mode);
    // The blank and the missing photograph stay listed as well; a failed run does not sort them
    // out.
    EXPECT_EQ(app->calibration_images.size(), 4u);
    EXPECT_EQ(app->widgets().mode_label->text(), "CALIBRATION MODE");
    EXPECT_EQ(app->widgets().capture_btn->text(), "📷 Capture Calibration Image");
    EXPECT_EQ(app->widgets().calib_status_label->text(), "Camera Cal: ✗ Not Calibrated");

    // An unreadable first image is an error box too, and the window closes.
    app->calibration_images.insert(app->calibration_images.begin(), "/nonexistent/calib.png");
    app->run_calibration();
    EXPECT_EQ(prompts.last().title, "Calibration Failed");
    EXPECT_EQ(prompts.last().text,
              "Could not read the first calibration image:\n/nonexistent/calib.png");
    EXPECT_EQ(watching.progress_seen.back(), false);
}

// Goes through the whole successful course: five captures in calibration mode, a second run on the
// same list outside that mode, and a restart that has to show the same status from the stored
// record.
TEST_F(LensWorkflowTest, SuccessReturnsToScanModeAndCanRunAgain) {
    start_watched();
    enter_calibration_mode();
    for (std::size_t i = 0; i < board_captures().size(); ++i) {
        add_capture("calib_" + std::to_string(i) + ".png", board_captures()[i]);
    }
    app->run_calibration();
    ASSERT_EQ(prompts.last().title, "Success!") << prompts.last().text.toStdString();
    EXPECT_EQ(prompts.last().kind, ScriptedPrompts::Kind::Info);
    // Five photographs are too few: the box says so under its first line,
    // and the status line names the warnings instead of a plain green tick.
    ASSERT_TRUE(app->workspace().lens->quality.has_value());
    const std::vector<std::string> warnings = warning_names(*app->workspace().lens->quality);
    ASSERT_FALSE(warnings.empty());
    // The names come in a fixed order with the number of photographs first. The same names are
    // joined below for the status label.
    EXPECT_EQ(warnings.front(), "only 5 photographs");
    // Compares the beginning alone, up to "RMS error: ", because the figure after it depends on
    // the rendered pictures.
    EXPECT_TRUE(prompts.last().text.startsWith(QString::fromStdString(
        "Calibration successful!\n\n" + warning_notice(*app->workspace().lens->quality) +
        "\n\nPattern: LETTER (6×8 corners)\n"
        "Images used: 5 of 5\nRMS error: ")))
        << prompts.last().text.toStdString();
    EXPECT_EQ(watching.progress_seen.back(), false);
    EXPECT_EQ(progress_window(), nullptr);
    // Unlike a failure, a success leaves calibration mode by itself, and the folder shown goes
    // back from the calibration folder to the output folder.
    EXPECT_FALSE(app->calibration_mode);
    EXPECT_EQ(app->widgets().mode_label->text(), "Scan Mode");
    EXPECT_EQ(app->widgets().mode_label->styleSheet(), "color: blue;");
    EXPECT_EQ(app->widgets().capture_btn->text(), "📷 Capture Image");
    EXPECT_EQ(app->widgets().save_path_label->text().toStdString(),
              fs::absolute(app->output_dir).string());
    std::string named;
    // Puts a comma before each name but the first: "a" and "b" become "a, b", shown as "Calibrated
    // (a, b)".
    for (const std::string& warning : warnings) named += (named.empty() ? "" : ", ") + warning;
    const QString status = QString::fromStdString("Camera Cal: ⚠ Calibrated (" + named + ")");
    EXPECT_EQ(app->widgets().calib_status_label->text(), status);
    EXPECT_EQ(app->widgets().calib_status_label->styleSheet(), "color: darkorange;");
    EXPECT_TRUE(app->workspace().lens->is_calibrated());
    EXPECT_TRUE(fs::exists(fs::path(app->config_dir) / "camera_calibration.json"));
    // The list survives a success too, and the second run below depends on it.
    EXPECT_EQ(app->calibration_images.size(), 5u);

    // There was no earlier calibration, so no correction can have been measured on a picture
    // framed another way. The second run below replaces a record of the same framing and has
    // nothing to say either.
    EXPECT_FALSE(prompts.last().text.contains("framed differently"));

    // Forgets the first run's box, which would otherwise pass for the second run's.
    prompts.clear();
    app->run_calibration();  // the same list again, without calibration mode
    EXPECT_EQ(prompts.last().title, "Success!");
    EXPECT_FALSE(prompts.last().text.contains("framed differently"));

    restart();  // the next start loads the stored calibration, warnings too
    EXPECT_TRUE(app->workspace().lens->is_calibrated());
    EXPECT_EQ(app->widgets().calib_status_label->text(), status);
}

// A record from before the framing was stored keeps its old framing; the
// next calibration frames the picture anew, so the user is told that the
// corrections measured on the old picture are to be made again.
TEST_F(LensWorkflowTest, ReplacingARecordOfTheEarlierFramingSaysToRedoTheCorrections) {
    start_watched();
    // Calibration mode is not entered here: a run needs the list, not the mode.
    for (std::size_t i = 0; i < board_captures().size(); ++i) {
        add_capture("calib_" + std::to_string(i) + ".png", board_captures()[i]);
    }
    app->run_calibration();
    ASSERT_EQ(prompts.last().title, "Success!");
    // Changes just the framing and saves, so the record on disk stands for an earlier one while
    // the lens figures stay as calibrated.
    app->workspace().lens->framing = LensFraming::all_source_pixels;
    ASSERT_TRUE(app->workspace().lens->save_calibration());
    // Copied out before the restart and put back after it, so that the second run works on the
    // same photographs.
    const std::vector<std::string> images = app->calibration_images;
    restart();
    // Shows that the old framing came back from the stored record. Without that, the second run
    // would have no change to report.
    ASSERT_EQ(app->workspace().lens->framing, LensFraming::all_source_pixels);

    app->calibration_images = images;
    prompts.clear();
    app->run_calibration();
    ASSERT_EQ(prompts.last().title, "Success!");
    // The framing notice comes at the very end of the box, after a blank line, and the usual
    // opening stays in its place. Its arguments are the old framing, then the new one.
    EXPECT_TRUE(prompts.last().text.startsWith("Calibration successful!\n\n"));
    EXPECT_TRUE(prompts.last().text.endsWith(
        "\n\n" + QString::fromStdString(framing_change_notice(LensFraming::all_source_pixels,
                                                              LensFraming::camera_density))));
    EXPECT_EQ(app->workspace().lens->framing, LensFraming::camera_density);
}

// A first photograph that can be read but shows no board does not end the run. It is left out,
// counted in "5 of 6" and named in the report.
TEST_F(LensWorkflowTest, AFirstPhotoWithoutABoardIsNamedAndTheStatusShowsTheQuality) {
    start_watched();
    enter_calibration_mode();
    add_capture("calib_0.png", cv::Mat(720, 960, CV_8UC3, cv::Scalar::all(235)));
    for (std::size_t i = 0; i < board_captures().size(); ++i) {
        add_capture("calib_" + std::to_string(i + 1) + ".png", board_captures()[i]);
    }
    // A measured scale: only that gives the report inches.
    app->workspace().processor->pixels_per_inch = 120.0;
    app->scale_source = ScaleSource::rectangle;
    app->settings().scale_multiplier = 0.96;
    app->run_calibration();
    ASSERT_EQ(prompts.last().title, "Success!") << prompts.last().text.toStdString();
    const std::string message = prompts.last().text.toStdString();
    const std::optional<CalibrationQuality>& quality = app->workspace().lens->quality;
    ASSERT_TRUE(quality.has_value());
    // rfind with position 0 looks at the beginning alone, so the result is 0 when the message
    // starts with this text.
    EXPECT_EQ(message.rfind("Calibration successful!\n\n" + warning_notice(*quality) +
                                "\n\nPattern: LETTER (6×8 corners)\n"
                                "Images used: 5 of 6\nRMS error: ",
                            0),
              0u);
    // The inch figure below is worked out from this estimate, so the test stops here without one.
    ASSERT_TRUE(quality->remaining_error.has_value());
    // The box ends with the engine's report, distances in inches at the
    // scale an export uses (120 / 0.96 = 125 px/in).
    const std::string report = quality_report(*quality, 125.0);
    EXPECT_EQ(message.substr(message.size() - report.size()), report);
    EXPECT_NE(message.find("\n\nCalibration quality:\nUsed 5 of 6 photographs; no board found "
                           "in: calib_0.png\n"),
              std::string::npos)
        << message;
    // The same distance in inches with four decimals: an estimate of 0.5 px would read 0.5 / 125 =
    // 0.0040 in.
    EXPECT_NE(message.find(" px (" + format_fixed(*quality->remaining_error / 125.0, 4) + " in)"),
              std::string::npos);
    EXPECT_NE(message.find("\n• Only 5 photographs were used;"), std::string::npos);

    // The status report shows the same figures under the camera line, also
    // after a restart, and keeps its other pieces.
    for (int round = 0; round < 2; ++round) {
        // Set again in each round, since the second one looks at a restarted application. The
        // quality figures are not set again: they have to come from the stored record.
        app->workspace().processor->pixels_per_inch = 120.0;
        app->settings().scale_multiplier = 0.96;
        app->scale_source = ScaleSource::rectangle;
        app->show_calibration_status();
        std::string indented;
        // The status box shows the same report lines as the success box, each moved in by two
        // spaces under the camera line.
        for (const std::string& line : quality_report_lines(*app->workspace().lens->quality, 125.0))
            indented += "  " + line + "\n";
        EXPECT_EQ(prompts.last().title, "Calibration Status");
        EXPECT_EQ(prompts.last().text.toStdString(),
                  "Camera: CALIBRATED ✓\n" + indented +
                      "\nScale: SET ✓ (rectangle)\n  120.00 pixels/inch\n\n  (Multiplier: 0.9600)\n"
                      "  Effective: 125.00 px/in\n\nPerspective: Not corrected\n"
                      "Camera position: not known (no perspective correction)\n\n"
                      "Setup perspective correction for better accuracy.\n💾 All settings are "
                      "saved automatically.");
        EXPECT_NE(indented.find("  Used 5 of 6 photographs; no board found in: calib_0.png\n"),
                  std::string::npos);
        restart();
        ASSERT_TRUE(app->workspace().lens->quality.has_value());
    }
    // The built-in scale is no measurement: no inches at it.
    app->workspace().processor->pixels_per_inch = 100.0;
    app->settings().scale_multiplier = 1.0;
    app->scale_source = ScaleSource::built_in;
    app->show_calibration_status();
    // The estimate itself must still be there in pixels; the next check makes sure that just the
    // inches are left out.
    EXPECT_NE(prompts.last().text.toStdString().find("Remaining error estimate: "),
              std::string::npos);
    EXPECT_EQ(prompts.last().text.toStdString().find(" in) at the corners"), std::string::npos)
        << prompts.last().text.toStdString();
}

// The constructor alone has to bring the window up complete, because the test runs no event loop
// before it looks. The inner block ends the object's life, which has to take the window away.
TEST_F(LensWorkflowTest, ProgressWindowIsDrawnAtOnceAndGoesAway) {
    start_watched();
    {
        const CalibrationProgress progress(window.get());
        QWidget* shown = progress_window();
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(shown->isVisible());
        EXPECT_EQ(shown->size(), QSize(300, 100));
        // It belongs to the main window and is still a window of its own, since progress_window()
        // searches top-level widgets.
        EXPECT_EQ(shown->parentWidget(), window.get());
        const QLabel* label = shown->findChild<QLabel*>();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), "Processing calibration images...");
        EXPECT_EQ(label->font().family(), "Arial");
        EXPECT_EQ(label->font().pointSize(), 10);
    }
    EXPECT_EQ(progress_window(), nullptr);
}

TEST_F(LensWorkflowTest, StatusReportPiecesFollowTheState) {
    start_watched();
    // The scale counts as set only where somebody measured it, and says how.
    const struct {
        bool calibrated;
        // No value and 0.0 both read as "NOT set", whatever the source says.
        std::optional<double> ppi;
        ScaleSource source;
        // Divides the scale: 120 / 0.9 = 133.33 px/in. With 0 there is no effective scale, and the
        // report says so instead of dividing.
        double multiplier;
        bool perspective;
        const char* text;
    } cases[] = {
        {false, std::nullopt, ScaleSource::built_in, 1.0, false,
         "Camera: NOT calibrated ✗\n\nScale: NOT set ✗\n\nPerspective: Not corrected\n"
         "Camera position: not known (no lens calibration)\n\n"
         "Run camera calibration first.\nSet scale using a reference object.\n"
         "Setup perspective correction for better accuracy.\n💾 All settings are saved "
         "automatically."},
        {true, 120.0, ScaleSource::rectangle, 0.9, false,
         "Camera: CALIBRATED ✓\n\nScale: SET ✓ (rectangle)\n  120.00 pixels/inch\n\n"
         "  (Multiplier: 0.9000)\n  Effective: 133.33 px/in\n\nPerspective: Not corrected\n"
         "Camera position: not known (no perspective correction)\n\n"
         "Setup perspective correction for better accuracy.\n💾 All settings are saved "
         "automatically."},
        {false, 0.0, ScaleSource::saved, 1.0, true,
         "Camera: NOT calibrated ✗\n\nScale: NOT set ✗\n\nPerspective: CORRECTED ✓\n"
         "Camera position: not known (no lens calibration)\n\n"
         "Run camera calibration first.\nSet scale using a reference object.\n\n"
         "💾 All settings are saved automatically."},
        {true, 100.0, ScaleSource::perspective, 0.0, true,
         "Camera: CALIBRATED ✓\n\nScale: SET ✓ (perspective)\n  100.00 pixels/inch\n\n"
         "  (Multiplier: 0.0000)\n  Effective: not available (multiplier is 0)\n\n"
         "Perspective: CORRECTED ✓\n"
         "Camera position: not known (the lens calibration does not record the size of its "
         "photographs; calibrate the lens again)\n\n\n💾 All settings are saved automatically."},
        {true, 100.0, ScaleSource::built_in, 1.0, false,
         "Camera: CALIBRATED ✓\n\nScale: NOT calibrated ✗ (default)\n  100.00 pixels/inch\n\n"
         "  (Multiplier: 1.0000)\n  Effective: 100.00 px/in\n\nPerspective: Not corrected\n"
         "Camera position: not known (no perspective correction)\n\n"
         "Set scale using a reference object.\nSetup perspective correction for better "
         "accuracy.\n💾 All settings are saved automatically."},
        {false, 97.5, ScaleSource::adjusted, 1.0, true,
         "Camera: NOT calibrated ✗\n\nScale: SET ✓ (adjusted)\n  97.50 pixels/inch\n\n"
         "  (Multiplier: 1.0000)\n  Effective: 97.50 px/in\n\nPerspective: CORRECTED ✓\n"
         "Camera position: not known (no lens calibration)\n\n"
         "Run camera calibration first.\n\n💾 All settings are saved automatically."},
    };
    // Each round sets or clears all the state the report reads here, so no case depends on the one
    // before it.
    for (const auto& c : cases) {
        if (c.calibrated) {
            // Placeholder values will do, since the report asks whether they are there. No
            // photograph size is set with them, which is why the case with both lens and
            // perspective cannot give a camera position.
            app->workspace().lens->camera_matrix = cv::Mat::eye(3, 3, CV_64F);
            app->workspace().lens->dist_coeffs = cv::Mat::zeros(1, 5, CV_64F);
        } else {
            app->workspace().lens->camera_matrix.reset();
            app->workspace().lens->dist_coeffs.reset();
        }
        app->workspace().processor->pixels_per_inch = c.ppi;
        app->scale_source = c.source;
        app->settings().scale_multiplier = c.multiplier;
        if (c.perspective) {
            app->settings().perspective_matrix = cv::Mat::eye(3, 3, CV_64F);
        } else {
            app->settings().perspective_matrix.reset();
        }
        app->show_calibration_status();
        EXPECT_EQ(prompts.last().kind, ScriptedPrompts::Kind::Info);
        EXPECT_EQ(prompts.last().title, "Calibration Status");
        EXPECT_EQ(prompts.last().text.toStdString(), c.text);
    }
}

TEST_F(LensWorkflowTest, LiveViewFramesAFoundBoardInGreen) {
    start_watched();
    const cv::Mat board = board_captures()[0];
    // Catches the line printed for a found board. Each take() hands over what was printed since
    // the one before.
    StdoutCapture out;
    const cv::Mat shown = app->find_board_for_live_view(board);
    EXPECT_EQ(out.take(), "Detected letter pattern: (6, 8)\n");
    ASSERT_EQ(shown.size(), board.size());
    const cv::Vec3b green(0, 255, 0);
    // Points near the left and bottom edges and two opposite corners, (959, 719) being the last
    // pixel of the picture.
    for (const cv::Point p :
         {cv::Point(0, 0), cv::Point(4, 300), cv::Point(959, 719), cv::Point(500, 715)}) {
        EXPECT_EQ(shown.at<cv::Vec3b>(p), green) << p;
    }
    EXPECT_NE(shown.at<cv::Vec3b>(cv::Point(20, 20)), green);  // the border is 10 pixels wide
    // The border is drawn on a copy, so the camera's own frame stays unmarked.
    EXPECT_NE(shown.data, board.data);

    const cv::Mat empty(720, 960, CV_8UC3, cv::Scalar::all(235));
    // Without a board the same picture comes back, not a copy of it.
    EXPECT_EQ(app->find_board_for_live_view(empty).data, empty.data);

    // The frame tick runs the search (on its own thread) while calibration
    // mode is on.
    cameras.devices[0].frame = board;
    app->calibration_mode = true;
    app->update_frame();
    // The search prints from its own thread, so the output can be read only after it has finished.
    ASSERT_TRUE(wait_for_live_search(*app));
    EXPECT_EQ(out.take(), "Detected letter pattern: (6, 8)\n");
    app->calibration_mode = false;
    app->update_frame();
    ASSERT_TRUE(wait_for_live_search(*app));
    // With the mode off, a tick on the very same frame must start no search, so nothing is
    // printed.
    EXPECT_EQ(out.take(), "");
}

}  // namespace
}  // namespace orvelle::testing
