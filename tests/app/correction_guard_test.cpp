// The window and stored corrections it cannot use, and settings another
// program saved while the window was open.
#include <QLabel>
#include <QPlainTextEdit>
#include <QSlider>
#include <fstream>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <optional>

#include "../processing/board_photo.h"
#include "calibration/calibration.h"
#include "calibration/spatial_calibration.h"
#include "fakes/app_fixture.h"
#include "settings/settings_record.h"
#include "support/json_store.h"

namespace orvelle::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Saves a picture of the widget only when ORVELLE_SCREENSHOT_DIR is set; otherwise, and when the
// save fails, the test goes on unaffected.
void keep(QWidget* widget, const char* name) {
    if (const char* dir = std::getenv("ORVELLE_SCREENSHOT_DIR"))
        widget->grab().save(QString("%1/%2").arg(dir, name));
}

// Shared by the tests below: paths into the config folder under the fixture's home, and raw file
// access that bypasses the stores, so a test can put broken content there.
class CorrectionGuardTest : public AppFixture {
  protected:
    fs::path config() const { return home.path() / "Documents" / "Orvelle" / "config"; }
    fs::path settings() const { return config() / "user_settings.json"; }
    // Replaces the whole file with these exact bytes. The temporary stream is destroyed at the end
    // of the statement, which flushes and closes it, so the window can read the file as soon as
    // this returns.
    void write_bytes(const fs::path& file, const std::string& bytes) const {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }
    // Counts direct entries, folders included. A folder that does not exist counts as 0, since
    // iterating it would throw.
    std::size_t files_in(const std::string& folder) const {
        std::error_code ignored;
        if (!fs::is_directory(folder, ignored)) return 0;
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }
};

TEST_F(CorrectionGuardTest, AnUnusableLensRecordIsNamedAtStartAndStopsCaptureAndProcessing) {
    const fs::path lens = config() / "camera_calibration.json";
    // A lone brace is unfinished JSON, so the record exists but cannot be parsed.
    write_bytes(lens, "{");
    start();

    // Said once at start, naming the file, and kept in the status bar.
    ASSERT_EQ(prompts.count(ScriptedPrompts::Kind::Error), 1);
    const ScriptedPrompts::Shown& box = prompts.last();
    EXPECT_EQ(box.title, "Calibration Not Usable");
    EXPECT_TRUE(box.text.contains(QString::fromStdString(lens.string()))) << box.text.toStdString();
    EXPECT_EQ(app->widgets().lens_status->text(), "Calibration: file not usable, stopped");
    window->resize(1200, 925);
    keep(window.get(), "broken_chain_status.png");

    // A capture through the chain is refused and writes nothing.
    prompts.clear();
    app->capture_image();
    EXPECT_EQ(prompts.last().title, "Calibration Not Usable");
    EXPECT_FALSE(app->workspace().picture.has_value());
    // No picture in the workspace and no file in the output folder: the refusal comes before
    // anything is stored.
    EXPECT_EQ(files_in(app->output_dir), 0u);

    // So is processing an opened photo.
    const fs::path photo = home.path() / "plate.png";
    ASSERT_TRUE(cv::imwrite(photo.string(), cv::Mat(300, 400, CV_8UC3, cv::Scalar::all(230))));
    app->workspace().picture = photo.string();
    prompts.clear();
    app->process_image();
    EXPECT_EQ(prompts.last().title, "Calibration Not Usable");
    EXPECT_FALSE(app->workspace().contours.has_value());
    // The unusable file is left byte for byte as it was; neither refused action rewrites it.
    EXPECT_EQ(read_file(lens), "{");

    // A lens calibrated again mends the chain.
    app->workspace().lens->camera_matrix = cv::Mat(cv::Matx33d(760, 0, 320, 0, 765, 240, 0, 0, 1));
    app->workspace().lens->dist_coeffs = cv::Mat(cv::Matx<double, 1, 5>(-0.1, 0.0, 0.0, 0.0, 0.0));
    ASSERT_TRUE(app->workspace().lens->save_calibration());
    EXPECT_FALSE(app->broken_chain().has_value());
}

