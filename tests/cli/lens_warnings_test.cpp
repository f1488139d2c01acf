// A lens calibration whose own quality report warns (few photographs, a
// large remaining error) still serves `trace`, but never in silence: every
// run names the record and its warnings, and every --json entry lists them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>

#include "../calibration/lens_records.h"
#include "../processing/board_photo.h"
#include "cli_run.h"
#include "fakes/temp_home.h"
#include "settings/settings_record.h"

namespace orvelle::testing {
namespace {

namespace fs = std::filesystem;

// A dark 4 x 2 in rectangle at 100 px/inch on an 800 x 600 board photo.
cv::Mat plate_photo() {
    const cv::Point2d at{150.4, 120.7};
    return board_photo({800, 600}, {{at, at + cv::Point2d(400, 0), at + cv::Point2d(400, 200),
                                     at + cv::Point2d(0, 200)}});
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

struct StoredLens {
    const char* name;
    int views;
    std::optional<double> remaining_error;
    // Words the run's line names the warning by, and a part of the warning
    // in --json; both empty for a lens without warnings.
    std::string named;
    std::string warned;
};

class LensWarnings : public ::testing::TestWithParam<StoredLens> {
  protected:
    TempDir home;
    fs::path config() const { return home.path() / "config"; }
    void SetUp() override {
        fs::create_directories(config());
        SettingsRecord record = settings_defaults();
        record.pixels_per_inch = 100.0;
        write_settings_record(config() / "user_settings.json", record);
    }
};

TEST_P(LensWarnings, EveryTraceThroughTheLensSaysWhatItsCalibrationWarnedOf) {
    const StoredLens& c = GetParam();
    ASSERT_TRUE(store_lens(config(), recorded_quality(c.views, c.remaining_error)));
    QStringList photos;
    for (const char* name : {"a.png", "b.png"}) {
        ASSERT_TRUE(cv::imwrite((home.path() / name).string(), plate_photo()));
        photos << q(home.path() / name);
    }
    const CliRun run = run_cli(QStringList{"--config", q(config()), "trace"} + photos +
                                   QStringList{"-o", q(home.path() / "out"), "--json"},
                               home.path());
    // Warned of, not refused: the drawings are made.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::is_regular_file(home.path() / "out" / "a.dxf"));
    const std::string lens_file = (config() / "camera_calibration.json").string();
    const nlohmann::json report = nlohmann::json::parse(run.out);
    ASSERT_EQ(report.size(), 2u);
    if (c.named.empty()) {
        EXPECT_EQ(run.err.find(lens_file), std::string::npos) << run.err;
        for (const auto& entry : report) EXPECT_EQ(entry.at("warnings"), nlohmann::json::array());
        return;
    }
    // Once a run, naming the record and the warning.
    EXPECT_EQ(occurrences(run.err, lens_file), 1u) << run.err;
    const std::size_t line = run.err.find(lens_file);
    const std::string said = run.err.substr(line, run.err.find('\n', line) - line);
    EXPECT_NE(said.find(c.named), std::string::npos) << said;
    for (const auto& entry : report) {
        ASSERT_EQ(entry.at("warnings").size(), 1u) << entry.dump();
        EXPECT_NE(entry["warnings"][0].get<std::string>().find(c.warned), std::string::npos)
            << entry.dump();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lenses, LensWarnings,
    ::testing::Values(StoredLens{"few_views", 5, 0.1, "only 5 photographs", "Only 5 photographs"},
                      StoredLens{"large_remaining_error", 12, 1.37, "remaining error 1.37 px",
                                 "1.37 px is above"},
                      StoredLens{"sound", 12, 0.1, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvelle::testing
