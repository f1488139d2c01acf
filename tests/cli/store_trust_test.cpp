// orvelle-cli on stores and photos that are no regular files, and on scales
// that do not hold for the drawing: nothing blocks, and no drawing of wrong
// or unmeasured sizes goes out without a word.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <optional>

#include "../processing/board_photo.h"
#include "cli_run.h"
#include "fakes/path_kinds.h"
#include "fakes/temp_home.h"
#include "settings/settings_record.h"

namespace orvelle::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// A dark 4 x 2 inch plate at 100 px/inch on an 800 x 600 board photo.
cv::Mat plate_photo() {
    // At 100 px/inch the 400 x 200 px offsets make the 4 x 2 inches. The corner sits at a fraction
    // of a pixel, so the sides run from 150.4 to 550.4 across and from 120.7 to 320.7 down,
    // between whole pixels.
    const cv::Point2d at(150.4, 120.7);
    return board_photo({800, 600}, {{at, at + cv::Point2d(400, 0), at + cv::Point2d(400, 200),
                                     at + cv::Point2d(0, 200)}});
}

// Every test gets its own home folder with the plate photo in it and an empty config folder. The
// tests put the stores they need there first, run the command line on them, then judge it by exit
// status, output and whether the drawing exists.
class StoreTrust : public ::testing::Test {
  protected:
    TempDir home;
    fs::path config() const { return home.path() / "config"; }
    fs::path drawing() const { return home.path() / "plate.dxf"; }
    void SetUp() override {
        // The folder has to exist before any store is written, since an output file stream creates
        // the file but not its parent folder.
        fs::create_directories(config());
        ASSERT_TRUE(cv::imwrite(photo().string(), plate_photo()));
    }
    fs::path photo() const { return home.path() / "plate.png"; }
    // Starts from the defaults, so the scale is the one figure a caller chooses. It writes the
    // settings file but no preferences, so the stored scale has no origin beside it.
    void store_scale(double pixels_per_inch) const {
        SettingsRecord record = settings_defaults();
        record.pixels_per_inch = pixels_per_inch;
        write_settings_record(config() / "user_settings.json", record);
    }
    void write_json(const char* file, const Json& value) const {
        // The stream is a temporary that closes at the end of the statement, so the whole text is
        // on disk before a command is started.
        std::ofstream(config() / file, std::ios::binary) << value.dump();
    }
    // The drawing goes to the same path on every call, so a test that traces more than once has to
    // remove the old drawing first, or its existence proves nothing.
    CliRun trace(const fs::path& photo_file) const {
        return run_cli(
            {"--config", q(config()), "trace", q(photo_file), "-o", q(drawing()), "--json"},
            home.path());
    }
};

#ifndef _WIN32
// --- stores that are no regular files ---

struct StoreKind {
    const char* file;
    // A word that make_path_kind understands; it also ends the name of the generated test.
    const char* kind;
    bool needed;  // trace stops on it; otherwise it only names nothing
};

// StoreTrust already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class IrregularStores : public StoreTrust, public ::testing::WithParamInterface<StoreKind> {};

