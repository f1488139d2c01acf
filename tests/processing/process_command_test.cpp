/*
 * Runs the image processing command inside a started app with a scripted camera and scripted
 * message boxes, and checks what it leaves behind. A picture becomes current by capture, by
 * opening a file or by setting the workspace's path; the command turns it into contours, a binary
 * image, a picture in the processed folder and a status line. Workspace, folder, buttons and view
 * mode are checked together because they have to agree after success and after failure. Box counts
 * are exact, so boxes left from earlier steps are cleared in between.
 */
#include <QAction>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "app/camera_view.h"
#include "processing/command_fixture.h"
#include "processing/drawn_parts.h"
#include "processing/png_fixtures.h"

namespace orvelle::testing {
namespace {

namespace fs = std::filesystem;
using Kind = ScriptedPrompts::Kind;

// A dark washer, outer radius 300 and hole radius 100 pixels, on the board.
cv::Mat washer_photo() { return board_with_washer({1000, 1000}, {500, 500}, 300, 100); }

// The app does not exist until start_with_washer() has run; tests that loop over cases use that to
// tell the first pass from later ones, which restart it.
class ProcessCommandTest : public CommandFixture {
  protected:
    // The camera delivers the washer; the processor thresholds at a fixed grey.
    void start_with_washer() {
        cameras.devices[0].frame = washer_photo();
        start();
        // The processor belongs to the app, so this can be set only after start(), and again after
        // a restart.
        app->workspace().processor->threshold_method = "manual";
    }

    // Captures the washer and clears the capture's box.
    void capture() {
        app->capture_image();
        // Later checks expect exactly one box or none; the capture's own box would be counted with
        // them.
        prompts.clear();
    }

    // The stamp in the name is pinned, so runs in one test share a single file name.
    fs::path result_file() const {
        return processed() / (std::string("processed_") + kPinnedStamp + ".png");
    }

