// Commands whose result cannot be stored say so and exit 1: nothing reports
// a calibration the next run would not find.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>

#include "../calibration/board_photos.h"
#include "../processing/board_photo.h"
#include "cli_run.h"
#include "fakes/temp_home.h"
#include "settings/settings_record.h"

namespace orvelle::testing {
namespace {

namespace fs = std::filesystem;

class UnsavedResults : public ::testing::Test {
  protected:
    TempDir home;
    fs::path config() const { return home.path() / "config"; }
    void SetUp() override { fs::create_directories(config()); }
};

TEST_F(UnsavedResults, ALensThatCannotBeStoredIsAFailureNamingTheFile) {
    QStringList photos;
    for (const fs::path& path : write_five_centred_boards(home.path())) photos << q(path);
    // A folder where the record goes: the rename over it fails.
    const fs::path record = config() / "camera_calibration.json";
    fs::create_directories(record / "inside");
    const CliRun run = run_cli(QStringList{"--config", q(config()), "lens"} + photos, home.path());
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_EQ(run.out.find("Calibration successful!"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("Calibration not saved"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(record.string()), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("directory"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::is_directory(record / "inside"));

    // Once the place is free the same photos calibrate and the lens is stored.
    fs::remove_all(record);
    const CliRun again =
        run_cli(QStringList{"--config", q(config()), "lens"} + photos, home.path());
    ASSERT_EQ(again.status, 0) << again.err;
    const CliRun status = run_cli({"--config", q(config()), "status", "--json"}, home.path());
    EXPECT_EQ(nlohmann::json::parse(status.out)["lens_calibrated"], true);
}

// The scale's origin decides which pictures `trace` measures with it: a
// record of it that cannot be written fails the command that set the scale.
TEST_F(UnsavedResults, AScaleWhoseOriginCannotBeRecordedIsAFailure) {
    SettingsRecord record = settings_defaults();
    record.pixels_per_inch = 100.0;
    write_settings_record(config() / "user_settings.json", record);
    const cv::Point2d at{200, 200};
    const fs::path photo = home.path() / "plate.png";
    ASSERT_TRUE(cv::imwrite(photo.string(), board_photo({800, 600}, {{at, at + cv::Point2d(400, 0),
                                                                      at + cv::Point2d(400, 200),
                                                                      at + cv::Point2d(0, 200)}})));
    std::ofstream(config() / "app_prefs.json") << "not a preferences file";
    for (const char* command : {"scale", "perspective"}) {
        const CliRun run = run_cli({"--config", q(config()), command, "--corners",
                                    "200,200 600,200 600,400 200,400", "--size", "4x2", q(photo)},
                                   home.path());
        EXPECT_EQ(run.status, 1) << command << ": " << run.out << run.err;
        EXPECT_EQ(run.out.find("Scale calibrated!"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("Perspective correction configured"), std::string::npos) << run.out;
        EXPECT_NE(run.err.find((config() / "app_prefs.json").string()), std::string::npos)
            << command << ": " << run.err;
        EXPECT_NE(run.err.find("could not be recorded"), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace orvelle::testing
