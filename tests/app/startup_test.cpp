#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <filesystem>
#include <fstream>

#include "app/startup_error.h"
#include "fakes/app_fixture.h"
#include "settings/settings_record.h"

namespace orvelle::testing {
namespace {

namespace fs = std::filesystem;

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class StartupTest : public AppFixture {};

// Without a stored record the window runs on the record's defaults, the ones
// Reset to Defaults and the command line use: the same photo gives the same
// drawing in both programs from the first start.
TEST_F(StartupTest, AFreshInstallRunsOnTheSettingsRecordsDefaults) {
    start(false);
    const nlohmann::ordered_json running = settings_record_json(app->current_settings());
    const nlohmann::ordered_json defaults = settings_record_json(settings_defaults());
    // The loop goes over the keys of the defaults. at() throws on a key the running record lacks,
    // so a setting left out fails the test just as a differing value does.
    for (const auto& [key, value] : defaults.items()) EXPECT_EQ(running.at(key), value) << key;
}

TEST_F(StartupTest, FirstStartCreatesTheWorkingFolderAndReportsFourFolders) {
    // Capturing begins before the start, because the folder messages are printed while it runs.
    StdoutCapture out;
    start();
    const std::string printed = out.take();
    const fs::path base = home.path() / "Documents" / "Orvelle";
    // Five folders must exist, but only the four in the next list are announced by a line of their
    // own.
    for (const char* sub :
         {"captured_images", "calibration_images", "processed_images", "dxf_output", "config"}) {
        EXPECT_TRUE(fs::is_directory(base / sub)) << sub;
    }
    for (const char* sub :
         {"captured_images", "calibration_images", "processed_images", "dxf_output"}) {
        EXPECT_NE(printed.find("Created directory: " + (base / sub).string() + "\n"),
                  std::string::npos)
            << sub;
    }
    // The lens engine made the config folder and the working folder itself.
    EXPECT_EQ(printed.find("Created directory: " + (base / "config").string()), std::string::npos);
    // The line end matters here. The working folder's path is the beginning of every subfolder's
    // path, so without it the line for captured_images would match as well.
    EXPECT_EQ(printed.find("Created directory: " + base.string() + "\n"), std::string::npos);

    // On the second start the folders are already in place, so nothing may be announced. The check
    // relies on take() returning only what was printed since the previous take, as the first start
    // did print such lines.
    restart();
    EXPECT_EQ(out.take().find("Created directory"), std::string::npos);
}

TEST_F(StartupTest, WindowIsTitledAndShownWithTheInitialControlStates) {
    start();
    EXPECT_EQ(window->windowTitle(), "Orvelle v1.0");
    EXPECT_TRUE(window->isVisible());
    // start() without an argument provides a working camera, so the label reads active and capture
    // is enabled; the test with start(false) further down expects the reverse of both.
    EXPECT_EQ(app->widgets().status_label->text(), "Camera 0: Active ✓");
    EXPECT_EQ(app->widgets().calib_status_label->text(), "Camera Cal: ✗ Not Calibrated");
    // Nobody measured the built-in scale.
    EXPECT_EQ(app->widgets().scale_status_label->text(), "Scale: ✗ Not Calibrated");
    EXPECT_EQ(app->widgets().counter_label->text(), "Images captured: 0");
    EXPECT_EQ(app->widgets().save_path_label->text().toStdString(),
              (home.path() / "Documents" / "Orvelle" / "captured_images").string());
    EXPECT_TRUE(app->widgets().capture_btn->isEnabled());
    for (QPushButton* button : {app->widgets().process_btn, app->widgets().view_btn,
                                app->widgets().view_processed_btn, app->widgets().export_btn}) {
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    }
    // The export command exists twice, as a button and as a menu action, and both have to start
    // disabled.
    EXPECT_FALSE(app->widgets().export_action->isEnabled());
    EXPECT_EQ(app->widgets().mode_label->text(), "Scan Mode");
}

// The preferences tell where the stored scale came from; without the
// settings file that held it the built-in scale is in force, uncalibrated.
TEST_F(StartupTest, AScaleOriginCountsOnlyBesideItsSettingsFile) {
    const fs::path config = home.path() / "Documents" / "Orvelle" / "config";
    // Both cases store the same scale origin, "rectangle". They differ only in whether
    // user_settings.json with its 100 pixels per inch is there, so a different label can only come
    // from that file.
    const struct {
        const char* name;
        bool settings_file;
        const char* label;
    } cases[] = {
        {"settings file kept", true, "Scale: ✓ Set (X/Y)"},
        {"settings file gone", false, "Scale: ✗ Not Calibrated"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The running app goes before its files are replaced, and before the window it points to.
        // Resetting an empty pointer does nothing, so the first round needs no special case.
        app.reset();
        window.reset();
        // Clears what the previous round left, above all its user_settings.json, which would spoil
        // the second case. The folder is then made again because an ofstream does not create
        // missing parents.
        fs::remove_all(config);
        fs::create_directories(config);
        // The unnamed stream is closed at the end of the statement, so the text is on disk before
        // start() reads it.
        std::ofstream(config / "app_prefs.json")
            << R"({"scale_source": "rectangle", "scale_assumes": {"lens": false, "perspective": false}})";
        if (c.settings_file)
            std::ofstream(config / "user_settings.json") << R"({"pixels_per_inch": 100.0})";
        start(false);
        EXPECT_EQ(app->widgets().scale_status_label->text().toStdString(), c.label);
    }
}

TEST_F(StartupTest, NoCameraShowsTheErrorBeforeTheWindowAndDisablesCapture) {
    // Starts as true, so the check below passes only if a box was shown while the window was still
    // hidden.
    bool visible_at_error = true;
    // The hook runs as a prompt is shown, the one moment at which the order of box and window can
    // be seen; after start() the window is visible either way.
    prompts.on_show = [&](const ScriptedPrompts::Shown&) {
        visible_at_error = window->isVisible();
    };
    start(false);
    // An ASSERT, because last() below needs a recorded box.
    ASSERT_EQ(prompts.count(ScriptedPrompts::Kind::Error), 1);
    const auto& box = prompts.last();
    EXPECT_EQ(box.title, "Camera Error");
    EXPECT_EQ(box.text, "Could not access any camera.\n\nMake sure a camera is connected.");
    EXPECT_FALSE(visible_at_error);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(app->widgets().status_label->text(), "Camera: Not Found ✗");
    EXPECT_NE(app->widgets().status_label->styleSheet().indexOf("red"), -1);
    EXPECT_FALSE(app->widgets().capture_btn->isEnabled());
}

TEST_F(StartupTest, MenusHoldEveryEntryInOrder) {
    start();
    QStringList menus;
    for (QAction* action : window->menuBar()->actions()) menus << menu_text(action);
    EXPECT_EQ(menus, QStringList({"File", "Calibration", "Processing", "Presets", "Help"}));

    // Menus are addressed by their position in the bar, so index 1 is Calibration as in the list
    // above. Separators are written as "-", which puts their places under test along with the
    // entries.
    const auto entries = [this](int menu_index) {
        QStringList texts;
        QMenu* menu = window->menuBar()->actions()[menu_index]->menu();
        for (QAction* action : menu->actions())
            texts << (action->isSeparator() ? "-" : menu_text(action));
        return texts;
    };
    EXPECT_EQ(entries(0),
              QStringList({"Open Image...", "Open Recent", "Import Photo...", "-", "Exit"}));
    EXPECT_EQ(entries(1), QStringList({"Print Calibration Pattern (8.5×11)",
                                       "Generate Checkerboard (11×17)",
                                       "Generate Perspective Pattern (11×17)",
                                       "Generate ChArUco Board (8.5×11)",
                                       "Generate ChArUco Board (11×17)",
                                       "Generate Grid Pattern (11×17)",
                                       "-",
                                       "Start Camera Calibration",
                                       "Run Camera Calibration",
                                       "Calibrate Lens from Photos...",
                                       "-",
                                       "Spatial Grid Calibration (Beta)",
                                       "Clear Spatial Calibration (Beta)",
                                       "-",
                                       "Set Scale (Pixels to Inches)",
                                       "Adjust Scale from DXF",
                                       "Set Scale Multiplier",
                                       "Adjust Y Multiplier",
                                       "-",
                                       "Setup Perspective Correction",
                                       "Clear Perspective Correction",
                                       "-",
                                       "View Calibration Status",
                                       "-",
                                       "Apply Lens Correction to Loaded Images"}));
    EXPECT_EQ(entries(2), QStringList({"Processing Settings", "Process Image", "-", "Export to DXF",
                                       "Inspect Against Drawing...", "-",
                                       "Skip Dialogs (auto-open folder, no confirmations)"}));
    EXPECT_EQ(entries(3),
              QStringList({"Save Current as Default", "-", "Save Current as New Preset...",
                           "Load / Manage Presets..."}));
    EXPECT_EQ(entries(4),
              QStringList({"Getting Started", "Camera Calibration Guide", "Scale Calibration Guide",
                           "Perspective Correction Guide", "-", "Processing Settings Guide",
                           "Controls Reference", "-", "Troubleshooting", "-", "About"}));
}

}  // namespace
}  // namespace orvelle::testing

namespace orvelle::testing {
namespace {

// A plain file named Documents makes it impossible to create folders below it, whatever rights the
// user running the test has.
TEST_F(StartupTest, WorkingFolderThatCannotBeCreatedStopsStartInOrder) {
    // A file where the Documents folder should be.
    std::ofstream(home.path() / "Documents") << "in the way";
    // Built by hand instead of through start(), so that the exception from the constructor can be
    // caught right where it is thrown.
    window = std::make_unique<QMainWindow>();
    EXPECT_THROW(CameraApp(window.get(), services()), StartupError);
    // The user is told in a box as well as the caller by the exception, and the window is never
    // shown.
    ASSERT_EQ(prompts.count(ScriptedPrompts::Kind::Error), 1);
    EXPECT_EQ(prompts.last().title, "Working Folder Error");
    EXPECT_TRUE(
        prompts.last().text.contains(QString::fromStdString((home.path() / "Documents").string())));
    EXPECT_FALSE(window->isVisible());
}

TEST_F(StartupTest, IconFromTheResourceFolderOrNoneWithoutAWord) {
    start();
    EXPECT_FALSE(window->windowIcon().isNull());
    // App before window again, so that a second pair can be built with other services.
    app.reset();
    window.reset();

    AppServices without = services();
    without.resource_dir = QString::fromStdString(home.path().string());  // holds no icon.ico
    // Capturing starts only now, so the text holds nothing from the first start.
    StdoutCapture out;
    window = std::make_unique<QMainWindow>();
    // The changed copy of the services goes straight into the constructor. A missing icon must
    // neither stop the start nor print a line that mentions it.
    app = std::make_unique<CameraApp>(window.get(), without);
    EXPECT_EQ(out.take().find("icon"), std::string::npos);
}

TEST_F(StartupTest, ExitButtonReleasesTheCameraButFileExitDoesNot) {
    start();
    app->on_closing();
    EXPECT_EQ(cameras.calls.back().what, "release");
    EXPECT_FALSE(window->isVisible());

    // on_closing() has released the camera and hidden the window, so the second half needs a fresh
    // start.
    restart();
    // Gives the device a picture to deliver before the camera is started again; no check here
    // depends on its pixels.
    cameras.devices[0].frame = cv::Mat(4, 4, CV_8UC3);
    app->start_camera();
    // Forgets the calls made by starting up, so that whatever is recorded afterwards comes from
    // exit_program().
    cameras.calls.clear();
    app->exit_program();
    // Stricter than looking for a release: leaving this way must not make a single camera call.
    EXPECT_TRUE(cameras.calls.empty());
}

}  // namespace
}  // namespace orvelle::testing