    // Describes an app in which no run has succeeded yet. It cannot be used after a success, since
    // a failed run may keep the earlier result.
    void expect_nothing_changed() {
        EXPECT_FALSE(app->workspace().contours.has_value());
        EXPECT_FALSE(app->workspace().binary.has_value());
        EXPECT_FALSE(app->processed_image.has_value());
        EXPECT_TRUE(names_in(processed()).empty());
        EXPECT_FALSE(app->widgets().export_btn->isEnabled());
        EXPECT_FALSE(app->widgets().export_action->isEnabled());
        EXPECT_FALSE(app->widgets().view_processed_btn->isEnabled());
        EXPECT_EQ(app->view_mode.get(), kLiveCamera);
    }
};

// The full path of a successful run: stored contours, file, view, buttons, and the same area in
// the status line and the panel.
TEST_F(ProcessCommandTest, AScaledRunStoresContoursWritesAndShowsTheResultAndSummarises) {
    start_with_washer();
    app->workspace().processor->set_scale(100.0);
    capture();
    app->process_image();

    // Asserted, not expected: the lines below dereference the optional.
    ASSERT_TRUE(app->workspace().contours.has_value());
    ASSERT_EQ(app->workspace().contours->size(), 2u);
    EXPECT_EQ(app->workspace().binary->size(), cv::Size(1000, 1000));
    EXPECT_EQ(app->processed_image, result_file().string());
    const cv::Mat picture = cv::imread(result_file().string());
    // Three panels side by side: 1000 x 1000 is scaled by 1.2 to 1200 x 1200, and 3 x 1200 = 3600.
    EXPECT_EQ(picture.size(), cv::Size(3600, 1200));

    EXPECT_EQ(app->view_mode.get(), kProcessedImage);
    EXPECT_EQ(app->widgets().canvas->picture().size(), QSize(800, 600));
    EXPECT_TRUE(app->widgets().view_processed_btn->isEnabled());
    EXPECT_TRUE(app->widgets().export_btn->isEnabled());
    EXPECT_TRUE(app->widgets().export_action->isEnabled());

    // Success is a status line, not a box; its area is the panel's own
    // figure, the net one.
    EXPECT_TRUE(prompts.shown().empty());
    // Anchored at both ends, so extra or missing words in the line fail too; the one capture group
    // is the area with its two decimals.
    const QRegularExpression summary(
        "^Processed: 1 part\\(s\\), 1 hole\\(s\\); largest: Part 1, net area "
        "(\\d+\\.\\d{2}) sq in \\(scale not calibrated\\)$");
    const auto match = summary.match(status_line(*app));
    // Without a match, captured(1) would be empty and read as 0, hiding the real line from the
    // failure message.
    ASSERT_TRUE(match.hasMatch()) << status_line(*app).toStdString();
    // A 3-inch-radius disc less its 1-inch-radius hole at 100 pixels per inch.
    EXPECT_NEAR(match.captured(1).toDouble(), std::numbers::pi * 8, 0.15);
    // Compares the digits as text, so the panel may not round the area differently from the status
    // line.
    EXPECT_TRUE(app->widgets().dimensions_text->toPlainText().contains(
        "net area " + match.captured(1) + " sq in"))
        << app->widgets().dimensions_text->toPlainText().toStdString();

    // Within the same second a second run writes over the first picture.
    prompts.clear();
    app->process_image();
    EXPECT_EQ(names_in(processed()), std::vector<std::string>{result_file().filename().string()});
}

// The area is measured at both scales, as the drawing is.
TEST_F(ProcessCommandTest, TheAreaIsTheNetAreaAtBothScales) {
    start_with_washer();
    // 300 pixels are 6 inches at 50 per inch and 3 inches at 100, the hole's 100 pixels are 2 and
    // 1: pi x (18 - 2) = 16 pi. Using 50 for both directions would give 32 pi, using 100 for both
    // 8 pi, so a run that ignores one scale fails.
    app->workspace().processor->set_scale(50.0, 100.0);
    capture();
    app->process_image();
    const auto match = QRegularExpression("largest: Part 1, net area (\\d+\\.\\d{2}) sq in")
                           .match(status_line(*app));
    ASSERT_TRUE(match.hasMatch()) << status_line(*app).toStdString();
    // Ellipses of 6 x 3 and 2 x 1 inches.
    EXPECT_NEAR(match.captured(1).toDouble(), std::numbers::pi * 16, 0.3);
}

// Refusing must leave the app untouched; accepting must give a result without measurements.
TEST_F(ProcessCommandTest, WithoutAScaleTheUserIsAskedFirst) {
    const QString question =
        "Scale (pixels to inches) is not set.\n\nProcessing will work but measurements won't be "
        "accurate.\n\nContinue anyway?";
    // An empty scale and a zero scale both count as not set. A started app already has a scale, as
    // the tests that never set one get parts and areas without being asked, so the loop has to
    // take it away.
    for (std::optional<double> scale : {std::optional<double>(), std::optional<double>(0.0)}) {
        if (app) {
            restart();
            app->workspace().processor->threshold_method = "manual";
        } else {
            start_with_washer();
        }
        capture();
        // Written straight to the field, so that the missing value and the zero reach the command
        // as they are.
        app->workspace().processor->pixels_per_inch = scale;

        // The answer is queued before the command runs, because the box is answered while
        // process_image() is still working.
        prompts.answer_yes_no(false);
        app->process_image();
        ASSERT_EQ(prompts.shown().size(), 1u);
        EXPECT_EQ(prompts.last().kind, Kind::YesNo);
        EXPECT_EQ(prompts.last().title, "Scale Not Set");
        EXPECT_EQ(prompts.last().text, question);
        expect_nothing_changed();

        prompts.clear();
        prompts.answer_yes_no(true);
        app->process_image();
        EXPECT_EQ(prompts.shown().size(), 1u);
        // The two contours are the washer's outline and its hole. Without a scale the line counts
        // contours and gives no area.
        EXPECT_EQ(status_line(*app),
                  "Processed: 2 contours; no scale is set, so nothing is measured");
        EXPECT_TRUE(app->widgets().export_btn->isEnabled());
        // The next pass starts with expect_nothing_changed(), which wants an empty folder. The
        // folder itself must exist again, or the run could not write its picture.
        fs::remove_all(processed());
        fs::create_directories(processed());
    }
}

TEST_F(ProcessCommandTest, SkipDialogsShowsThePictureWithoutABox) {
    start_with_washer();
    // Set before the capture, so the capture is made without dialogs as well.
    app->skip_dialogs.set(true);
    capture();
    app->process_image();
    EXPECT_TRUE(prompts.shown().empty());
    EXPECT_EQ(app->view_mode.get(), kProcessedImage);
    EXPECT_TRUE(fs::exists(result_file()));
    EXPECT_TRUE(app->widgets().export_btn->isEnabled());
}

TEST_F(ProcessCommandTest, NoImageWhenNothingIsCurrentOrTheFileIsGone) {
    start_with_washer();
    // Nothing has been captured or opened yet, so there is no current picture.
    app->process_image();
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.last().kind, Kind::Warning);
    EXPECT_EQ(prompts.last().title, "No Image");
    EXPECT_EQ(prompts.last().text,
              "There is no picture yet.\n\nOpen a photo (File > Open Image...), import a photo "
              "as the camera took it (File > Import Photo...), or capture one with the camera.");

