// File > Import Photo, dropped and launched files, and a scale that does not
// hold for the current picture: on a rendered photo of a plate seen by a
// tilted camera, corrected by a perspective set on its reference rectangle.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cstdlib>
#include <opencv2/imgcodecs.hpp>

#include "app/camera_view.h"
#include "app/launch_files.h"
#include "corrections/correction_chain.h"
#include "export/dxf_readers.h"
#include "gui/corner_picker.h"
#include "gui/picker_fixtures.h"
#include "gui/scale_multiplier_window.h"
#include "processing/command_fixture.h"
#include "processing/tilted_plate.h"
#include "settings/settings_test_support.h"
#include "support/json_store.h"

namespace orvelle::testing {
namespace {

namespace fs = std::filesystem;
using Kind = ScriptedPrompts::Kind;

class ImportPhotoTest : public CommandFixture {
  protected:
    TiltedPlateScene scene;
    fs::path photo;

    // The window with the perspective set on the photo's rectangle (its
    // scale is 100 px/inch on warped pictures) and the photo in a folder of
    // its own.
    void start_with_perspective() {
        start(false);
        app->workspace().processor->threshold_method = "otsu";
        app->apply_perspective(TiltedPlateScene::photo_rectangle(), TiltedPlateScene::kRectWidth,
                               TiltedPlateScene::kRectHeight);
        ASSERT_TRUE(app->settings().perspective_matrix.has_value());
        fs::create_directories(home.path() / "photos");
        photo = home.path() / "photos" / "parts.png";
        ASSERT_TRUE(cv::imwrite(photo.string(), scene.photo()));
    }
    QString photo_text() const { return QString::fromStdString(photo.string()); }

    // Saves the perspective and its scale as a preset, clears the
    // perspective, and loads the preset again. `as_older` takes from the
    // stored preset what the scale assumes, as presets saved before kept it.
    void preset_round_trip(bool as_older) {
        prompts.answer_text("tilted");
        app->save_current_as_preset();
        const fs::path presets = home.path() / "Documents" / "Orvelle" / "config" / "presets.json";
        nlohmann::ordered_json stored = read_json_store(presets);
        ASSERT_TRUE(stored["tilted"].contains("scale_assumes"));
        if (as_older) {
            stored["tilted"].erase("scale_source");
            stored["tilted"].erase("scale_assumes");
            write_json_store(presets, stored);
        }
        app->clear_perspective_correction();
        ASSERT_FALSE(app->settings().perspective_matrix.has_value());
        when_modal([](QWidget* window) {
            for (auto* button : window->findChildren<QPushButton*>())
                if (button->text() == "Load Selected") button->click();
        });
        app->manage_presets();
        ASSERT_TRUE(app->settings().perspective_matrix.has_value());
    }

    // Counts over all boxes recorded so far, so tests can prove that a box did not appear or came
    // once more, even when another box followed it.
    std::size_t boxes_titled(const QString& title) const {
        return static_cast<std::size_t>(
            std::count_if(prompts.shown().begin(), prompts.shown().end(),
                          [&](const auto& shown) { return shown.title == title; }));
    }

