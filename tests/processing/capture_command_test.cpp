/*
 * Drives the app's capture command against scripted camera frames and checks the PNG it writes,
 * the state it leaves and the message it shows. A test starts the app through the fixture, changes
 * settings or mode on the running app, calls capture_image and then reads back the folders,
 * widgets and recorded prompts. Normal captures become the current picture, while calibration
 * captures go to their own folder and list. The failing cases check that the picture, lists and
 * counter stay as they were. File names are predictable because the time stamp in them is pinned.
 */
#include <QLabel>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>

#include "processing/command_fixture.h"

namespace orvelle::testing {
namespace {

namespace fs = std::filesystem;
using Kind = ScriptedPrompts::Kind;

// Channels are in OpenCV's order: blue 90, green 120, red 150. Expected pixels follow from these
// values, so brightness 20 gives (110, 140, 170).
const cv::Scalar kFrameColour(90, 120, 150);

class CaptureCommandTest : public CommandFixture {
  protected:
    // The suffix goes between the stamp and the extension, where a repeated name gets its number:
    // "_1" names the second file of the same second.
    std::string stamped(const char* prefix, const char* suffix = "") const {
        return std::string(prefix) + kPinnedStamp + suffix + ".png";
    }
};

TEST_F(CaptureCommandTest, ScanCaptureSavesTheAdjustedFrameAndMakesItCurrent) {
    start();
    app->settings().brightness = 20;
    // Set to false first, so that the check for true below can only pass if the capture itself
    // sets the flag.
    app->image_lens_corrected = false;
    app->capture_image();

    const fs::path file = captures() / stamped("capture_");
    const cv::Mat saved = cv::imread(file.string(), cv::IMREAD_UNCHANGED);
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(saved.size(), cv::Size(640, 480));
    EXPECT_EQ(saved.at<cv::Vec3b>(10, 10), cv::Vec3b(110, 140, 170));
    EXPECT_EQ(names_in(captures()), std::vector<std::string>{stamped("capture_")});

    EXPECT_EQ(app->workspace().picture, file.string());
    EXPECT_TRUE(app->image_lens_corrected);
    EXPECT_TRUE(app->widgets().view_btn->isEnabled());
    EXPECT_TRUE(app->widgets().process_btn->isEnabled());
    // A capture gives a picture to process but no result yet, so Export has to stay off.
    EXPECT_FALSE(app->widgets().export_btn->isEnabled());
    EXPECT_EQ(app->widgets().counter_label->text(), "Images captured: 1");
    EXPECT_EQ(app->view_mode.get(), kLiveCamera);
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.last().kind, Kind::Info);
    EXPECT_EQ(prompts.last().title, "Success");
    EXPECT_EQ(prompts.last().text,
              QString::fromStdString("Image saved!\n\n" + stamped("capture_")));
}

TEST_F(CaptureCommandTest, CapturesInTheSameSecondAreAllKept) {
    // The queued frames are used up one per grab, the first by the start-up tick. The three
    // captures therefore see 10, 20 and, with the queue empty, the standing frame of 30.
    cameras.devices[0].frames = {cv::Mat(480, 640, CV_8UC3, kFrameColour),  // start-up tick
                                 cv::Mat(480, 640, CV_8UC3, cv::Scalar(10, 10, 10)),
                                 cv::Mat(480, 640, CV_8UC3, cv::Scalar(20, 20, 20))};
    cameras.devices[0].frame = cv::Mat(480, 640, CV_8UC3, cv::Scalar(30, 30, 30));
    start();
    for (int i = 0; i < 3; ++i) app->capture_image();

    const std::vector<std::string> expected{stamped("capture_"), stamped("capture_", "_1"),
                                            stamped("capture_", "_2")};
    // The order counts in this comparison. In byte order "." comes before "_", so the name without
    // a suffix stands first.
    EXPECT_EQ(names_in(captures()), expected);
    for (int i = 0; i < 3; ++i) {
        const cv::Mat saved = cv::imread((captures() / expected[i]).string());
        // Each file must still hold its own frame, 10, 20 and 30 in turn, which shows that no
        // later capture overwrote an earlier one.
        EXPECT_EQ(saved.at<cv::Vec3b>(0, 0)[0], 10 * (i + 1)) << expected[i];
    }
    EXPECT_EQ(app->workspace().picture, (captures() / expected[2]).string());
    EXPECT_EQ(app->widgets().counter_label->text(), "Images captured: 3");
    EXPECT_EQ(prompts.last().text, QString::fromStdString("Image saved!\n\n" + expected[2]));
}

TEST_F(CaptureCommandTest, CalibrationCapturesAreRawListedAndReadyFromTheTenth) {
    start();
    app->calibration_mode = true;
    // Either setting would visibly change the pixels if it were applied, so the raw value read
    // back below proves that calibration images skip the adjustments.
    app->settings().brightness = 50;
    app->settings().contrast = 2.0;
    for (int i = 1; i <= 9; ++i) app->capture_image();
    EXPECT_EQ(prompts.shown().size(), 0u);
    EXPECT_EQ(app->widgets().counter_label->text(), "Calibration images: 9/10 minimum");

    // The box comes at the tenth image and again at the eleventh, not just once: count - 9 gives
    // one box, then two.
    for (int count : {10, 11}) {
        app->capture_image();
        EXPECT_EQ(app->widgets().counter_label->text(),
                  QString("Calibration images: %1/10 minimum").arg(count));
        ASSERT_EQ(prompts.count(Kind::Info), count - 9);
        EXPECT_EQ(prompts.last().title, "Ready");
        EXPECT_EQ(prompts.last().text, QString("Captured %1 images!\n\nRun calibration from menu:\n"
                                               "Calibration > Run Camera Calibration")
                                           .arg(count));
    }

    ASSERT_EQ(app->calibration_images.size(), 11u);
    EXPECT_EQ(app->calibration_images[0], (calibration_folder() / stamped("calib_")).string());
    EXPECT_EQ(app->calibration_images[1],
              (calibration_folder() / stamped("calib_", "_1")).string());
    EXPECT_EQ(names_in(calibration_folder()).size(), 11u);
    const cv::Mat first = cv::imread(app->calibration_images[0]);
    EXPECT_EQ(first.at<cv::Vec3b>(5, 5), cv::Vec3b(90, 120, 150));  // unadjusted

    // Calibration images never count as the picture to work on: none is made current, and the
    // captures folder stays empty.
    EXPECT_FALSE(app->workspace().picture.has_value());
    EXPECT_FALSE(app->widgets().process_btn->isEnabled());
    EXPECT_TRUE(names_in(captures()).empty());
}

TEST_F(CaptureCommandTest, APerspectiveWarpGivesExactlyItsOutputSize) {
    start();
    // Skipping the spatial step must not skip the warp.
    app->skip_spatial_correction = true;
    // Halving x and quartering y turns 640 x 480 into 320 x 120, a little more than the 300 x 100
    // output. The size must therefore come from perspective_size, and no empty border can show:
    // output pixel (299, 50) comes from source pixel (598, 200).
    app->settings().perspective_matrix = (cv::Mat_<double>(3, 3) << 0.5, 0, 0, 0, 0.25, 0, 0, 0, 1);
    app->settings().perspective_size = cv::Size(300, 100);
    app->capture_image();
    const cv::Mat saved = cv::imread((captures() / stamped("capture_")).string());
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(saved.size(), cv::Size(300, 100));
    EXPECT_EQ(saved.at<cv::Vec3b>(50, 150), cv::Vec3b(90, 120, 150));
    EXPECT_EQ(saved.at<cv::Vec3b>(50, 299), cv::Vec3b(90, 120, 150));
}

// An imported photo whose correction fails is named as a photo, with the
// way to use it without the corrections.
TEST_F(CaptureCommandTest, AFailedCorrectionOfAnImportedPhotoSaysWhatToDoWithIt) {
    start();
    app->settings().perspective_matrix = cv::Mat::eye(2, 2, CV_64F);  // not a perspective transform
    app->settings().perspective_size = cv::Size(100, 100);
    const fs::path photo = home.path() / "parts.png";
    ASSERT_TRUE(cv::imwrite(photo.string(), cv::Mat(120, 160, CV_8UC3, cv::Scalar::all(200))));
    EXPECT_FALSE(app->import_photo_file(QString::fromStdString(photo.string())));

    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.last().kind, Kind::Error);
    EXPECT_EQ(prompts.last().title, "Import Error");
    const QString text = prompts.last().text;
    EXPECT_TRUE(text.startsWith("The photo could not be corrected, so it was not imported:\n\n"))
        << text.toStdString();
    // OpenCV rejects a matrix that is not 3 x 3, and its error text names the function. Finding
    // the name here shows that the cause reaches the user.
    EXPECT_TRUE(text.contains("warpPerspective")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("open it with File > Open Image...")) << text.toStdString();
    EXPECT_FALSE(text.contains("capture")) << text.toStdString();
    EXPECT_TRUE(names_in(captures()).empty());
    EXPECT_FALSE(app->workspace().picture.has_value());
}