    capture();
    // The workspace keeps the path while the file behind it disappears; the command has to notice
    // that and answer as if there were no picture.
    fs::remove(*app->workspace().picture);
    app->process_image();
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.last().title, "No Image");
    expect_nothing_changed();
}

TEST_F(ProcessCommandTest, NoContoursLeavesThePreviousResultInPlace) {
    start_with_washer();
    capture();
    app->process_image();
    // Copies, taken to compare with the state after the failed run.
    const auto contours = app->workspace().contours;
    const auto picture = app->processed_image;
    // Back to the live view, so that a failed run which switched to the result would be noticed.
    app->view_mode.set(kLiveCamera);

    // A speck of 10 x 10 pixels: its outline encloses 81 square pixels, under the limit.
    cv::Mat speck(400, 400, CV_8UC3, cv::Scalar(235, 235, 235));
    // The outline runs through the centres of the border pixels, so 10 pixels a side enclose 9 x 9
    // = 81.
    cv::rectangle(speck, cv::Rect(100, 100, 10, 10), cv::Scalar(40, 40, 40), cv::FILLED);
    const fs::path speck_file = home.path() / "speck.png";
    cv::imwrite(speck_file.string(), speck);
    // The path is set directly because open_image() would withdraw the old contours, and their
    // survival is what this test checks.
    app->workspace().picture = speck_file.string();
    prompts.clear();
    app->process_image();

    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.last().kind, Kind::Warning);
    EXPECT_EQ(prompts.last().title, "No Contours");
    EXPECT_EQ(prompts.last().text, "No part detected in image!");
    EXPECT_EQ(app->workspace().contours, contours);
    EXPECT_EQ(app->processed_image, picture);
    // Still the washer's binary image; the speck's would be 400 x 400.
    EXPECT_EQ(app->workspace().binary->size(), cv::Size(1000, 1000));
    EXPECT_EQ(app->view_mode.get(), kLiveCamera);
}