TEST_F(CorrectionGuardTest, AStoredPerspectiveTheWindowCannotUseIsKeptWhenItSaves) {
    Json stored = settings_record_json(settings_defaults());
    stored["perspective_matrix"] = Json{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
    // The matrix is a plain identity, so the size of 40000 is the only part that cannot be used.
    stored["perspective_size"] = Json{40000, 40000};
    write_bytes(settings(), stored.dump());
    start();
    ASSERT_EQ(prompts.count(ScriptedPrompts::Kind::Error), 1);
    EXPECT_TRUE(prompts.last().text.contains("perspective_size"))
        << prompts.last().text.toStdString();

    // Moving a slider makes the window save its settings. The brightness has to arrive in the file
    // while the perspective, which the window does not work with, stays as stored.
    app->widgets().brightness_slider->setValue(30);
    const Json after = read_json_store(settings());
    EXPECT_EQ(after.at("brightness"), 30);
    EXPECT_EQ(after.at("perspective_size"), (Json{40000, 40000}));
    EXPECT_EQ(after.at("perspective_matrix"), stored.at("perspective_matrix"));
}

TEST_F(CorrectionGuardTest, HalfAStoredPerspectiveIsNamedStopsProcessingAndIsKept) {
    // Each of the two keys is tried in three states: left out, null (a default Json) and an empty
    // array. The other key keeps a usable value.
    const struct {
        const char* missing;
        std::optional<Json> value;  // nullopt: the key left out
    } cases[] = {
        {"perspective_size", std::nullopt},  {"perspective_size", Json()},
        {"perspective_size", Json::array()}, {"perspective_matrix", std::nullopt},
        {"perspective_matrix", Json()},      {"perspective_matrix", Json::array()},
    };
    const fs::path photo = home.path() / "plate.png";
    ASSERT_TRUE(cv::imwrite(photo.string(), cv::Mat(300, 400, CV_8UC3, cv::Scalar::all(230))));
    for (const auto& c : cases) {
        Json stored = settings_record_json(settings_defaults());
        stored["pixels_per_inch"] = 100.0;
        stored["perspective_matrix"] = Json{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
        stored["perspective_size"] = Json{400, 300};
        if (c.value)
            stored[c.missing] = *c.value;
        else
            stored.erase(c.missing);
        SCOPED_TRACE(stored.dump());
        write_bytes(settings(), stored.dump());
        prompts.clear();
        // The first case starts the window and the later ones restart it, so each settings file is
        // read afresh at start.
        if (app)
            restart();
        else
            start();
        ASSERT_EQ(prompts.count(ScriptedPrompts::Kind::Error), 1);
        EXPECT_TRUE(prompts.last().text.contains(c.missing)) << prompts.last().text.toStdString();

        app->workspace().picture = photo.string();
        prompts.clear();
        app->process_image();
        EXPECT_EQ(prompts.last().title, "Calibration Not Usable");
        EXPECT_FALSE(app->workspace().contours.has_value());

        // A save leaves the half for the user to mend.
        app->widgets().brightness_slider->setValue(30);
        const Json after = read_json_store(settings());
        EXPECT_EQ(after.at("brightness"), 30);
        // The comparison goes through std::string to compare text, not pointers. `kept` is the
        // half that was usable; with the size missing it is the matrix.
        const char* kept = c.missing == std::string("perspective_size") ? "perspective_matrix"
                                                                        : "perspective_size";
        EXPECT_EQ(after.at(kept), stored.at(kept));
    }
}

TEST_F(CorrectionGuardTest, ASaveTakesWhatAnotherProgramStoredMeanwhile) {
    start();
    // The window's own save comes first, so what is written next is a change made since then.
    ASSERT_TRUE(app->save_settings());
    // Another program stores a perspective correction and its scale.
    SettingsRecord other = settings_defaults();
    other.perspective_matrix = cv::Mat(cv::Matx33d(1.1, 0, -20, 0, 1.1, -10, 0, 0, 1));
    other.perspective_size = cv::Size(800, 500);
    other.pixels_per_inch = 100.0;
    other.perspective_px_per_inch = 100.0;
    Json written = settings_record_json(other);
    // A key the settings record does not know, to show that a save carries unknown keys along.
    written["kept_by_another_program"] = true;
    write_bytes(settings(), written.dump());

    // One click on a slider here.
    app->widgets().brightness_slider->setValue(25);
    const Json after = read_json_store(settings());
    EXPECT_EQ(after.at("brightness"), 25);
    EXPECT_EQ(after.at("perspective_size"), (Json{800, 500}));
    EXPECT_EQ(after.at("perspective_matrix"), written.at("perspective_matrix"));
    EXPECT_EQ(after.at("kept_by_another_program"), true);
    // The window works with them from now on, and says so.
    ASSERT_TRUE(app->settings().perspective_size.has_value());
    EXPECT_EQ(*app->settings().perspective_size, cv::Size(800, 500));
    EXPECT_TRUE(app->widgets().action_status->text().contains("perspective_size"))
        << app->widgets().action_status->text().toStdString();
    // The status names what was taken from disk, not the key changed in this window.
    EXPECT_FALSE(app->widgets().action_status->text().contains("brightness"));
}

// The command line recalibrates the lens (or the grid) and measures the
// perspective again while the window is open: the window's next save takes
// all of it, or none when one file cannot be used.
TEST_F(CorrectionGuardTest, CorrectionsSavedElsewhereAreTakenTogetherOrNotAtAll) {
    const cv::Matx33d old_lens(760, 0, 320, 0, 765, 240, 0, 0, 1);
    const cv::Matx33d new_lens(812, 0, 318, 0, 815, 244, 0, 0, 1);
    // Uses its own CameraCalibration on the same folder, so the file changes without the window
    // taking part. Only the matrix differs between the calls, which lets it identify the model.
    const auto save_lens = [&](const cv::Matx33d& matrix) {
        CameraCalibration lens(config());
        lens.camera_matrix = cv::Mat(matrix);
        lens.dist_coeffs = cv::Mat(cv::Matx<double, 1, 5>(-0.1, 0.02, 0.0, 0.0, 0.0));
        ASSERT_TRUE(lens.save_calibration());
    };
    // Only the width varies: 800 for the window's own record, 820 or 40000 for the one stored
    // later.
    const auto perspective_record = [](int width) {
        SettingsRecord record = settings_defaults();
        record.perspective_matrix = cv::Mat(cv::Matx33d(1.1, 0, -20, 0, 1.1, -10, 0, 0, 1));
        record.perspective_size = cv::Size(width, 500);
        record.pixels_per_inch = 100.0;
        return settings_record_json(record);
    };
    // In the last two rows one store is usable and the other is not, once each way round, and then
    // neither may be taken.
    const struct {
        const char* name;
        bool lens_readable;
        bool grid;      // a grid map stored as well
        int new_width;  // of the new perspective; above the limit it cannot be used
        bool taken;
    } cases[] = {
        {"lens and perspective", true, false, 820, true},
        {"lens, grid map and perspective", true, true, 820, true},
        {"lens cut short", false, false, 820, false},
        {"perspective out of range", true, false, 40000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the folder keeps a grid map from the second row out of the third and fourth.
        fs::remove_all(config());
        save_lens(old_lens);
        write_bytes(settings(), perspective_record(800).dump());
        prompts.clear();
        if (app)
            restart();
        else
            start();
        ASSERT_EQ(prompts.count(ScriptedPrompts::Kind::Error), 0);

        // Another program writes its stores as the command line does.
        if (c.lens_readable)
            save_lens(new_lens);
        else
            write_bytes(config() / "camera_calibration.json", "{\"camera_matrix\": [[812");
        if (c.grid) {
            SpatialCalibration grid(config());
            grid.map_x = cv::Mat(4, 6, CV_32F, cv::Scalar(1.5f));
            grid.map_y = cv::Mat(4, 6, CV_32F, cv::Scalar(2.5f));
            grid.is_calibrated_flag = true;
            ASSERT_TRUE(grid.save_calibration());
        }
        // Written last, so the new stores are in place before the slider below makes the window
        // save and look at them.
        write_bytes(settings(), perspective_record(c.new_width).dump());

        app->widgets().brightness_slider->setValue(25);
        const QString status = app->widgets().action_status->text();
        const cv::Matx33d lens_now(*app->workspace().lens->camera_matrix);
        if (c.taken) {
            EXPECT_EQ(lens_now, new_lens);
            EXPECT_EQ(app->settings().perspective_size, cv::Size(c.new_width, 500));
            EXPECT_TRUE(status.contains("lens calibration")) << status.toStdString();
            EXPECT_TRUE(status.contains("perspective_size")) << status.toStdString();
            // Comparing with c.grid checks both ways: the map is named when one was stored and not
            // named when none was.
            EXPECT_EQ(status.contains("grid map"), c.grid) << status.toStdString();
            EXPECT_EQ(app->workspace().grid->is_calibrated(), c.grid);
        } else {
            // The usable half is refused too: with the lens cut short, the good 820 wide
            // perspective is not taken and 800 stays.
            EXPECT_EQ(lens_now, old_lens);
            EXPECT_EQ(app->settings().perspective_size, cv::Size(800, 500));
            EXPECT_TRUE(status.startsWith("Kept this window's corrections"))
                << status.toStdString();
        }
    }
}

TEST_F(CorrectionGuardTest, AKeyChangedHereAndOnDiskKeepsTheValueChosenHere) {
    start();
    ASSERT_TRUE(app->save_settings());
    Json written = read_json_store(settings());
    // Two changes on disk: brightness, which is also changed here, and blur_size, which is not.
    // The merge goes key by key, so 12 wins over -40 and 9 is taken.
    written["brightness"] = -40;
    written["blur_size"] = 9;
    write_bytes(settings(), written.dump());

    app->widgets().brightness_slider->setValue(12);
    const Json after = read_json_store(settings());
    EXPECT_EQ(after.at("brightness"), 12);
    EXPECT_EQ(after.at("blur_size"), 9);
    // The value taken from disk reaches the live processor and not only the settings record.
    EXPECT_EQ(app->workspace().processor->blur_size, 9);
}

TEST_F(CorrectionGuardTest, APartCutByThePicturesEdgeIsMarkedInThePanelAndThePicture) {
    start();
    // The corners are in pixels of the 800 x 600 picture; the negative x values put the part's
    // left side outside it.
    const std::vector<cv::Point2d> cut{
        {-120.3, 150.2}, {380.6, 150.2}, {380.6, 400.5}, {-120.3, 400.5}};
    const std::vector<cv::Point2d> whole{
        {480.2, 200.7}, {600.1, 200.7}, {600.1, 320.4}, {480.2, 320.4}};
    const fs::path photo = home.path() / "cut.png";
    cv::Mat both = board_photo({800, 600}, {cut});
    const cv::Mat second = board_photo({800, 600}, {whole});
    // Keeps the lower value of the two pictures at each pixel, which brings both parts into one
    // photo.
    cv::min(both, second, both);
    ASSERT_TRUE(cv::imwrite(photo.string(), both));
    app->workspace().picture = photo.string();
    // Marked as corrected already, with dialogs skipped and a scale set, so processing runs
    // straight through to the figures.
    app->image_lens_corrected = true;
    app->skip_dialogs.set(true);
    app->workspace().processor->set_scale(100.0);
    app->process_image();
    ASSERT_TRUE(app->workspace().contours.has_value());
    const QString panel = app->widgets().dimensions_text->toPlainText();
    // Two parts; only the one the left edge cuts is flagged.
    int parts = 0, flagged = 0;
    // A bool adds 0 or 1, so these lines count the "Part " headings and, among them, those ending
    // with the note.
    for (const QString& line : panel.split('\n')) {
        parts += line.startsWith("Part ");
        flagged += line.startsWith("Part ") && line.endsWith(", cut by the picture's edge?");
    }
    EXPECT_EQ(parts, 2) << panel.toStdString();
    EXPECT_EQ(flagged, 1) << panel.toStdString();
    window->resize(1200, 925);
    keep(window.get(), "part_cut_by_the_edge.png");
}

}  // namespace
}  // namespace orvelle::testing
