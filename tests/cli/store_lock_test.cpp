// Programs sharing one config folder: commands started together and the
// window open meanwhile keep each other's changes, and a held lock makes a
// command wait, then give up with a message.
#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QMenu>
#include <QProcess>
#include <QProcessEnvironment>
#include <array>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <thread>

#include "../processing/board_photo.h"
#include "../settings/settings_test_support.h"
#include "cli_run.h"
#include "fakes/app_fixture.h"
#include "fakes/path_kinds.h"
#include "platform/file_lock.h"
#include "settings/settings_record.h"
#include "support/config_lock.h"

namespace orvelle::testing {
namespace {

namespace fs = std::filesystem;

const char* const kCorners = "100,100 700,110 690,500 110,490";

// What one correction leaves in the stores that the other may overwrite.
struct Outcome {
    bool perspective = false;
    double pixels_per_inch = 0.0;
    std::string scale_source;
    bool operator==(const Outcome&) const = default;
};

Outcome outcome_in(const fs::path& config) {
    SettingsRecord record = settings_defaults();
    load_settings_record(config / "user_settings.json", record);
    const nlohmann::json prefs = nlohmann::json::parse(read_file(config / "app_prefs.json"));
    return {record.perspective_matrix.has_value(), record.pixels_per_inch.value_or(0.0),
            prefs.value("scale_source", "")};
}

// A command started in the background on `config`.
std::unique_ptr<QProcess> start_cli(const QStringList& arguments, const fs::path& home) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", q(home));
    process->setProcessEnvironment(environment);
    process->start(ORVELLE_CLI, arguments);
    EXPECT_TRUE(process->waitForStarted(10000));
    return process;
}

class SharedConfig : public ::testing::Test {
  protected:
    TempDir home;
    fs::path photo() const { return home.path() / "target.png"; }
    void SetUp() override {
        Placement placement;
        placement.origin_px = {180.3, 420.6};
        ASSERT_TRUE(cv::imwrite(photo().string(),
                                board_photo({800, 600}, DrawnPlate::in_pixels(placement))));
    }
    QStringList command(const fs::path& config, const char* name) const {
        return {"--config", q(config), name, "--corners", kCorners, "--size", "6x4", q(photo())};
    }
    fs::path fresh_config(const std::string& name) const {
        const fs::path config = home.path() / name;
        fs::create_directories(config);
        return config;
    }
};

// Each round starts a perspective and a scale command together on an empty
// folder. Whichever writes last, the stores must be what running the two one
// after the other gives: the warp is never lost and the scale and its origin
// always belong together.
TEST_F(SharedConfig, CommandsStartedTogetherKeepBothCorrections) {
    const std::array<const char*, 2> names{"perspective", "scale"};
    std::vector<Outcome> serial;
    for (int first = 0; first < 2; ++first) {
        const fs::path config = fresh_config("serial" + std::to_string(first));
        for (int i = 0; i < 2; ++i) {
            const CliRun run = run_cli(command(config, names[(first + i) % 2]), home.path());
            ASSERT_EQ(run.status, 0) << run.err;
        }
        serial.push_back(outcome_in(config));
        EXPECT_TRUE(serial.back().perspective);
    }
    ASSERT_NE(serial[0], serial[1]);

    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const fs::path config = fresh_config("round" + std::to_string(round));
        std::array<std::unique_ptr<QProcess>, 2> runs;
        // Alternate which one is started first.
        for (int i = 0; i < 2; ++i)
            runs[static_cast<std::size_t>(i)] =
                start_cli(command(config, names[(round + i) % 2]), home.path());
        for (auto& run : runs) {
            ASSERT_TRUE(run->waitForFinished(60000));
            EXPECT_EQ(run->exitCode(), 0) << run->readAllStandardError().toStdString();
        }
        const Outcome found = outcome_in(config);
        EXPECT_TRUE(found == serial[0] || found == serial[1])
            << "perspective " << found.perspective << ", " << found.pixels_per_inch
            << " px/inch from " << found.scale_source;
    }
}