TEST_F(ProcessCommandTest, AGreyOnlyFileIsReadAsColour) {
    start_with_washer();
    cv::Mat grey;
    cv::cvtColor(washer_photo(), grey, cv::COLOR_BGR2GRAY);
    const fs::path file = home.path() / "grey.png";
    cv::imwrite(file.string(), grey);
    // Makes sure the file really has one channel; otherwise the run would prove nothing about grey
    // input.
    ASSERT_EQ(cv::imread(file.string(), cv::IMREAD_UNCHANGED).channels(), 1);
    app->workspace().picture = file.string();
    app->process_image();
    EXPECT_TRUE(prompts.shown().empty());
    EXPECT_TRUE(status_line(*app).startsWith("Processed: 1 part(s), 1 hole(s)"));
    EXPECT_EQ(app->workspace().processor->last_outer_count, 1);
    EXPECT_EQ(app->workspace().processor->last_hole_count, 1);
}

TEST_F(ProcessCommandTest, UnreadableFilesEndInTheProcessingErrorBox) {
    start_with_washer();
    const fs::path text = home.path() / "notes.png";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // command reads it.
    std::ofstream(text) << "not a picture";
    const fs::path huge = home.path() / "huge.png";
    write_oversized_png_header(huge);
    // The oversized file comes last because the check after the loop reads the last box. Its
    // header claims 1600 megapixels.
    for (const fs::path& bad : {text, huge}) {
        app->workspace().picture = bad.string();
        prompts.clear();
        app->process_image();
        ASSERT_EQ(prompts.shown().size(), 1u) << bad;
        EXPECT_EQ(prompts.last().kind, Kind::Error);
        EXPECT_EQ(prompts.last().title, "Processing Error");
        EXPECT_TRUE(prompts.last().text.startsWith("Error during processing:\n\n"))
            << prompts.last().text.toStdString();
        expect_nothing_changed();
    }
    // Refused from its header with our limit, before the decoder sees it.
    EXPECT_TRUE(prompts.last().text.endsWith(
        "\n\nhuge.png is 40000 x 40000 pixels; pictures larger than 120 megapixels are not "
        "opened."))
        << prompts.last().text.toStdString();
}

TEST_F(ProcessCommandTest, AResultPictureThatCannotBeWrittenIsReportedNotShownAsDone) {
    start_with_washer();
    capture();
    // Removed after the capture, so the photo can still be read and searched and the run fails at
    // writing the picture.
    fs::remove_all(processed());
    app->process_image();

    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.last().kind, Kind::Error);
    EXPECT_EQ(prompts.last().title, "Processing Error");
    EXPECT_TRUE(prompts.last().text.contains(QString::fromStdString(result_file().string())))
        << prompts.last().text.toStdString();
    // The contours found before the failure stay, as with any failure after the search.
    EXPECT_EQ(app->workspace().contours->size(), 2u);
    // The contours are stored before the picture is written; the picture's path, the export button
    // and the view follow only after a successful write.
    EXPECT_FALSE(app->processed_image.has_value());
    EXPECT_FALSE(app->widgets().export_btn->isEnabled());
    EXPECT_EQ(app->view_mode.get(), kLiveCamera);
}

// A second part, photographed as the board really looks: a tilted plate with
// a hole, the edges blurred and the board noisy.
cv::Mat noisy_plate_photo() {
    cv::Mat photo(900, 1200, CV_8UC3, cv::Scalar(232, 232, 232));
    const cv::RotatedRect plate({600, 450}, {700, 400}, 4.0f);
    cv::Point2f corners[4];
    plate.points(corners);
    std::vector<cv::Point> outline(corners, corners + 4);
    cv::fillConvexPoly(photo, outline, cv::Scalar(45, 45, 45), cv::LINE_AA);
    cv::circle(photo, {600, 450}, 80, cv::Scalar(232, 232, 232), cv::FILLED, cv::LINE_AA);
    // Blurred before the noise is added; the other way round the blur would smooth the noise away.
    cv::GaussianBlur(photo, photo, cv::Size(5, 5), 1.2);
    // Signed 16-bit, so that noise below zero survives until it is added; 8-bit values would cut
    // it off.
    cv::Mat noise(photo.size(), CV_16SC3);
    cv::randn(noise, 0, 6);
    cv::Mat noisy;
    photo.convertTo(noisy, CV_16SC3);
    noisy += noise;
    // The conversion saturates: a board pixel of 232 with noise of +30 becomes 255 and does not
    // wrap round.
    noisy.convertTo(photo, CV_8UC3);
    return photo;
}