    // The plate's true sizes, within what the users need.
    void expect_true_sizes() {
        ASSERT_TRUE(app->workspace().figures.has_value());
        EXPECT_TRUE(app->workspace().figures->calibrated);
        const auto& parts = app->workspace().figures->dimensions.parts;
        ASSERT_EQ(parts.size(), 1u);
        EXPECT_NEAR(parts[0].outline.width, DrawnPlate::kWidth, 0.005);
        EXPECT_NEAR(parts[0].outline.height, DrawnPlate::kHeight, 0.005);
        ASSERT_EQ(parts[0].holes.size(), 2u);
        ASSERT_TRUE(parts[0].holes[0].figures.circle.has_value());
        EXPECT_NEAR(parts[0].holes[0].figures.circle->diameter, DrawnPlate::kHoleDiameter, 0.005);
        EXPECT_NEAR(parts[0].holes[1].figures.width, DrawnPlate::kSlotLength, 0.005);
        EXPECT_FALSE(app->widgets().dimensions_text->toPlainText().startsWith("("));
    }
};

TEST_F(ImportPhotoTest, ImportedPhotoIsCorrectedAsACaptureAndMeasuresTrue) {
    ASSERT_NO_FATAL_FAILURE(start_with_perspective());
    prompts.clear();
    prompts.answer_file(photo_text());
    app->import_photo();

    const fs::path capture = captures() / (std::string("capture_") + kPinnedStamp + ".png");
    ASSERT_TRUE(fs::exists(capture));
    EXPECT_EQ(app->workspace().picture, capture.string());
    // Exactly what a scan capture of this frame holds.
    const cv::Mat saved = cv::imread(capture.string(), cv::IMREAD_COLOR);
    const cv::Mat expected =
        correct_capture(cv::imread(photo.string()), app->capture_corrections());
    ASSERT_EQ(saved.size(), *app->settings().perspective_size);
    EXPECT_EQ(cv::norm(saved, expected, cv::NORM_INF), 0.0);
    // Nothing to decide: no box after the chooser, the status line says it.
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.last().kind, Kind::OpenFile);
    EXPECT_EQ(status_line(*app), "Imported parts.png (corrected for: perspective) as capture_" +
                                     QString(kPinnedStamp) + ".png; you can now process it");
    EXPECT_EQ(app->widgets().picture_status->text(), "Picture: perspective");
    EXPECT_EQ(app->widgets().canvas->caption(), "Picture: perspective");

    app->skip_dialogs.set(true);
    app->process_image();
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
    app->workspace().processor->threshold_method = "otsu";
    app->skip_dialogs.set(true);
    app->open_image_file(photo_text());
    EXPECT_EQ(app->widgets().picture_status->text(), "Picture: opened as it is");

    prompts.answer_yes_no(false);
    app->process_image();
    ASSERT_EQ(boxes_titled("Scale Does Not Fit"), 1u);
    EXPECT_EQ(last_box()->kind, Kind::YesNo);
    EXPECT_TRUE(last_box()->text.startsWith(
        "The scale of 100.00 px/inch came with the perspective correction and holds only for "
        "pictures warped by it; this picture has not been through that warp."));
    EXPECT_FALSE(app->workspace().contours.has_value());
    EXPECT_FALSE(app->workspace().figures.has_value());
    EXPECT_TRUE(app->widgets().dimensions_text->toPlainText().isEmpty());
    EXPECT_TRUE(names_in(processed()).empty());

    prompts.answer_yes_no(true);
    app->process_image();
    EXPECT_EQ(boxes_titled("Scale Does Not Fit"), 2u);
    ASSERT_EQ(names_in(captures()).size(), 1u);
    EXPECT_EQ(app->workspace().picture, (captures() / names_in(captures())[0]).string());
    expect_true_sizes();

