// File > Import Photo, dropped and launched files, and a scale that does not
// hold for the current picture: on a rendered photo of a plate seen by a
// tilted camera, corrected by a perspective set on its reference rectangle.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <opencv2/imgcodecs.hpp>

#include "app/camera_view.h"
#include "app/launch_files.h"
#include "processing/command_fixture.h"
#include "processing/correction_chain.h"
#include "processing/tilted_plate.h"

namespace orvelle::testing {
namespace {

namespace fs = std::filesystem;
using Kind = ScriptedPrompts::Kind;

// Every test here calls start_with_perspective() first; until then photo is empty and photo_text()
// names nothing. The tests then bring the same raw photo in by different routes and check whether
// it was warped, and so whether the perspective's scale may be used on it.
class ImportPhotoTest : public CommandFixture {
  protected:
    TiltedPlateScene scene;
    fs::path photo;

    // The window with the perspective set on the photo's rectangle (its
    // scale is 100 px/inch on warped pictures) and the photo in a folder of
    // its own.
    void start_with_perspective() {
        start(false);
        app->processor->threshold_method = "otsu";
        // Also sets the scale, so no test has to calibrate separately.
        app->apply_perspective(TiltedPlateScene::photo_rectangle(), TiltedPlateScene::kRectWidth,
                               TiltedPlateScene::kRectHeight);
        // A failed ASSERT leaves only this helper, not the test that called it. That is why the
        // callers wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(app->perspective_matrix.has_value());
        fs::create_directories(home.path() / "photos");
        photo = home.path() / "photos" / "parts.png";
        ASSERT_TRUE(cv::imwrite(photo.string(), scene.photo()));
    }
    QString photo_text() const { return QString::fromStdString(photo.string()); }

    // Counts over all boxes recorded so far, so tests can prove that a box did not appear or came
    // once more, even when another box followed it.
    std::size_t boxes_titled(const QString& title) const {
        return static_cast<std::size_t>(
            std::count_if(prompts.shown().begin(), prompts.shown().end(),
                          [&](const auto& shown) { return shown.title == title; }));
    }