TEST_F(CaptureCommandTest, AFailedCorrectionStepIsReportedAndWritesNothing) {
    start();
    app->settings().perspective_matrix = cv::Mat::eye(2, 2, CV_64F);  // not a perspective transform
    app->settings().perspective_size = cv::Size(100, 100);
    app->capture_image();

    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.last().kind, Kind::Error);
    EXPECT_EQ(prompts.last().title, "Capture Error");
    EXPECT_TRUE(prompts.last().text.startsWith("Error during capture:\n\n"))
        << prompts.last().text.toStdString();
    EXPECT_TRUE(prompts.last().text.contains("warpPerspective"))
        << prompts.last().text.toStdString();
    // OpenCV ends its exception text with a line break, which must be trimmed before the text is
    // shown.
    EXPECT_FALSE(prompts.last().text.endsWith("\n"));
    EXPECT_TRUE(names_in(captures()).empty());
    EXPECT_FALSE(app->workspace().picture.has_value());
    EXPECT_FALSE(app->widgets().process_btn->isEnabled());
    EXPECT_EQ(app->widgets().counter_label->text(), "Images captured: 0");
}

TEST_F(CaptureCommandTest, AnUnwritableFolderIsReportedWithTheFileNameAndChangesNothing) {
    struct Case {
        bool calibration_mode;
        const char* name;
    };
    for (const Case& c : {Case{false, "capture_"}, Case{true, "calib_"}}) {
        // The first case finds no app yet. The second needs a fresh one, so that the list, buttons
        // and counter checked below owe nothing to the first.
        if (app) {
            restart();
        } else {
            start();
        }
        app->calibration_mode = c.calibration_mode;
        // Only compared as text, so the file need not exist. It shows that a failed save keeps the
        // earlier picture.
        app->workspace().picture = "/somewhere/earlier.png";
        // With its target folder gone, the write fails in either mode.
        fs::remove_all(c.calibration_mode ? calibration_folder() : captures());
        // Drops anything shown while starting, so that the single prompt expected below is the
        // capture's own.
        prompts.clear();
        app->capture_image();

        ASSERT_EQ(prompts.shown().size(), 1u) << c.name;
        EXPECT_EQ(prompts.last().kind, Kind::Error);
        EXPECT_EQ(prompts.last().title, "Save Error");
        EXPECT_TRUE(prompts.last().text.contains(QString::fromStdString(stamped(c.name))))
            << prompts.last().text.toStdString();
        EXPECT_EQ(app->workspace().picture, "/somewhere/earlier.png");
        EXPECT_TRUE(app->calibration_images.empty());
        EXPECT_FALSE(app->widgets().process_btn->isEnabled());
        EXPECT_EQ(app->widgets().counter_label->text(), "Images captured: 0");
        // Both folders are put back so that the next case starts with only its own one missing.
        fs::create_directories(captures());
        fs::create_directories(calibration_folder());
    }
}