    // The capture itself, opened again, is the warp's output.
    const std::string capture = *app->workspace().picture;
    app->open_image_file(QString::fromStdString(capture));
    app->process_image();
    EXPECT_EQ(boxes_titled("Scale Does Not Fit"), 2u);
    expect_true_sizes();
}

TEST_F(ImportPhotoTest, ClearingThePerspectiveSaysItsScaleNoLongerCounts) {
    ASSERT_NO_FATAL_FAILURE(start_with_perspective());
    EXPECT_EQ(app->widgets().scale_status_label->text(), "Scale: ✓ Set (Perspective)");
    EXPECT_EQ(app->widgets().scale_status->text(), "Scale: 100.00 px/inch (perspective)");
    app->clear_perspective_correction();
    ASSERT_NE(last_box(), nullptr);
    EXPECT_EQ(last_box()->title, "Perspective Cleared");
    EXPECT_TRUE(last_box()->text.contains(
        "The scale of 100.00 px/inch came with the perspective correction and holds only for "
        "pictures warped by it, so it no longer counts as calibrated."));
    EXPECT_EQ(app->widgets().scale_status_label->text(), "Scale: ✗ Not Calibrated");
    EXPECT_EQ(app->widgets().scale_status->text(),
              "Scale: 100.00 px/inch (default, not calibrated)");
    restart();
    EXPECT_EQ(app->widgets().scale_status_label->text(), "Scale: ✗ Not Calibrated");

    // Figures at that scale come marked as not calibrated.
    app->workspace().processor->threshold_method = "otsu";
    app->skip_dialogs.set(true);
    app->open_image_file(photo_text());
    app->process_image();
    EXPECT_EQ(boxes_titled("Scale Does Not Fit"), 0u);
    ASSERT_TRUE(app->workspace().figures.has_value());
    EXPECT_FALSE(app->workspace().figures->calibrated);
    EXPECT_TRUE(app->widgets().dimensions_text->toPlainText().startsWith("(scale not calibrated)"));
}

// A preset brings back the perspective with the scale that belongs to its
// warp: the raw photo is refused, and clearing the perspective takes the
// scale's calibration with it, for presets saved now and before.
TEST_F(ImportPhotoTest, APresetsWarpScaleHoldsOnlyForWarpedPictures) {
    for (const bool as_older : {false, true}) {
        SCOPED_TRACE(as_older ? "preset saved before presets kept the scale's origin"
                              : "preset as saved now");
        // A new window on the same home, the old one gone first.
        app.reset();
        window.reset();
        ASSERT_NO_FATAL_FAILURE(start_with_perspective());
        fs::remove(home.path() / "Documents" / "Orvelle" / "config" / "presets.json");
        ASSERT_NO_FATAL_FAILURE(preset_round_trip(as_older));
        EXPECT_EQ(app->widgets().scale_status->text(), "Scale: 100.00 px/inch (preset)");

        app->skip_dialogs.set(true);
        app->open_image_file(photo_text());
        prompts.clear();
        prompts.answer_yes_no(false);
        app->process_image();
        EXPECT_EQ(boxes_titled("Scale Does Not Fit"), 1u);
        EXPECT_FALSE(app->workspace().figures.has_value());

        app->clear_perspective_correction();
        ASSERT_NE(last_box(), nullptr);
        EXPECT_TRUE(last_box()->text.contains("so it no longer counts as calibrated"));
        EXPECT_EQ(app->widgets().scale_status_label->text(), "Scale: ✗ Not Calibrated");
    }
}

// A new target photo imported under the old warp: the window offers it again
// without that warp, the corners go where the camera saw them, and after
// Apply the view shows the target as captures will now be corrected, which
// measures the plate true.
TEST_F(ImportPhotoTest, ANewPerspectiveIsPlacedOnTheTargetWithoutTheOldWarpAndShownCorrected) {
    ASSERT_NO_FATAL_FAILURE(start_with_perspective());
    // An old warp of another set-up: the photo through it is not the board.
    app->settings().perspective_matrix =
        cv::Mat(cv::Matx33d(1.3, 0.2, -120, 0.05, 1.25, -90, 0, 0.0004, 1));
    prompts.answer_file(photo_text());
    app->import_photo();
    ASSERT_TRUE(app->workspace().picture_history.perspective);

    prompts.clear();
    prompts.answer_yes_no(true);
    answer_dimensions({{"7", "5"}});
    app->setup_perspective_correction();
    ASSERT_GE(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].title, "Picture Warped Already");
    EXPECT_EQ(prompts.shown()[0].kind, Kind::YesNo);
    EXPECT_FALSE(app->workspace().picture_history.perspective);
    CornerPicker* picker = app->persp_window.get();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->original_img().size(), scene.photo_size);

    picker->reset_points();
    picker->update_display();
    for (const cv::Point2d& corner : TiltedPlateScene::photo_rectangle()) {
        const auto at = picker->original_to_display(corner);
        ASSERT_TRUE(at.has_value());
        picker->on_right_click(cvRound(at->x), cvRound(at->y));
    }
    // Where the clicks meant them: a click lands on a whole view pixel.
    ASSERT_EQ(app->persp_points.size(), 4u);
    app->persp_points = TiltedPlateScene::photo_rectangle();
    picker->apply_button()->click();
    ASSERT_EQ(app->settings().perspective_size, cv::Size(700, 500));
    EXPECT_EQ(app->view_mode.get(), kLoadedImage);
    EXPECT_TRUE(app->workspace().picture_history.perspective);
    const cv::Mat shown = cv::imread(*app->workspace().picture);
    EXPECT_EQ(shown.size(), cv::Size(700, 500));
    EXPECT_TRUE(
        app->widgets().action_status->text().startsWith("The view shows the target corrected"));
    if (const char* folder = std::getenv("ORVELLE_SHOT_DIR")) {
        window->resize(1280, 800);
        window->show();
        QApplication::processEvents();
        app->_refresh_static_view();
        EXPECT_TRUE(window->grab().save(QString(folder) + "/corrected_target_1280x800.png"));
    }

    app->skip_dialogs.set(true);
    app->process_image();
    expect_true_sizes();
}