// Another program holds the folder's lock: the command waits for it, and when
// it is not let go within the wait, fails naming the folder and writes nothing.
TEST_F(SharedConfig, AHeldLockMakesACommandWaitThenGiveUp) {
    const struct {
        int held_ms;  // negative: held past the command's wait
        int status;
    } cases[] = {{600, 0}, {-1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held_ms);
        const fs::path config = fresh_config("held" + std::to_string(c.held_ms));
        std::optional<FileLock> other = FileLock::try_lock(config / kConfigLockName);
        ASSERT_TRUE(other);
        QElapsedTimer clock;
        clock.start();
        const auto run = start_cli(command(config, "perspective"), home.path());
        if (c.held_ms >= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(c.held_ms));
            other.reset();
        }
        ASSERT_TRUE(run->waitForFinished(60000));
        const qint64 took = clock.elapsed();
        const std::string err = run->readAllStandardError().toStdString();
        EXPECT_EQ(run->exitCode(), c.status) << err;
        if (c.status == 0) {
            EXPECT_GE(took, c.held_ms);
            EXPECT_TRUE(outcome_in(config).perspective);
        } else {
            EXPECT_GE(took, kConfigLockWait.count() - 100);
            EXPECT_NE(
                err.find("Another Orvelle program is writing the config folder " + config.string()),
                std::string::npos)
                << err;
            EXPECT_FALSE(fs::exists(config / "user_settings.json"));
        }
    }
}

// The window open while the command line measures a scale: whatever the
// window saves afterwards, the stored scale keeps its figure and its origin.
// A command that finds no record in the settings file sets it aside, but
// not a good record another program saved meanwhile: it looks again under
// the lock before it moves the file.
TEST_F(SharedConfig, AGoodRecordSavedMeanwhileIsNotSetAside) {
    const fs::path config = fresh_config("set_aside");
    const fs::path settings = config / "user_settings.json";
    std::ofstream(settings) << "[]";
    std::optional<FileLock> other = FileLock::try_lock(config / kConfigLockName);
    ASSERT_TRUE(other);
    const auto run = start_cli({"--config", q(config), "status", "--json"}, home.path());
    // The command has read the list by now and waits for the lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    std::ofstream(settings, std::ios::trunc) << R"({"pixels_per_inch": 123.5})";
    other.reset();
    ASSERT_TRUE(run->waitForFinished(60000));
    EXPECT_EQ(run->exitCode(), 0) << run->readAllStandardError().toStdString();
    const nlohmann::json status = nlohmann::json::parse(run->readAllStandardOutput().toStdString());
    EXPECT_EQ(status.at("scale").at("pixels_per_inch"), 123.5);
    EXPECT_EQ(read_file(settings), R"({"pixels_per_inch": 123.5})");
    for (const auto& entry : fs::directory_iterator(config))
        EXPECT_EQ(entry.path().filename().string().find(".unreadable-"), std::string::npos)
            << entry.path();
}

// Something else than a file where the lock file goes: a writing command
// fails naming it and what it is, and writes nothing.
TEST_F(SharedConfig, ALockFileThatIsNoFileIsNamed) {
    const struct {
        const char* kind;
        const char* what;
    } cases[] = {{"folder", "a folder"}, {"link_loop", "a link loop"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const fs::path config = fresh_config(std::string("odd_lock_") + c.kind);
        const fs::path lock = config / kConfigLockName;
        make_path_kind(c.kind, lock);
        const CliRun run = run_cli(command(config, "scale"), home.path());
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("The lock file " + lock.string() + " is " + c.what),
                  std::string::npos)
            << run.err;
        EXPECT_FALSE(fs::exists(config / "user_settings.json"));
    }
}