    // The plate's true sizes, within what the users need.
    void expect_true_sizes() {
        // The ASSERTs guard the dereferences and indexing after them; a failure ends this helper
        // while the calling test goes on.
        ASSERT_TRUE(app->measured_run.has_value());
        EXPECT_TRUE(app->measured_run->calibrated);
        const auto& parts = app->measured_run->dimensions.parts;
        ASSERT_EQ(parts.size(), 1u);
        // At 100 px/inch a tolerance of 0.005 inch is half a pixel.
        EXPECT_NEAR(parts[0].outline.width, DrawnPlate::kWidth, 0.005);
        EXPECT_NEAR(parts[0].outline.height, DrawnPlate::kHeight, 0.005);
        ASSERT_EQ(parts[0].holes.size(), 2u);
        // The order of the holes matters: the round one is expected first and the slot second.
        ASSERT_TRUE(parts[0].holes[0].figures.circle.has_value());
        EXPECT_NEAR(parts[0].holes[0].figures.circle->diameter, DrawnPlate::kHoleDiameter, 0.005);
        EXPECT_NEAR(parts[0].holes[1].figures.width, DrawnPlate::kSlotLength, 0.005);
        // An opening bracket would be the start of the "(scale not calibrated)" note.
        EXPECT_FALSE(app->dimensions_text->toPlainText().startsWith("("));
    }
};

TEST_F(ImportPhotoTest, ImportedPhotoIsCorrectedAsACaptureAndMeasuresTrue) {
    ASSERT_NO_FATAL_FAILURE(start_with_perspective());
    // The answer is queued before the call, because import_photo() asks for the file while it
    // runs.
    prompts.answer_file(photo_text());
    app->import_photo();

    // The stamp is pinned by the fixture, so the capture's name can be predicted exactly.
    const fs::path capture = captures() / (std::string("capture_") + kPinnedStamp + ".png");
    ASSERT_TRUE(fs::exists(capture));
    EXPECT_EQ(app->captured_image, capture.string());
    // Exactly what a scan capture of this frame holds.
    const cv::Mat saved = cv::imread(capture.string(), cv::IMREAD_COLOR);
    // The expected picture is worked out apart from the import, from the raw photo and the
    // corrections a capture would get.
    const cv::Mat expected =
        correct_capture(cv::imread(photo.string()), app->capture_corrections());
    // Checked first because cv::norm throws on pictures of different sizes. The infinity norm is
    // the largest difference in any channel, so 0 means identical pixels, which the lossless PNG
    // format allows.
    ASSERT_EQ(saved.size(), *app->perspective_size);
    EXPECT_EQ(cv::norm(saved, expected, cv::NORM_INF), 0.0);
    ASSERT_NE(last_box(), nullptr);
    EXPECT_EQ(last_box()->title, "Photo Imported");
    EXPECT_EQ(last_box()->text,
              "Photo imported: parts.png\n\nCorrected for: perspective\nSaved as: capture_" +
                  QString(kPinnedStamp) + ".png\n\nYou can now process it.");
    EXPECT_EQ(app->picture_status->text(), "Picture: perspective");
    EXPECT_EQ(app->canvas->caption(), "Picture: perspective");

    app->skip_dialogs.set(true);
    app->process_image();
    // The import went through the warp, so the perspective's scale fits and no question is asked.
    EXPECT_EQ(boxes_titled("Scale Does Not Fit"), 0u);
    expect_true_sizes();
}

// The raw photo opened as it is has not been through the warp: Process
// Image measures nothing with the perspective's scale, and on request
// imports the photo instead. A picture the warp made opens and measures.
TEST_F(ImportPhotoTest, OpenedRawPhotoIsNeverMeasuredWithThePerspectivesScale) {
    ASSERT_NO_FATAL_FAILURE(start_with_perspective());
    // A restart must remember what the scale assumes.
    restart();
    // Chosen again, since the helper made this choice on the processor before the restart.
    app->processor->threshold_method = "otsu";
    app->skip_dialogs.set(true);
    app->open_image_file(photo_text());
    EXPECT_EQ(app->picture_status->text(), "Picture: opened as it is");

    // Declining must leave nothing behind: no contours, no measured run, no text in the panel and
    // no processed file.
    prompts.answer_yes_no(false);
    app->process_image();
    ASSERT_EQ(boxes_titled("Scale Does Not Fit"), 1u);
    EXPECT_EQ(last_box()->kind, Kind::YesNo);
    EXPECT_TRUE(last_box()->text.startsWith(
        "The scale of 100.00 px/inch came with the perspective correction and holds only for "
        "pictures warped by it; this picture has not been through that warp."));
    EXPECT_FALSE(app->detected_contours.has_value());
    EXPECT_FALSE(app->measured_run.has_value());
    EXPECT_TRUE(app->dimensions_text->toPlainText().isEmpty());
    EXPECT_TRUE(names_in(processed()).empty());

    // Accepting imports the photo and measures the new capture within the same call, so one click
    // leads to the true sizes.
    prompts.answer_yes_no(true);
    app->process_image();
    // The count includes the declined question, so 2 means exactly one more.
    EXPECT_EQ(boxes_titled("Scale Does Not Fit"), 2u);
    ASSERT_EQ(names_in(captures()).size(), 1u);
    EXPECT_EQ(app->captured_image, (captures() / names_in(captures())[0]).string());
    expect_true_sizes();

    // The capture itself, opened again, is the warp's output.
    const std::string capture = *app->captured_image;
    // The path was copied first, as opening a file sets captured_image anew.
    app->open_image_file(QString::fromStdString(capture));
    app->process_image();
    // Still 2: the reopened capture is recognised as warped and measured without a question.
    EXPECT_EQ(boxes_titled("Scale Does Not Fit"), 2u);
    expect_true_sizes();
}

TEST_F(ImportPhotoTest, ClearingThePerspectiveSaysItsScaleNoLongerCounts) {
    ASSERT_NO_FATAL_FAILURE(start_with_perspective());
    EXPECT_EQ(app->scale_status_label->text(), "Scale: ✓ Set (Perspective)");
    EXPECT_EQ(app->scale_status->text(), "Scale: 100.00 px/inch (perspective)");
    // The number 100 stays as the scale in use; what changes is its standing, from set by the
    // perspective to not calibrated. The restart below shows that this standing is stored too.
    app->clear_perspective_correction();
    ASSERT_NE(last_box(), nullptr);
    EXPECT_EQ(last_box()->title, "Perspective Cleared");
    EXPECT_TRUE(last_box()->text.contains(
        "The scale of 100.00 px/inch came with the perspective correction and holds only for "
        "pictures warped by it, so it no longer counts as calibrated."));
    EXPECT_EQ(app->scale_status_label->text(), "Scale: ✗ Not Calibrated");
    EXPECT_EQ(app->scale_status->text(), "Scale: 100.00 px/inch (default, not calibrated)");
    restart();
    EXPECT_EQ(app->scale_status_label->text(), "Scale: ✗ Not Calibrated");

    // Figures at that scale come marked as not calibrated.
    app->processor->threshold_method = "otsu";
    app->skip_dialogs.set(true);
    app->open_image_file(photo_text());
    app->process_image();
    // With the perspective gone there is no warp for the photo to have missed, so it is measured
    // without a question, but its figures carry the warning.
    EXPECT_EQ(boxes_titled("Scale Does Not Fit"), 0u);
    ASSERT_TRUE(app->measured_run.has_value());
    EXPECT_FALSE(app->measured_run->calibrated);
    EXPECT_TRUE(app->dimensions_text->toPlainText().startsWith("(scale not calibrated)"));
}

TEST_F(ImportPhotoTest, DroppedPhotoIsImportedOrOpenedAsTheUserChooses) {
    ASSERT_NO_FATAL_FAILURE(start_with_perspective());
    prompts.answer_yes_no(true);
    app->open_dropped_file(photo_text());
    // The question is the last box but one, because the import it leads to ends with a box of its
    // own.
    EXPECT_EQ(prompts.shown()[prompts.shown().size() - 2].title, "Import Photo?");
    ASSERT_EQ(names_in(captures()).size(), 1u);
    EXPECT_TRUE(app->picture_history.known && app->picture_history.perspective);

    // Answering no opens the photo where it lies: captured_image is the original path, nothing is
    // known of its corrections, and the captures folder still holds one file.
    prompts.answer_yes_no(false);
    app->open_dropped_file(photo_text());
    EXPECT_EQ(app->captured_image, photo.string());
    EXPECT_FALSE(app->picture_history.known);
    EXPECT_EQ(names_in(captures()).size(), 1u);

    // The program's own capture is corrected already: opened, no question.
    const std::size_t asked = boxes_titled("Import Photo?");
    const fs::path capture = captures() / names_in(captures())[0];
    app->open_dropped_file(QString::fromStdString(capture.string()));
    // Compared with the count taken before the drop, as the two earlier drops did ask.
    EXPECT_EQ(boxes_titled("Import Photo?"), asked);
    EXPECT_EQ(app->captured_image, capture.string());
}

TEST(LaunchFilesTest, ArgumentsNamePhotosToImportAndPicturesToOpen) {
    // The first argument is the program's name and is skipped. Each --import takes one file, after
    // a space or an equals sign, so in the fourth case c.png and d.png are pictures to open. An
    // --import without a file and an unknown option are refused.
    const struct {
        QStringList arguments;
        bool understood;
        QStringList imports;
        QStringList opens;
    } cases[] = {
        {{"orvelle"}, true, {}, {}},
        {{"orvelle", "a.png"}, true, {}, {"a.png"}},
        {{"orvelle", "--import", "raw.jpg"}, true, {"raw.jpg"}, {}},
        {{"orvelle", "--import", "1.png", "--import=2.png", "c.png", "d.png"},
         true,
         {"1.png", "2.png"},
         {"c.png", "d.png"}},
        {{"orvelle", "--import"}, false, {}, {}},
        {{"orvelle", "--frobnicate"}, false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QString error;
        const std::optional<LaunchFiles> files = parse_launch_files(c.arguments, &error);
        ASSERT_EQ(files.has_value(), c.understood);
        if (!files) {
            // A refusal must come with a message, and there are no lists to compare, so the loop
            // moves on.
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        EXPECT_EQ(files->imports, c.imports);
        EXPECT_EQ(files->opens, c.opens);
    }
}

TEST_F(ImportPhotoTest, LaunchedPhotoIsImportedAndPictureOpened) {
    ASSERT_NO_FATAL_FAILURE(start_with_perspective());
    const fs::path other = home.path() / "photos" / "other.png";
    ASSERT_TRUE(cv::imwrite(other.string(), cv::Mat(50, 60, CV_8UC3, cv::Scalar::all(200))));
    LaunchFiles files;
    // No file answer is queued: the path comes from the launch list, so the import needs no
    // dialog.
    files.imports = {photo_text()};
    open_launch_files(*app, files);
    ASSERT_EQ(names_in(captures()).size(), 1u);
    EXPECT_TRUE(app->picture_history.perspective);

    // Emptied so that the second call does not import the photo again; the capture count below
    // stays at 1.
    files.imports.clear();
    files.opens = {QString::fromStdString(other.string())};
    open_launch_files(*app, files);
    EXPECT_EQ(app->captured_image, other.string());
    EXPECT_EQ(names_in(captures()).size(), 1u);
    EXPECT_EQ(last_box()->title, "Image Loaded");
}

}  // namespace
}  // namespace orvelle::testing