// After a run, a changed scale or multiplier measures the run again: the
// panel's figures are those the export writes. A scale that does not hold
// for the run's picture clears the figures and the export instead.
TEST_F(ImportPhotoTest, FiguresFollowTheScaleAndMultipliersOrGo) {
    ASSERT_NO_FATAL_FAILURE(start_with_perspective());
    app->skip_dialogs.set(true);
    prompts.answer_file(photo_text());
    app->import_photo();
    app->process_image();
    ASSERT_NO_FATAL_FAILURE(expect_true_sizes());

    app->set_scale_multiplier();
    ASSERT_NE(app->multiplier_window.get(), nullptr);
    app->multiplier_window->direct_entry->setText("0.5");
    app->multiplier_window->apply_button->click();
    ASSERT_TRUE(app->workspace().figures.has_value());
    const auto& part = app->workspace().figures->dimensions.parts.at(0);
    EXPECT_NEAR(part.outline.width, 0.5 * DrawnPlate::kWidth, 0.01);
    EXPECT_NEAR(part.outline.height, 0.5 * DrawnPlate::kHeight, 0.01);

    const fs::path drawing = home.path() / "plate.dxf";
    prompts.answer_real(0.0);
    prompts.answer_file(QString::fromStdString(drawing.string()));
    app->export_dxf();
    const nlohmann::json d = read_with_ezdxf(drawing);
    double low = 1e9, high = -1e9;
    for (const auto& s : lines_on(d, "PART_1")) {
        low = std::min({low, s[0], s[2]});
        high = std::max({high, s[0], s[2]});
    }
    EXPECT_NEAR(high - low, part.outline.width, 0.01);

    // The warp's scale held only for this warped picture's kind; a scale
    // from another basis measures it no more.
    app->scale_basis = ScaleBasis{};
    app->scale_basis.lens = true;
    app->workspace().picture_history.lens = false;
    app->refigure_result();
    EXPECT_FALSE(app->workspace().figures.has_value());
    EXPECT_FALSE(app->workspace().contours.has_value());
    EXPECT_FALSE(app->widgets().export_btn->isEnabled());
    EXPECT_TRUE(app->widgets().dimensions_text->toPlainText().startsWith(
        "(The scale changed since this picture was processed.)"));
}

// An import is remembered: Open Recent lists its capture, and the next
// import's chooser opens in the photo's folder, after a restart too.
TEST_F(ImportPhotoTest, ImportsAreRecentAndTheChooserReturnsToTheirFolder) {
    ASSERT_NO_FATAL_FAILURE(start_with_perspective());
    prompts.answer_file(photo_text());
    app->import_photo();
    EXPECT_EQ(prompts.last_start_folder, QString::fromStdString(app->base_dir));
    ASSERT_FALSE(app->recent_images.paths().empty());
    EXPECT_EQ(app->recent_images.paths().front(), *app->workspace().picture);

    const std::string capture = *app->workspace().picture;

    restart();
    ASSERT_FALSE(app->recent_images.paths().empty());
    prompts.answer_cancel();
    app->import_photo();
    EXPECT_EQ(fs::path(prompts.last_start_folder.toStdString()), photo.parent_path());

    // File > Open Recent lists the import and opens it again, corrected as
    // it was imported.
    app->fill_recent_menu();
    const QList<QAction*> entries = app->widgets().recent_menu->actions();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_TRUE(menu_text(entries[0]).endsWith(QString::fromStdString(capture)))
        << menu_text(entries[0]).toStdString();
    ASSERT_TRUE(entries[0]->isEnabled());
    entries[0]->trigger();
    EXPECT_EQ(app->workspace().picture, capture);
    EXPECT_EQ(app->widgets().canvas->picture().size(), QSize(800, 600));
    prompts.clear();
    app->process_image();
    EXPECT_EQ(boxes_titled("Scale Does Not Fit"), 0u);
    expect_true_sizes();
}

