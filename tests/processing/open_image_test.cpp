/*
 * Drives the app's open-image command from end to end, with scripted answers standing in for the
 * file chooser and real files on disk. Each test queues its answer before calling open_image, then
 * reads the outcome from the workspace, the widgets and the list of prompts shown. That list
 * counts the chooser itself, so one entry means no message box followed and two mean that one did.
 * A cancelled or failed open must leave the current picture as it was.
 */
#include <QAction>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <utility>

#include "app/camera_view.h"
#include "processing/command_fixture.h"
#include "processing/drawn_parts.h"
#include "processing/png_fixtures.h"

namespace orvelle::testing {
namespace {

namespace fs = std::filesystem;
using Kind = ScriptedPrompts::Kind;

class OpenImageTest : public CommandFixture {
  protected:
    // The extension in the name picks the format imwrite encodes, so it must be one OpenCV knows.
    // A second call with the same name overwrites the first file.
    fs::path write_photo(const char* name) {
        const fs::path path = home.path() / name;
        cv::imwrite(path.string(), board_with_washer({400, 300}, {200, 150}, 100, 40));
        return path;
    }
};

TEST_F(OpenImageTest, TheChooserStartsInTheCapturesWithItsFourFilters) {
    start();
    prompts.answer_cancel();
    app->open_image();
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.last().kind, Kind::OpenFile);
    EXPECT_EQ(prompts.last().title, "Open Image");
    EXPECT_EQ(prompts.last_start_folder.toStdString(), captures().string());
    EXPECT_EQ(prompts.last_filters,
              (QStringList{"Image files (*.png *.jpg *.jpeg *.bmp *.tiff)", "PNG files (*.png)",
                           "JPEG files (*.jpg *.jpeg)", "All files (*.*)"}));
    EXPECT_FALSE(app->workspace().picture.has_value());
    EXPECT_FALSE(app->widgets().process_btn->isEnabled());
}

TEST_F(OpenImageTest, AnOpenedFileBecomesCurrentUnchangedAndIsShown) {
    for (bool lens_ticked : {true, false}) {
        // The first pass has no app yet; the second replaces the running one, so no state from the
        // ticked case reaches the unticked one.
        if (app) {
            restart();
        } else {
            start();
        }
        const fs::path photo = write_photo("part photo.png");
        const auto before = fs::last_write_time(photo);
        app->apply_lens_correction_to_loaded.set(lens_ticked);
        // Switched on by hand so that finding them off afterwards proves that opening a picture
        // disables export.
        app->widgets().export_btn->setEnabled(true);
        app->widgets().export_action->setEnabled(true);
        prompts.clear();
        prompts.answer_file(QString::fromStdString(photo.string()));
        StdoutCapture out;
        app->open_image();

        EXPECT_EQ(app->workspace().picture, photo.string());
        // The flag is the inverse of the tick: ticked leaves it false, unticked sets it true.
        EXPECT_EQ(app->image_lens_corrected, !lens_ticked);
        EXPECT_EQ(app->view_mode.get(), kLoadedImage);
        EXPECT_EQ(app->widgets().canvas->picture().size(), QSize(800, 600));
        EXPECT_TRUE(app->widgets().process_btn->isEnabled());
        EXPECT_TRUE(app->widgets().view_btn->isEnabled());
        EXPECT_FALSE(app->widgets().export_btn->isEnabled());
        EXPECT_FALSE(app->widgets().export_action->isEnabled());
        // Nothing to decide: the status line says it, no box.
        EXPECT_EQ(prompts.shown().size(), 1u);
        EXPECT_EQ(status_line(*app),
                  "Image loaded: part photo.png; you can now process it, or use it for scale or "
                  "perspective calibration");
        EXPECT_EQ(out.take(), "Loaded image: " + photo.string() + "\n");
        // An unchanged write time and an empty captures folder show that the picture is used where
        // it lies, neither rewritten nor copied.
        EXPECT_EQ(fs::last_write_time(photo), before);
        EXPECT_TRUE(names_in(captures()).empty());

        app->view_last_capture();
        ASSERT_FALSE(desktop.opened.empty());
        EXPECT_EQ(desktop.opened.back().toStdString(), photo.string());
    }
}

TEST_F(OpenImageTest, AFileThatIsNoImageKeepsThePreviousCurrentImage) {
    start();
    const fs::path good = write_photo("good.png");
    const fs::path text = home.path() / "notes.png";
    std::ofstream(text) << "this is not a picture\n";
    const fs::path truncated = home.path() / "cut.png";
    write_truncated_copy(good, truncated, 200);
    const fs::path empty = home.path() / "empty.png";
    // Creates a file of zero bytes. The braces matter: with parentheses this would declare a
    // second variable called empty.
    std::ofstream{empty};

    const QString unreadable =
        "Could not read the selected image file.\n\nPlease select a valid image file.";
    const std::pair<fs::path, QString> cases[] = {
        {text, unreadable},
        {truncated,
         "cut.png ends early: the file is cut short or damaged, so the picture in it is not "
         "whole.\n\nPlease select a whole image file."},
        {empty, unreadable},
    };
    for (const auto& [bad, message] : cases) {
        // Set again for each bad file. With the box ticked, a successful open would turn the flag
        // false, so finding it still true shows that the failure left it alone.
        app->workspace().picture = good.string();
        app->image_lens_corrected = true;
        app->apply_lens_correction_to_loaded.set(true);
        prompts.clear();
        prompts.answer_file(QString::fromStdString(bad.string()));
        app->open_image();

        ASSERT_EQ(prompts.shown().size(), 2u) << bad;
        EXPECT_EQ(prompts.last().kind, Kind::Error);
        EXPECT_EQ(prompts.last().title, "Invalid Image");
        EXPECT_EQ(prompts.last().text, message);
        EXPECT_EQ(app->workspace().picture, good.string());
        EXPECT_TRUE(app->image_lens_corrected);
        // The good path was put straight into the workspace, not opened, so the view and the
        // button still stand as they did at the start.
        EXPECT_EQ(app->view_mode.get(), kLiveCamera);
        EXPECT_FALSE(app->widgets().process_btn->isEnabled());
    }
}

TEST_F(OpenImageTest, AnImageOpenCvRefusesGivesTheErrorBox) {
    start();
    const fs::path huge = home.path() / "huge.png";
    write_oversized_png_header(huge);
    prompts.answer_file(QString::fromStdString(huge.string()));
    app->open_image();
    ASSERT_EQ(prompts.shown().size(), 2u);
    EXPECT_EQ(prompts.last().kind, Kind::Error);
    EXPECT_EQ(prompts.last().title, "Error");
    // Only the opening words are fixed; the size check below requires some detail after them.
    EXPECT_TRUE(prompts.last().text.startsWith("Error reading image:\n"))
        << prompts.last().text.toStdString();
    EXPECT_GT(prompts.last().text.size(), QString("Error reading image:\n").size());
    EXPECT_FALSE(app->workspace().picture.has_value());
}

}  // namespace
}  // namespace orvelle::testing