class WindowBeside : public AppFixture {
  protected:
    fs::path config() const { return home.path() / "Documents" / "Orvelle" / "config"; }
    QAction* skip_dialogs_entry() const {
        for (QAction* action : app->widgets().process_menu->actions())
            if (menu_text(action).startsWith("Skip Dialogs")) return action;
        ADD_FAILURE() << "no Skip Dialogs entry";
        return nullptr;
    }
};

TEST_F(WindowBeside, SavesAndCloseKeepTheScaleTheCommandLineMeasured) {
    const fs::path photo = home.path() / "plate.png";
    Placement placement;
    placement.origin_px = {180.3, 420.6};
    ASSERT_TRUE(
        cv::imwrite(photo.string(), board_photo({800, 600}, DrawnPlate::in_pixels(placement))));
    const struct {
        const char* name;
        std::function<void(CameraApp&)> save;
    } cases[] = {
        {"nothing saved", [](CameraApp&) {}},
        {"preferences saved", [this](CameraApp&) { skip_dialogs_entry()->trigger(); }},
        {"settings then preferences saved",
         [this](CameraApp& window) {
             window.on_brightness_change(12);
             skip_dialogs_entry()->trigger();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(config());
        start(false);
        const CliRun scale = run_cli(
            {"scale", "--corners", "200,200 600,200 600,400 200,400", "--size", "4x2", q(photo)},
            home.path());
        ASSERT_EQ(scale.status, 0) << scale.err;
        const Outcome measured = outcome_in(config());
        ASSERT_EQ(measured.scale_source, "rectangle");
        c.save(*app);
        app->on_closing();
        app.reset();
        window.reset();
        EXPECT_EQ(outcome_in(config()), measured);
    }
    // The window's own change still went in.
    const nlohmann::json prefs = nlohmann::json::parse(read_file(config() / "app_prefs.json"));
    EXPECT_EQ(prefs.at("skip_dialogs"), true);
    SettingsRecord record = settings_defaults();
    load_settings_record(config() / "user_settings.json", record);
    EXPECT_EQ(record.brightness, 12);
}

// A save while another program holds the lock past the wait: a warning box,
// and the stores as they were.
TEST_F(WindowBeside, ASaveTheLockStopsWarnsAndWritesNothing) {
    start(false);
    app->store_lock_wait = std::chrono::milliseconds(200);
    skip_dialogs_entry()->trigger();
    const std::string before = read_file(config() / "app_prefs.json");
    std::optional<FileLock> other = FileLock::try_lock(config() / kConfigLockName);
    ASSERT_TRUE(other);
    prompts.clear();
    skip_dialogs_entry()->trigger();
    ASSERT_EQ(prompts.count(ScriptedPrompts::Kind::Warning), 1);
    EXPECT_TRUE(
        prompts.last().text.contains("Another Orvelle program is writing the config folder"));
    EXPECT_EQ(read_file(config() / "app_prefs.json"), before);
    // Once it is free, saves write again.
    other.reset();
    skip_dialogs_entry()->trigger();
    skip_dialogs_entry()->trigger();
    EXPECT_EQ(nlohmann::json::parse(read_file(config() / "app_prefs.json")).at("skip_dialogs"),
              false);
}

// A save that fails inside a correction's saves says so once the lock is
// let go: a box waits for the user, and a command would wait on the lock
// with it, then give up.
TEST_F(WindowBeside, ABoxAboutAFailedSaveWaitsUntilTheLockIsLetGo) {
    start(false);
    // Whether another program could take the lock while each box shows.
    std::vector<bool> lock_free;
    prompts.on_show = [&](const ScriptedPrompts::Shown&) {
        lock_free.push_back(FileLock::try_lock(config() / kConfigLockName).has_value());
    };
    {
        FileSizeLimit limit(8);  // no store fits
        app->save_scale_correction(ScaleSource::rectangle);
    }
    // One box per store that could not be written.
    ASSERT_EQ(lock_free.size(), 2u);
    for (const bool free : lock_free) EXPECT_TRUE(free);
}

}  // namespace
}  // namespace orvelle::testing