TEST_F(CaptureCommandTest, WithoutACameraOrAFrameNothingIsCaptured) {
    start(false);
    prompts.clear();
    app->capture_image();
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.last().kind, Kind::Warning);
    EXPECT_EQ(prompts.last().title, "No Camera");
    EXPECT_EQ(prompts.last().text, "Camera not active!");

    // Here the camera is active but has no frame left for the capture, which must give a different
    // message from having no camera.
    cameras.devices[0].frames = {cv::Mat(480, 640, CV_8UC3, kFrameColour)};  // start-up tick only
    restart();
    prompts.clear();
    app->capture_image();
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.last().kind, Kind::Error);
    EXPECT_EQ(prompts.last().title, "Error");
    EXPECT_EQ(prompts.last().text, "Could not capture frame!");
    EXPECT_TRUE(names_in(captures()).empty());
}

TEST_F(CaptureCommandTest, TheCounterCountsLowerCasePngNamesOnly) {
    start();
    // Of these only copied.png counts, and the new capture makes 2. The files hold just "x", so
    // the count has to go by name and not by readable content.
    for (const char* name :
         {"copied.png", "shouting.PNG", "mixed.Png", "notes.png.txt", "a.png.tmp1"}) {
        std::ofstream(captures() / name) << "x";
    }
    app->capture_image();
    EXPECT_EQ(app->widgets().counter_label->text(), "Images captured: 2");
}

}  // namespace
}  // namespace orvelle::testing