TEST_P(IrregularStores, NeitherBlockNorPassForStores) {
    const StoreKind& c = GetParam();
    // Gives the cases about the other stores sound settings, so that a failure there comes from
    // the odd store. In the user_settings.json cases this file is itself removed and replaced
    // below.
    store_scale(100.0);
    const fs::path store = config() / c.file;
    // The name must be free before something else is put there. For stores that were never written
    // this removes nothing and is no error.
    fs::remove(store);
    // Opening a named pipe to read normally waits for a writer, and none ever comes here, so a
    // command that simply opened the store would hang.
    make_path_kind(c.kind, store);

    const CliRun traced = trace(photo());
    const CliRun status = run_cli({"--config", q(config()), "status"}, home.path());
    // The preferences cases end here: both commands must succeed with a folder or a pipe in the
    // place of app_prefs.json.
    if (!c.needed) {
        EXPECT_EQ(traced.status, 0) << traced.err;
        EXPECT_TRUE(fs::exists(drawing()));
        EXPECT_EQ(status.status, 0) << status.err;
        return;
    }
    EXPECT_EQ(traced.status, 1) << traced.err;
    EXPECT_NE(traced.err.find(store.string()), std::string::npos) << traced.err;
    EXPECT_NE(traced.err.find("is not a regular file"), std::string::npos) << traced.err;
    EXPECT_FALSE(fs::exists(drawing()));
    // The status is checked for the settings file alone; for the two calibration stores this test
    // expects nothing of it.
    if (std::string(c.file) == "user_settings.json") {
        EXPECT_EQ(status.status, 1) << status.err;
        EXPECT_NE(status.err.find("is not a regular file"), std::string::npos) << status.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, IrregularStores,
                         ::testing::Values(StoreKind{"user_settings.json", "fifo", true},
                                           StoreKind{"user_settings.json", "folder", true},
                                           StoreKind{"user_settings.json", "link_loop", true},
                                           StoreKind{"camera_calibration.json", "fifo", true},
                                           StoreKind{"camera_calibration.json", "folder", true},
                                           StoreKind{"spatial_calibration.npz", "fifo", true},
                                           StoreKind{"spatial_calibration.npz", "folder", true},
                                           StoreKind{"app_prefs.json", "fifo", false},
                                           StoreKind{"app_prefs.json", "folder", false}),
                         [](const auto& info) {
                             // GoogleTest takes only letters, digits and underscores in a
                             // parameter name, and each must be unique, hence file plus kind with
                             // the dots replaced: user_settings.json and fifo give
                             // user_settings_json_fifo.
                             std::string name =
                                 std::string(info.param.file) + "_" + info.param.kind;
                             for (char& c : name)
                                 if (c == '.') c = '_';
                             return name;
                         });

// --- photos that are no regular files ---

TEST_F(StoreTrust, PhotosThatAreNoFilesAreRefusedWithThePathAndWhatTheyAre) {
    // With a usable scale stored, the photo is what is left for the trace to refuse.
    store_scale(100.0);
    const struct {
        const char* kind;
        const char* what;
    } cases[] = {
        {"folder", "a folder"},
        {"fifo", "a named pipe"},
        {"link_loop", "a link loop"},
        {"dangling_link", "a link to nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // The odd path still ends in .png, so it cannot be refused for its extension.
        const fs::path odd = home.path() / (std::string(c.kind) + ".png");
        make_path_kind(c.kind, odd);
        // One command that draws and one that corrects, as both read a photo. The corners are the
        // plate's own, cut to whole pixels.
        for (const QStringList& command :
             {QStringList{"trace", q(odd), "-o", q(drawing())},
              QStringList{"perspective", "--corners", "150,120 550,120 550,320 150,320", "--size",
                          "4x2", q(odd)}}) {
            const CliRun run = run_cli(QStringList{"--config", q(config())} + command, home.path());
            EXPECT_EQ(run.status, 1) << run.err;
            EXPECT_NE(run.err.find(odd.string()), std::string::npos) << run.err;
            EXPECT_NE(run.err.find(c.what), std::string::npos) << run.err;
            EXPECT_FALSE(fs::exists(drawing()));
        }
    }
}
#endif

// --- a scale measured on lens-corrected pictures, with no lens left ---

// The lens record of a camera with a plainly barrelled lens, taken at 800 x 600.
Json lens_record() {
    // The coefficients stand in OpenCV's order, and the negative first one gives the barrel shape.
    // At half a focal length from the centre, 380 px across, the factor is 1 - 0.2 * 0.25 + 0.06 *
    // 0.0625 = 0.954, which pulls the point in by about 18 px.
    return Json{{"camera_matrix", {{760.0, 0.0, 402.0}, {0.0, 765.0, 297.0}, {0.0, 0.0, 1.0}}},
                {"dist_coeffs", {{-0.2, 0.06, 0.0, 0.0, 0.0}}},
                {"square_size", 1.0},
                {"pattern_size", {6, 8}}};
}

// Preferences that give the scale an origin and record whether the pictures it was measured on
// were lens-corrected. No case here assumes a perspective correction.
Json prefs_assuming_lens(bool lens) {
    return {{"scale_source", "rectangle"},
            {"scale_assumes", {{"lens", lens}, {"perspective", false}}}};
}

TEST_F(StoreTrust, AScaleFromLensCorrectedPicturesNeedsTheLensCalibration) {
    store_scale(100.0);
    const fs::path lens = config() / "camera_calibration.json";
    const struct {
        const char* kind;  // of the lens calibration; "regular": a sound one
        bool scale_assumes_lens;
        const char* refusal;  // empty: traced
    } cases[] = {
        {"regular", true, ""},
        {"missing", false, ""},
        {"missing", true, "is missing"},
        {"dangling_link", true, "is a link to nothing"},
        {"link_loop", true, "is a link loop"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + (c.scale_assumes_lens ? " lens" : " no lens"));
        // Clears what the round before left. fs::remove takes away a link itself without following
        // it, so looping and dangling links go too. The path is copied because concat changes it
        // in place.
        for (const fs::path& old : {lens, fs::path(lens).concat(".other"), drawing()})
            fs::remove(old);
        write_json("app_prefs.json", prefs_assuming_lens(c.scale_assumes_lens));
        if (std::string(c.kind) == "regular")
            write_json("camera_calibration.json", lens_record());
        else
            make_path_kind(c.kind, lens);

        const CliRun run = trace(photo());
        // An empty refusal marks the rounds that must draw: the calibration is there, or the scale
        // never relied on it.
        if (std::string(c.refusal).empty()) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_TRUE(fs::exists(drawing()));
            continue;
        }
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("lens-corrected"), std::string::npos) << run.err;
        // Path and reason must stand together, as in "camera_calibration.json is missing", so that
        // the message tells which file to restore.
        EXPECT_NE(run.err.find(lens.string() + " " + c.refusal), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(drawing()));
        // Even with --json a refused trace prints no report.
        EXPECT_EQ(run.out, "");
    }
}