// The drawing is offered under the photo's own name: imported or opened as
// it is; the program's own captures keep their time-stamped name.
TEST_F(ImportPhotoTest, TheDrawingIsNamedAfterThePhoto) {
    ASSERT_NO_FATAL_FAILURE(start_with_perspective());
    const fs::path bracket = home.path() / "photos" / "bracket 2.jpg";
    ASSERT_TRUE(cv::imwrite(bracket.string(), scene.photo()));
    const auto proposed = [this] {
        app->process_image();
        prompts.clear();
        prompts.answer_real(0.0);
        prompts.answer_cancel();
        app->export_dxf();
        return prompts.last_proposed_name;
    };
    prompts.answer_file(QString::fromStdString(bracket.string()));
    app->import_photo();
    EXPECT_EQ(proposed(), "bracket 2.dxf");

    // Opened as it is: a picture the warp made, the capture just imported.
    const std::string capture = *app->workspace().picture;
    app->open_image_file(QString::fromStdString(capture));
    EXPECT_EQ(proposed(), QString("part_") + kPinnedStamp + ".dxf");
    // Any other picture gives its name, with the type the chooser offers.
    const fs::path copy = home.path() / "photos" / "plate.v2.png";
    ASSERT_TRUE(fs::copy_file(capture, copy));
    app->drawing_type = 2;
    app->open_image_file(QString::fromStdString(copy.string()));
    EXPECT_EQ(proposed(), "plate.v2.svg");
}

// Millimetre drawings ask the part thickness in millimetres, within the
// same 2-inch limit.
TEST_F(ImportPhotoTest, TheThicknessIsAskedInTheDrawingsUnit) {
    ASSERT_NO_FATAL_FAILURE(start_with_perspective());
    app->skip_dialogs.set(true);
    prompts.answer_file(photo_text());
    app->import_photo();
    app->process_image();
    app->units = LengthUnit::millimetres;
    prompts.clear();
    prompts.answer_real(0.0);
    const fs::path drawing = home.path() / "plate.dxf";
    prompts.answer_file(QString::fromStdString(drawing.string()));
    app->export_dxf();
    ASSERT_GE(prompts.shown().size(), 1u);
    EXPECT_TRUE(prompts.shown()[0].text.startsWith("Enter part thickness in millimetres:"));
    EXPECT_NEAR(prompts.last_maximum, 50.8, 1e-9);
    EXPECT_TRUE(fs::exists(drawing));
}

TEST_F(ImportPhotoTest, DroppedPhotoIsImportedOrOpenedAsTheUserChooses) {
    ASSERT_NO_FATAL_FAILURE(start_with_perspective());
    prompts.answer_yes_no(true);
    app->open_dropped_file(photo_text());
    EXPECT_EQ(prompts.last().title, "Import Photo?");
    EXPECT_TRUE(status_line(*app).startsWith("Imported parts.png (corrected for: perspective)"));
    ASSERT_EQ(names_in(captures()).size(), 1u);
    EXPECT_TRUE(app->workspace().picture_history.known &&
                app->workspace().picture_history.perspective);

    prompts.answer_yes_no(false);
    app->open_dropped_file(photo_text());
    EXPECT_EQ(app->workspace().picture, photo.string());
    EXPECT_FALSE(app->workspace().picture_history.known);
    EXPECT_EQ(names_in(captures()).size(), 1u);

    // The program's own capture is corrected already: opened, no question.
    const std::size_t asked = boxes_titled("Import Photo?");
    const fs::path capture = captures() / names_in(captures())[0];
    app->open_dropped_file(QString::fromStdString(capture.string()));
    EXPECT_EQ(boxes_titled("Import Photo?"), asked);
    EXPECT_EQ(app->workspace().picture, capture.string());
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
    files.imports = {photo_text()};
    open_launch_files(*app, files);
    ASSERT_EQ(names_in(captures()).size(), 1u);
    EXPECT_TRUE(app->workspace().picture_history.perspective);

    files.imports.clear();
    files.opens = {QString::fromStdString(other.string())};
    open_launch_files(*app, files);
    EXPECT_EQ(app->workspace().picture, other.string());
    EXPECT_EQ(names_in(captures()).size(), 1u);
    EXPECT_TRUE(status_line(*app).startsWith("Image loaded: other.png"));
}

}  // namespace
}  // namespace orvelle::testing
