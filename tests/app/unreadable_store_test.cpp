// A store that cannot be read is moved aside before anything can overwrite
// it, and the user is told where it went; failed writes raise one box each.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <chrono>
#include <fstream>
#include <stdexcept>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <QPlainTextEdit>
#include <opencv2/imgcodecs.hpp>

#include "../processing/board_photo.h"
#include "fakes/app_fixture.h"
#include "settings/settings_record.h"
#include "support/clock.h"
#include "support/json_store.h"

namespace orvelle::testing {
namespace {

namespace fs = std::filesystem;

// A calibrated record with a perspective correction, broken by one stray
// comma, as a hand edit leaves it.
const std::string kBrokenSettings =
    "{\n    \"pixels_per_inch\": 213.75,\n    \"perspective_matrix\": [[1.02, -0.01, 12.5], "
    "[0.1, 0.99, -3.0], [0.0, 0.0, 1.0]],\n    \"perspective_size\": [1700, 1100],,\n"
    "    \"epsilon\": 0.002\n}";
const std::string kBrokenPrefs = "{\n    \"skip_dialogs\": true,\n}";

void write_bytes(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// What the store reader says about the file, as the box is to repeat it.
std::string read_failure(const fs::path& file) {
    try {
        read_json_store(file);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    ADD_FAILURE() << file << " was readable";
    return {};
}

class UnreadableStoreTest : public AppFixture {
  protected:
    void SetUp() override { pin_clock(std::chrono::system_clock::now()); }
    void TearDown() override {
        AppFixture::TearDown();
        pin_clock(std::nullopt);
    }

    fs::path config() const { return home.path() / "Documents" / "Orvelle" / "config"; }

    QAction* skip_dialogs_entry() {
        for (QAction* action : app->widgets().process_menu->actions()) {
            if (menu_text(action).startsWith("Skip Dialogs")) return action;
        }
        ADD_FAILURE() << "no Skip Dialogs entry";
        return nullptr;
    }

    const ScriptedPrompts::Shown* only_error_box() {
        EXPECT_EQ(prompts.count(ScriptedPrompts::Kind::Error), 1);
        for (const auto& shown : prompts.shown()) {
            if (shown.kind == ScriptedPrompts::Kind::Error) return &shown;
        }
        return nullptr;
    }
};

TEST_F(UnreadableStoreTest, UnreadableStoresAreKeptAsideNamedInABoxAndNotOverwritten) {
    const struct {
        const char* name;
        std::string bytes;
        // A write of that store, as the user causes it.
        std::function<void()> write;
    } cases[] = {
        {"user_settings.json", kBrokenSettings,
         [this] { app->widgets().brightness_slider->setValue(30); }},
        {"app_prefs.json", kBrokenPrefs, [this] { skip_dialogs_entry()->trigger(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(config());
        const fs::path file = config() / c.name;
        const fs::path kept =
            config() / (std::string(c.name) + ".unreadable-" + capture_timestamp());
        write_bytes(file, c.bytes);
        const std::string reason = read_failure(file);

        bool window_was_visible = false;
        prompts.on_show = [&](const ScriptedPrompts::Shown&) {
            window_was_visible = window->isVisible();
        };
        if (app)
            restart();
        else
            start();
        prompts.on_show = nullptr;

        // Kept aside with its bytes intact before anything could be saved.
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(read_file(kept), c.bytes);
        EXPECT_FALSE(app->settings().perspective_matrix);  // nothing is taken from a broken file
        const ScriptedPrompts::Shown* box = only_error_box();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(window_was_visible);
        EXPECT_EQ(box->parent, window.get());
        EXPECT_TRUE(box->text.contains(QString::fromStdString(file.string())))
            << box->text.toStdString();
        EXPECT_TRUE(box->text.contains(QString::fromStdString(reason))) << box->text.toStdString();
        EXPECT_TRUE(box->text.contains(QString::fromStdString(kept.string())))
            << box->text.toStdString();

        // The next save writes a fresh store and leaves the kept copy alone.
        prompts.clear();
        c.write();
        EXPECT_NO_THROW(read_json_store(file));
        EXPECT_EQ(read_file(kept), c.bytes);
        EXPECT_EQ(prompts.count(ScriptedPrompts::Kind::Error), 0);
    }
}

TEST_F(UnreadableStoreTest, AnEarlierKeptCopyIsNeverReplaced) {
    const fs::path file = config() / "user_settings.json";
    const fs::path first = config() / ("user_settings.json.unreadable-" + capture_timestamp());
    write_bytes(first, "earlier copy");
    write_bytes(file, kBrokenSettings);
    start();
    EXPECT_EQ(read_file(first), "earlier copy");
    const fs::path second = fs::path(first).concat("-2");
    EXPECT_EQ(read_file(second), kBrokenSettings);
    const ScriptedPrompts::Shown* box = only_error_box();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text.contains(QString::fromStdString(second.string())));
}

TEST_F(UnreadableStoreTest, ASoundStoreRaisesNoBoxAndStaysInPlace) {
    const fs::path file = config() / "user_settings.json";
    write_bytes(file,
                "{\"epsilon\": 0.002, \"blur_size\": \"seven\"}");  // a bad value in a sound file
    start();
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(app->settings().epsilon, 0.002);
    EXPECT_EQ(app->workspace().processor->blur_size, settings_defaults().blur_size);
    EXPECT_EQ(prompts.count(ScriptedPrompts::Kind::Error), 0);
    for (const auto& entry : fs::directory_iterator(config())) {
        EXPECT_EQ(entry.path().filename().string().find("unreadable"), std::string::npos);
    }
}

// With no settings to take a scale from, the figures are at the built-in
// scale and the panel says so, as the command line does.
TEST_F(UnreadableStoreTest, FiguresAtTheBuiltInScaleAreMarkedNotCalibrated) {
    const fs::path photo = home.path() / "plate.png";
    const cv::Point2d at(150.4, 120.7);
    ASSERT_TRUE(cv::imwrite(photo.string(), board_photo({800, 600}, {{at, at + cv::Point2d(400, 0),
                                                                      at + cv::Point2d(400, 200),
                                                                      at + cv::Point2d(0, 200)}})));
    // An unreadable file stops the run instead (UnreadableSettingsStopProcessing).
    const std::optional<std::string> stored[] = {std::nullopt};
    for (const auto& settings : stored) {
        SCOPED_TRACE(settings.value_or("no file"));
        fs::remove_all(config());
        if (settings) write_bytes(config() / "user_settings.json", *settings);
        if (app)
            restart();
        else
            start();
        app->skip_dialogs.set(true);
        app->workspace().picture = photo.string();
        app->process_image();
        ASSERT_TRUE(app->workspace().figures.has_value());
        EXPECT_FALSE(app->workspace().figures->calibrated);
        EXPECT_TRUE(
            app->widgets().dimensions_text->toPlainText().startsWith("(scale not calibrated)"))
            << app->widgets().dimensions_text->toPlainText().toStdString();
    }
}

// A settings file that cannot be read took the scale and the perspective
// with it: the window says so, claims no scale, and measures nothing until
// they are set again or the file is mended.
TEST_F(UnreadableStoreTest, UnreadableSettingsStopProcessing) {
    const fs::path photo = home.path() / "plate.png";
    const cv::Point2d at(150.4, 120.7);
    const std::vector<cv::Point2d> plate{at, at + cv::Point2d(400, 0), at + cv::Point2d(400, 200),
                                         at + cv::Point2d(0, 200)};
    ASSERT_TRUE(cv::imwrite(photo.string(), board_photo({800, 600}, {plate})));
    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;
    } cases[] = {
        {"cut short", [](const fs::path& f) { write_bytes(f, kBrokenSettings.substr(0, 60)); }},
        {"huge number", [](const fs::path& f) { write_bytes(f, "{\"pixels_per_inch\": 1e400}"); }},
        {"folder", [](const fs::path& f) { fs::create_directories(f / "inside"); }},
        {"list", [](const fs::path& f) { write_bytes(f, "[]"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(config());
        const fs::path file = config() / "user_settings.json";
        c.make(file);
        write_bytes(config() / "app_prefs.json", "{\"scale_source\": \"perspective\"}");
        const std::string reason = std::string(c.name) == "list"
                                       ? "the settings record is not a JSON object"
                                       : read_failure(file);
        prompts.clear();
        if (app)
            restart();
        else
            start();

        // One box at start, naming the file and what is wrong with it.
        const ScriptedPrompts::Shown* box = only_error_box();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->text.contains(QString::fromStdString(file.string())));
        EXPECT_TRUE(box->text.contains(QString::fromStdString(reason))) << box->text.toStdString();
        EXPECT_TRUE(box->text.contains("not set")) << box->text.toStdString();
        // No measured scale is claimed.
        EXPECT_EQ(app->widgets().scale_status_label->text(), "Scale: ✗ Not Set");
        EXPECT_EQ(app->widgets().scale_status->text(), "Scale: not set");
        EXPECT_EQ(app->widgets().perspective_status->text(), "Perspective: off");

        // Processing is refused, saying what to do, and stays refused after
        // a save of other settings.
        app->skip_dialogs.set(true);
        app->workspace().picture = photo.string();
        app->widgets().brightness_slider->setValue(20);
        for (int attempt = 0; attempt < 2; ++attempt) {
            prompts.clear();
            app->process_image();
            EXPECT_FALSE(app->workspace().figures.has_value());
            ASSERT_EQ(prompts.count(ScriptedPrompts::Kind::Error), 1);
            EXPECT_TRUE(prompts.last().text.contains(QString::fromStdString(file.string())));
            EXPECT_TRUE(prompts.last().text.contains("Set the scale"))
                << prompts.last().text.toStdString();
        }

        // The scale set again lifts the stop.
        app->apply_scale(plate, 4.0, 2.0);
        prompts.clear();
        app->process_image();
        EXPECT_EQ(prompts.count(ScriptedPrompts::Kind::Error), 0);
        ASSERT_TRUE(app->workspace().figures.has_value());
    }
}

TEST_F(UnreadableStoreTest, AMendedSettingsFilePutBackLiftsTheStop) {
    const fs::path photo = home.path() / "plate.png";
    const cv::Point2d at(150.4, 120.7);
    ASSERT_TRUE(cv::imwrite(photo.string(), board_photo({800, 600}, {{at, at + cv::Point2d(400, 0),
                                                                      at + cv::Point2d(400, 200),
                                                                      at + cv::Point2d(0, 200)}})));
    const fs::path file = config() / "user_settings.json";
    write_bytes(file, "[]");
    start();
    app->skip_dialogs.set(true);
    app->workspace().picture = photo.string();
    SettingsRecord mended = settings_defaults();
    mended.pixels_per_inch = 50.0;
    write_settings_record(file, mended);
    prompts.clear();
    app->process_image();
    EXPECT_EQ(prompts.count(ScriptedPrompts::Kind::Error), 0);
    ASSERT_TRUE(app->workspace().figures.has_value());
    EXPECT_EQ(app->workspace().processor->pixels_per_inch, 50.0);
}

#ifndef _WIN32
// A named pipe in place of a store would block the start for ever; it is
// set aside as any unreadable store, or left as a calibration not loaded.
TEST_F(UnreadableStoreTest, NamedPipesInPlaceOfStoresDoNotHoldUpTheStart) {
    fs::create_directories(config());
    const char* const stores[] = {"user_settings.json", "app_prefs.json", "camera_calibration.json",
                                  "spatial_calibration.npz"};
    for (const char* store : stores) ASSERT_EQ(::mkfifo((config() / store).c_str(), 0600), 0);
    start();

    for (const char* store : {"user_settings.json", "app_prefs.json"}) {
        SCOPED_TRACE(store);
        EXPECT_FALSE(fs::exists(config() / store));
        EXPECT_TRUE(
            fs::is_fifo(config() / (std::string(store) + ".unreadable-" + capture_timestamp())));
    }
    ASSERT_TRUE(app->workspace().lens->load_error);
    EXPECT_NE(app->workspace().lens->load_error->find("is not a regular file"), std::string::npos);
    ASSERT_TRUE(app->workspace().grid->load_error);
    EXPECT_NE(app->workspace().grid->load_error->find("is not a regular file"), std::string::npos);
    int boxes_with_reason = 0;
    for (const auto& shown : prompts.shown())
        boxes_with_reason += shown.text.contains("is not a regular file (a named pipe (FIFO))");
    EXPECT_GE(boxes_with_reason, 1);
}
#endif

}  // namespace
}  // namespace orvelle::testing