// --- the built-in scale ---

TEST_F(StoreTrust, ADrawingAtTheBuiltInScaleSaysSoEveryTime) {
    const struct {
        const char* name;
        std::optional<std::string> settings;  // nullopt: no file
        std::optional<Json> prefs;
        // What the report must say. Two cases store identical settings and differ only in the
        // preferences, so the origin decides it and not the figure; an origin without usable
        // settings does not count either.
        bool calibrated;
    } cases[] = {
        {"no_settings", std::nullopt, std::nullopt, false},
        {"settings_not_an_object", "[1, 2]", std::nullopt, false},
        {"built_in_value_stored", settings_record_json(settings_defaults()).dump(), std::nullopt,
         false},
        {"measured_on_a_rectangle", settings_record_json(settings_defaults()).dump(),
         prefs_assuming_lens(false), true},
        // The preferences tell of a scale whose file is gone.
        {"no_settings_beside_a_scale_origin", std::nullopt, prefs_assuming_lens(false), false},
        {"settings_not_an_object_beside_a_scale_origin", "null", prefs_assuming_lens(false), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The photo lies beside the config folder, not in it, so it survives this.
        fs::remove_all(config());
        fs::create_directories(config());
        if (c.settings) std::ofstream(config() / "user_settings.json") << *c.settings;
        if (c.prefs) write_json("app_prefs.json", *c.prefs);
        // The second run meets whatever the first left in the config folder, and the notice must
        // not have worn off.
        for (int run_number = 0; run_number < 2; ++run_number) {
            fs::remove(drawing());
            const CliRun run = trace(photo());
            ASSERT_EQ(run.status, 0) << run.err;
            const Json report = Json::parse(run.out);
            // Stops the test before report[0] is read from an empty list.
            ASSERT_EQ(report.size(), 1u);
            EXPECT_EQ(report[0].at("scale_calibrated"), c.calibrated);
            const bool said = run.err.find(photo().string() +
                                           ": drawn at the built-in scale of "
                                           "100.00 px/inch") != std::string::npos;
            EXPECT_EQ(said, !c.calibrated) << run.err;
        }
    }
}

// --- stored settings that cannot be used ---

TEST_F(StoreTrust, AStoredSettingThatCannotBeUsedStopsTheTraceNotTheStatus) {
    const struct {
        // The key in user_settings.json, which the error must also name.
        const char* key;
        Json value;
        const char* option;  // gives the value instead
    } cases[] = {
        {"blur_size", 99, "--blur=5"},
        {"threshold_value", 300, "--threshold=otsu"},
        {"epsilon", 5.0, "--epsilon=0.001"},
        {"outline_tolerance", 1.0, "--outline-tolerance=0.005"},
        {"edge_precision", "fuzzy", "--edges=pixel"},
        {"units", "furlongs", "--units=mm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        fs::remove(drawing());
        // Writes a fresh record each round, so the bad value of the round before is gone and
        // exactly one setting is wrong.
        store_scale(100.0);
        Json stored = Json::parse(read_file(config() / "user_settings.json"));
        stored[c.key] = c.value;
        write_json("user_settings.json", stored);

        const CliRun traced = trace(photo());
        EXPECT_EQ(traced.status, 1) << traced.err;
        EXPECT_NE(traced.err.find((config() / "user_settings.json").string()), std::string::npos)
            << traced.err;
        EXPECT_NE(traced.err.find(std::string("The setting ") + c.key), std::string::npos)
            << traced.err;
        EXPECT_FALSE(fs::exists(drawing()));
        EXPECT_TRUE(traced.out.empty()) << traced.out;

        // The status still reports.
        const CliRun status = run_cli({"--config", q(config()), "status"}, home.path());
        EXPECT_EQ(status.status, 0) << status.err;

        // An option that gives the value draws with it.
        const CliRun given =
            run_cli({"--config", q(config()), "trace", q(photo()), "-o", q(drawing()), c.option},
                    home.path());
        // The bad value is still in the file, so the option has to take its place before the
        // stored setting is judged.
        EXPECT_EQ(given.status, 0) << given.err;
        EXPECT_TRUE(fs::exists(drawing()));
    }
}

// The counterpart of the test above: a trace reads no camera, so an odd camera index in the same
// file must not stop it.
TEST_F(StoreTrust, ASettingTheTraceDoesNotUseDoesNotStopIt) {
    store_scale(100.0);
    Json stored = Json::parse(read_file(config() / "user_settings.json"));
    stored["camera_index"] = 9;
    write_json("user_settings.json", stored);
    const CliRun traced = trace(photo());
    EXPECT_EQ(traced.status, 0) << traced.err;
    EXPECT_TRUE(fs::exists(drawing()));
}

}  // namespace
}  // namespace orvelle::testing