// A new current image, by either way in, makes the last run's contours stale:
// nothing of the old part may reach a DXF until the new image is processed.
TEST_F(ProcessCommandTest, ANewCurrentImageWithdrawsTheLastRunsContoursUntilTheNextRun) {
    enum class NewImage { Opened, Captured, CalibrationCapture };
    const struct {
        const char* name;
        NewImage how;
        bool result_stays;
    } cases[] = {
        {"open image", NewImage::Opened, false},
        {"scan capture", NewImage::Captured, false},
        // A calibration image never becomes the current image.
        {"calibration capture", NewImage::CalibrationCapture, true},
    };
    const fs::path plate = home.path() / "plate.png";
    cv::imwrite(plate.string(), noisy_plate_photo());
    // Each pass makes a washer result first, then brings in a new image and looks at what is left
    // of that result.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (app) {
            restart();
        } else {
            start_with_washer();
        }
        cameras.devices[0].frame = washer_photo();
        app->workspace().processor->threshold_method = "manual";
        app->workspace().processor->set_scale(100.0);
        capture();
        app->process_image();
        ASSERT_TRUE(app->workspace().contours.has_value());
        // The first contour is the outer outline, so this area includes the hole. It is kept to
        // compare with the run after a new capture.
        const double washer_area = contour_area(app->workspace().contours->front());
        ASSERT_TRUE(app->widgets().export_action->isEnabled());
        prompts.clear();

        if (c.how == NewImage::Opened) {
            prompts.answer_file(QString::fromStdString(plate.string()));
            app->open_image();
        } else {
            // The flag is on just for this one capture and goes back to false before anything is
            // checked.
            app->calibration_mode = c.how == NewImage::CalibrationCapture;
            app->capture_image();
            app->calibration_mode = false;
        }
        // Drops boxes from opening or capturing, so the one counted below is the export's.
        prompts.clear();

        EXPECT_EQ(app->workspace().contours.has_value(), c.result_stays);
        EXPECT_EQ(app->workspace().binary.has_value(), c.result_stays);
        EXPECT_EQ(app->widgets().export_btn->isEnabled(), c.result_stays);
        EXPECT_EQ(app->widgets().export_action->isEnabled(), c.result_stays);
        // The old result is still valid here, so the empty export and the fresh run below do not
        // apply.
        if (c.result_stays) continue;

        // Reached all the same, the command has nothing to export.
        app->export_dxf();
        ASSERT_EQ(prompts.shown().size(), 1u);
        EXPECT_EQ(prompts.last().kind, Kind::Warning);
        EXPECT_EQ(prompts.last().title, "No Data");
        EXPECT_EQ(prompts.last().text, "Process an image first!");
        EXPECT_TRUE(fs::is_empty(app->dxf_dir));

        prompts.clear();
        app->process_image();
        ASSERT_TRUE(app->workspace().contours.has_value());
        EXPECT_TRUE(app->widgets().export_btn->isEnabled());
        EXPECT_TRUE(app->widgets().export_action->isEnabled());
        const double area = contour_area(app->workspace().contours->front());
        if (c.how == NewImage::Opened) {
            // The plate's outline, not the washer's (700 x 400 against r = 300).
            EXPECT_NEAR(area, 700.0 * 400.0, 0.02 * 700.0 * 400.0);
            ASSERT_EQ(app->workspace().contours->size(), 2u) << "the plate and its hole";
        } else {
            // The camera delivered the same frame again, so the repeated run must find the same
            // area.
            EXPECT_DOUBLE_EQ(area, washer_area);
        }
    }
}

}  // namespace
}  // namespace orvelle::testing
