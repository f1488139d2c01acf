// orvelle-cli on stores, photos and arguments that would give a wrong or
// empty drawing: each run fails with the reason, writes nothing, and leaves
// the stores as they were.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <regex>
#include <sstream>

#include "../processing/board_photo.h"
#include "calibration/calibration.h"
#include "calibration/spatial_calibration.h"
#include "cli_run.h"
#include "fakes/damaged_pictures.h"
#include "fakes/path_kinds.h"
#include "fakes/temp_home.h"
#include "settings/settings_record.h"
#include "support/atomic_file.h"

namespace orvelle::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// A dark rectangle of `width` x `height` inches at 100 px/inch on an
// 800 x 600 board photo with blur and noise, its top-left corner at `at`.
cv::Mat rectangle_photo(double width, double height, cv::Point2d at = {150.4, 120.7}) {
    // The corners run clockwise from the top-left, in pixels. A 4 x 2 plate at the default place
    // spans 150.4 to 550.4 across and 120.7 to 320.7 down, which is where the corner lists and the
    // expected widths further down come from.
    const std::vector<cv::Point2d> outline{at, at + cv::Point2d(width * 100, 0),
                                           at + cv::Point2d(width * 100, height * 100),
                                           at + cv::Point2d(0, height * 100)};
    return board_photo({800, 600}, {outline});
}

// The lens record of a camera with a plainly barrelled lens, taken at 800 x 600.
Json lens_record() {
    // There is no "quality" entry, so this record names no photo size. A case that needs one adds
    // it with lens_with, or saves a CameraCalibration with its quality set.
    return Json{{"camera_matrix", {{760.0, 0.0, 402.0}, {0.0, 765.0, 297.0}, {0.0, 0.0, 1.0}}},
                {"dist_coeffs", {{-0.2, 0.06, 0.0, 0.0, 0.0}}},
                {"square_size", 1.0},
                {"pattern_size", {6, 8}}};
}

// The stream is a temporary, so the file is flushed and closed when the statement ends, before a
// test starts the program on it. Binary mode keeps the bytes of cut pictures as given, and an
// existing file is replaced as a whole.
void write_text(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// Each test gets a home folder of its own with a config folder inside it. The program runs as a
// separate process, so what a test says to it passes through files and arguments, and what it
// answers is read from its status, its output and the files it leaves.
class RobustCommandLine : public ::testing::Test {
  protected:
    TempDir home;
    fs::path config() const { return home.path() / "config"; }
    fs::path settings() const { return config() / "user_settings.json"; }
    void SetUp() override {
        fs::create_directories(config());
        SettingsRecord record = settings_defaults();
        // The same 100 px/inch at which rectangle_photo draws, so a plate drawn 4 inches wide must
        // come out as 4.0 in a report. A change to one of the two needs the same change to the
        // other.
        record.pixels_per_inch = 100.0;
        write_settings_record(settings(), record);
    }
    // A failed write is an EXPECT because gtest's ASSERT macros can only return from void
    // functions. The path comes back even then, so the test goes on and may fail a second time on
    // the picture that is not there.
    fs::path photo(const std::string& name, const cv::Mat& picture) const {
        const fs::path file = home.path() / name;
        EXPECT_TRUE(cv::imwrite(file.string(), picture));
        return file;
    }
    // With --json the report goes to `out` while messages go to `err`, so tests can parse the one
    // and search the other. The extra arguments are appended last, after the photo and the
    // drawing.
    CliRun trace(const fs::path& photo_file, const fs::path& drawing,
                 const QStringList& extra = {}) const {
        return run_cli(QStringList{"--config", q(config()), "trace", q(photo_file), "-o",
                                   q(drawing), "--json"} +
                           extra,
                       home.path());
    }
};

// --- stored corrections that cannot be used ---

struct BrokenStore {
    const char* name;
    // Relative to the config folder. Naming user_settings.json replaces the settings that SetUp
    // wrote.
    const char* file;
    std::string content;  // written as it is
    // Also a switch: the exact text "pixels_per_inch" makes the test expect that `scale` succeeds
    // and mends the store. Widening the text in such a case would send it down the other branch.
    const char* reason;   // a part of the message
};

// An existing key is replaced and a new one is added, so "camera_matrix" damages the record while
// "quality" extends it. The other entries stay usable, which leaves the changed key as the one
// cause of a refusal.
std::string lens_with(const std::string& key, const Json& value) {
    Json record = lens_record();
    record[key] = value;
    return record.dump();
}

// Starts from the defaults, so the record is complete but for the one value under test. A value
// for one half of the warp brings a usable other half with it, as the two are stored together.
std::string settings_with(const std::string& key, const Json& value) {
    Json record = settings_record_json(settings_defaults());
    // Set before record[key], so a case that tests "pixels_per_inch" itself still gets its own
    // value: with 1e300 the good 100.0 is overwritten.
    record["pixels_per_inch"] = 100.0;
    record[key] = value;
    if (key == "perspective_size")
        record["perspective_matrix"] = Json{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
    // The mirror of the case above: a matrix under test gets a plain 800 x 600 size, so the
    // refusal cannot be for a missing size. half_warp is the helper that breaks the pair on
    // purpose.
    if (key == "perspective_matrix") record["perspective_size"] = Json{800, 600};
    return record.dump();
}

// A record whose warp has lost one half: `missing` is `other`, or left out.
std::string half_warp(const char* missing, const std::optional<Json>& other) {
    // Begins with a whole pair, the size 800 x 600 and an identity matrix, and then damages one
    // half. std::nullopt removes the key, while nullptr becomes a JSON null that stays in the
    // record, so "left out" and "null" are separate cases.
    Json record = Json::parse(settings_with("perspective_size", Json{800, 600}));
    if (other)
        record[missing] = *other;
    else
        record.erase(missing);
    return record.dump();
}

// Joins the fixture's stores and helpers to a BrokenStore parameter. SetUp runs before the test
// body, so a broken file is laid over a working config folder.
class BrokenStores : public RobustCommandLine, public ::testing::WithParamInterface<BrokenStore> {};

// Runs `trace` and then `scale` on the same broken store. Both must name the file, and neither may
// change it, except where the stored scale is the broken value: measuring replaces that value, so
// there `scale` must succeed.
TEST_P(BrokenStores, StopTraceAndScaleWithTheFileNamedAndNothingWritten) {
    const BrokenStore& c = GetParam();
    write_text(config() / c.file, c.content);
    // Read after the broken content is written. When the broken file is the settings file, this
    // holds the broken text, and the last check then asks that it be left exactly so.
    const std::string settings_before = read_file(settings());
    const fs::path plate = photo("plate.png", rectangle_photo(4, 2));

    const CliRun traced = trace(plate, home.path() / "plate.dxf");
    EXPECT_EQ(traced.status, 1) << traced.err;
    EXPECT_NE(traced.err.find((config() / c.file).string()), std::string::npos) << traced.err;
    EXPECT_NE(traced.err.find(c.reason), std::string::npos) << traced.err;
    EXPECT_FALSE(fs::exists(home.path() / "plate.dxf"));
    // Not even an empty JSON report: a script that reads the output gets nothing to take for a
    // result.
    EXPECT_EQ(traced.out, "");

    // These corners are the plate's own, to the pixel: 400 px for 4 inches and 200 px for 2
    // inches, so both sides give 100 px/inch.
    const CliRun scaled = run_cli({"--config", q(config()), "scale", "--corners",
                                   "150,120 550,120 550,320 150,320", "--size", "4x2", q(plate)},
                                  home.path());
    // Wrapped in std::string because == on two char pointers would compare addresses and not the
    // text.
    if (std::string(c.reason) == "pixels_per_inch") {
        // Measuring the scale again is how that store is mended.
        EXPECT_EQ(scaled.status, 0) << scaled.err;
        // 400 px over 4 inches is 100. The half pixel per inch of room is far too little for a
        // scale left at 1e300, 1e-300, 0.5 or 0 to pass.
        EXPECT_NEAR(Json::parse(read_file(settings())).at("pixels_per_inch").get<double>(), 100.0,
                    0.5);
        // Leaves before the checks below, which ask for an unchanged store: here the settings have
        // just been rewritten with the new scale.
        return;
    }
    // The scale would be measured through the same broken chain.
    EXPECT_EQ(scaled.status, 1) << scaled.err;
    EXPECT_NE(scaled.err.find(c.file), std::string::npos) << scaled.err;
    // Compared with the case's own text, so a program that repaired or reformatted the broken file
    // while failing would be caught as well.
    EXPECT_EQ(read_file(config() / c.file), c.content);
    EXPECT_EQ(read_file(settings()), settings_before);
}

// The brackets balance, so the text is well-formed JSON and its depth is what is out of the
// ordinary. 70 levels make 70 lists inside each other within the one object.
std::string nested(int levels) {
    return "{\"camera_matrix\": " + std::string(levels, '[') + std::string(levels, ']') + "}";
}

// The lens cases go from text that is no JSON, through numbers beyond a double (1e999), to
// well-formed records with impossible values. The settings cases do the same for the scale and for
// each half of the warp. The four scale cases give the reason "pixels_per_inch" and so take the
// mending branch of the test. The last argument turns `name` into the test's name, so names must
// be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Stores, BrokenStores,
    ::testing::Values(
        BrokenStore{"lens_not_json", "camera_calibration.json", "{", "cannot be used"},
        BrokenStore{"lens_too_deep", "camera_calibration.json", nested(70), "cannot be used"},
        BrokenStore{"lens_infinite", "camera_calibration.json",
                    R"({"camera_matrix": [[1e999, 0, 1], [0, 1, 1], [0, 0, 1]],
                        "dist_coeffs": [[0, 0, 0, 0, 0]]})",
                    "cannot be used"},
        BrokenStore{"lens_wrong_shape", "camera_calibration.json",
                    lens_with("camera_matrix", Json{{760.0, 0.0}, {0.0, 765.0}}),
                    "3 rows of 3 numbers"},
        BrokenStore{"lens_matrix_of_zeros", "camera_calibration.json",
                    lens_with("camera_matrix", Json{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}),
                    "no camera's"},
        BrokenStore{"lens_matrix_huge", "camera_calibration.json",
                    lens_with("camera_matrix", Json{{1e300, 0, 400}, {0, 1e300, 300}, {0, 0, 1}}),
                    "no camera's"},
        BrokenStore{"lens_distortion_huge", "camera_calibration.json",
                    lens_with("dist_coeffs", Json{{1e10, 0, 0, 0, 0}}), "dist_coeffs"},
        BrokenStore{"lens_photo_size_negative", "camera_calibration.json",
                    lens_with("quality", Json{{"image_size", {-2592, 0}},
                                              {"photographs", 0},
                                              {"no_board", Json::array()},
                                              {"unreadable", Json::array()},
                                              {"views", Json::array()},
                                              {"rms", 0.0},
                                              {"coverage", 0.0},
                                              {"quadrant_coverage",
                                               {{"top-left", 0.0},
                                                {"top-right", 0.0},
                                                {"bottom-left", 0.0},
                                                {"bottom-right", 0.0}}},
                                              {"bootstrap_draws", 0},
                                              {"remaining_error", nullptr}}),
                    "photo size"},
        BrokenStore{"grid_map_not_an_archive", "spatial_calibration.npz", "PK not a zip",
                    "spatial calibration"},
        BrokenStore{"warp_too_large", "user_settings.json",
                    settings_with("perspective_size", Json{40000, 40000}), "perspective_size"},
        BrokenStore{"warp_entries_huge", "user_settings.json",
                    settings_with("perspective_matrix",
                                  Json{{1e308, 0.0, 0.0}, {0.0, 1e308, 0.0}, {0.0, 0.0, 1.0}}),
                    "perspective_matrix"},
        BrokenStore{"scale_huge", "user_settings.json", settings_with("pixels_per_inch", 1e300),
                    "pixels_per_inch"},
        BrokenStore{"scale_vanishing", "user_settings.json",
                    settings_with("pixels_per_inch", 1e-300), "pixels_per_inch"},
        BrokenStore{"scale_below_a_pixel_an_inch", "user_settings.json",
                    settings_with("pixels_per_inch", 0.5), "pixels_per_inch"},
        BrokenStore{"scale_zero", "user_settings.json", settings_with("pixels_per_inch", 0.0),
                    "pixels_per_inch"},
        BrokenStore{"warp_without_size", "user_settings.json",
                    half_warp("perspective_size", std::nullopt), "perspective_size"},
        BrokenStore{"warp_size_null", "user_settings.json", half_warp("perspective_size", nullptr),
                    "perspective_size"},
        BrokenStore{"warp_size_empty", "user_settings.json",
                    half_warp("perspective_size", Json::array()), "perspective_size"},
        BrokenStore{"warp_without_matrix", "user_settings.json",
                    half_warp("perspective_matrix", std::nullopt), "perspective_matrix"},
        BrokenStore{"warp_matrix_null", "user_settings.json",
                    half_warp("perspective_matrix", nullptr), "perspective_matrix"},
        BrokenStore{"warp_matrix_empty", "user_settings.json",
                    half_warp("perspective_matrix", Json::array()), "perspective_matrix"}),
    [](const auto& info) { return std::string(info.param.name); });

// The file is written by the calibration class itself, so it is a proper archive of the right
// shape, 600 rows by 800 columns for an 800 x 600 photo. What is left to refuse is the values.
TEST_F(RobustCommandLine, AGridMapOfNonNumbersStopsTheTrace) {
    {
        SpatialCalibration spatial(config());
        // Only map_x holds NaN. map_y is an ordinary 1.0 throughout, so the message has to name
        // the right one of the two maps.
        spatial.map_x = cv::Mat(600, 800, CV_32F, cv::Scalar(std::nanf("")));
        spatial.map_y = cv::Mat(600, 800, CV_32F, cv::Scalar(1.0f));
        // An ASSERT, since without a saved map the trace would run uncorrected and the checks
        // below would speak about something else.
        ASSERT_TRUE(spatial.save_calibration());
    }
    const CliRun run = trace(photo("plate.png", rectangle_photo(4, 2)), home.path() / "p.dxf");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("map_x holds values that are not pixel positions"), std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(home.path() / "p.dxf"));
}

// --- photos of another size than the calibration's ---

TEST_F(RobustCommandLine, APhotoOfAnotherSizeThanTheLensCalibrationsIsRefused) {
    {
        // Saved through the class and not as lens_record() text, because this record must carry
        // the photo size that the refusal compares with.
        CameraCalibration lens(config());
        lens.camera_matrix = cv::Mat(cv::Matx33d(760, 0, 402, 0, 765, 297, 0, 0, 1));
        lens.dist_coeffs = cv::Mat(cv::Matx<double, 1, 5>(-0.2, 0.06, 0.0, 0.0, 0.0));
        CalibrationQuality quality;
        // The size the calibration was made at. It is the figure the message must show beside the
        // photo's own 648 x 486.
        quality.image_size = {800, 600};
        lens.quality = quality;
        ASSERT_TRUE(lens.save_calibration());
    }
    const cv::Mat taken = rectangle_photo(4, 2);
    cv::Mat scaled;
    // 648 x 486 is 0.81 of 800 x 600 on both sides, so the proportions agree. A check of the
    // aspect ratio alone would let this photo through.
    cv::resize(taken, scaled, {648, 486}, 0, 0, cv::INTER_AREA);
    const CliRun small = trace(photo("small.png", scaled), home.path() / "small.dxf");
    EXPECT_EQ(small.status, 1) << small.err;
    EXPECT_NE(small.err.find("648 x 486"), std::string::npos) << small.err;
    EXPECT_NE(small.err.find("800 x 600"), std::string::npos) << small.err;
    EXPECT_FALSE(fs::exists(home.path() / "small.dxf"));

    // Corners given on such a photo are refused as well, before anything is stored.
    const std::string before = read_file(settings());
    // The corners all lie within 648 x 486, so the run cannot fail because a corner is outside the
    // picture. The size is what must stop it.
    const CliRun scale =
        run_cli({"--config", q(config()), "scale", "--corners", "120,100 440,100 440,260 120,260",
                 "--size", "4x2", q(home.path() / "small.png")},
                home.path());
    EXPECT_EQ(scale.status, 1) << scale.err;
    EXPECT_NE(scale.err.find("648 x 486"), std::string::npos) << scale.err;
    EXPECT_EQ(read_file(settings()), before);

    // The counterpart: the same picture at the calibrated size is traced, which shows that the
    // stored lens is usable and that the size alone caused the refusals above.
    const CliRun full = trace(photo("full.png", taken), home.path() / "full.dxf");
    EXPECT_EQ(full.status, 0) << full.err;
}

// --- drawings of nothing ---

TEST_F(RobustCommandLine, PicturesWithNothingOnTheBoardGiveNoDrawing) {
    // randu leaves out its upper bound, so 256 gives bytes from 0 to 255. Every channel of every
    // pixel is random, and no part has an outline to find.
    cv::Mat noise(600, 800, CV_8UC3);
    cv::randu(noise, cv::Scalar::all(0), cv::Scalar::all(256));
    const struct {
        const char* name;
        cv::Mat picture;
    } cases[] = {{"black", cv::Mat(600, 800, CV_8UC3, cv::Scalar::all(0))}, {"noise", noise}};
    // The cases share one home folder, so picture and drawing are named after the case. A drawing
    // left by one could otherwise be taken for the other's.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path drawing = home.path() / (std::string(c.name) + ".dxf");
        const CliRun run = trace(photo(std::string(c.name) + ".png", c.picture), drawing);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("picture's own frame"), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(drawing));
    }
}

// The identity matrix moves nothing, so the photo's single white pixel fills one place in a frame
// of 1600 x 1000, or 1.6 million pixels. Nearly all of the warped picture comes from outside the
// photo, and its outline must not be taken for a part.
TEST_F(RobustCommandLine, AWhitePhotoWarpedByTheStoredPerspectiveGivesNoDrawing) {
    SettingsRecord record = settings_defaults();
    record.pixels_per_inch = 100.0;
    record.perspective_matrix = cv::Mat(cv::Matx33d(1, 0, 0, 0, 1, 0, 0, 0, 1));
    record.perspective_size = cv::Size(1600, 1000);
    // Replaces the record from SetUp as a whole, which is why the scale is set again above.
    write_settings_record(settings(), record);
    const fs::path drawing = home.path() / "white.dxf";
    const CliRun run =
        trace(photo("white.png", cv::Mat(1, 1, CV_8UC3, cv::Scalar::all(255))), drawing);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("picture's own frame"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(drawing));
}

// The same plate under the same settings is traced with status 0 in
// APartCutByThePicturesEdgeIsFlagged, so the option alone empties this drawing. An empty result
// counts as a failure and leaves no file.
TEST_F(RobustCommandLine, ADrawingWithoutALineIsAFailure) {
    const fs::path drawing = home.path() / "empty.dxf";
    // Every edge of the 4 x 2 plate is shorter than 12 inches.
    const CliRun run =
        trace(photo("plate.png", rectangle_photo(4, 2)), drawing, {"--min-line", "12"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("would hold no line"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(drawing));
}

// A stored brightness or contrast beyond its slider, or a scale beyond any
// camera's, is no drawing's: the trace stops with the key named rather than
// adjust the photo by the slider's end.
struct OutOfRangeValue {
    const char* name;
    const char* key;
    // Kept as JSON so that a case can store an integer, an unsigned or a floating-point number:
    // brightness 101 and contrast 0.49 reach the file as different kinds of number.
    Json stored;
};

class OutOfRangeValues : public RobustCommandLine,
                         public ::testing::WithParamInterface<OutOfRangeValue> {};

// The file is readable and the key has the right type, so only the range is wrong. The message
// must give the file and the key, and the stored value must survive the failed run.
TEST_P(OutOfRangeValues, StopTheTraceWithTheKeyNamed) {
    const OutOfRangeValue& c = GetParam();
    write_text(settings(), settings_with(c.key, c.stored));
    const std::string before = read_file(settings());
    const fs::path drawing = home.path() / "plate.dxf";
    const CliRun traced = trace(photo("plate.png", rectangle_photo(4, 2)), drawing);
    EXPECT_EQ(traced.status, 1) << traced.err;
    EXPECT_NE(traced.err.find(settings().string()), std::string::npos) << traced.err;
    // The key is looked for in quotes with the word that follows, so a message that merely
    // mentions contrast or brightness somewhere does not pass.
    EXPECT_NE(traced.err.find(std::string("\"") + c.key + "\": expected"), std::string::npos)
        << traced.err;
    EXPECT_FALSE(fs::exists(drawing));
    EXPECT_EQ(read_file(settings()), before);
}

// The large values lie where a conversion before the range check would go wrong: 2147483648 is one
// more than a signed 32-bit integer holds, 18446744073709551616 one more than an unsigned 64-bit
// integer holds. 0.49 and 101 are near misses, for a check that is off by a little.
INSTANTIATE_TEST_SUITE_P(
    Stores, OutOfRangeValues,
    ::testing::Values(OutOfRangeValue{"contrast_1e308", "contrast", 1e308},
                      OutOfRangeValue{"contrast_1e30", "contrast", 1e30},
                      OutOfRangeValue{"contrast_2_to_31", "contrast", 2147483648.0},
                      OutOfRangeValue{"contrast_2_to_64", "contrast", 18446744073709551616.0},
                      OutOfRangeValue{"contrast_just_under", "contrast", 0.49},
                      OutOfRangeValue{"brightness_above", "brightness", 101},
                      OutOfRangeValue{"brightness_2_to_31", "brightness", 2147483648u},
                      OutOfRangeValue{"scale_vanishing", "pixels_per_inch", 1e-300}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedNumber {
    const char* name;
    // "{photo}" and "{out}" stand for paths in the test's home folder, which does not exist yet
    // when this table is built. The test puts the real paths in.
    QStringList arguments;
    // 2 in the cases whose expected message begins with the option's name, 1 in the others.
    int status;
    const char* message;
};

class RefusedNumbers : public RobustCommandLine,
                       public ::testing::WithParamInterface<RefusedNumber> {};

// Whichever command the case runs, the same things are checked: status, message, no drawing,
// unchanged settings and no grid map. Commands that would not write one of these files pass that
// check trivially.
TEST_P(RefusedNumbers, AreNamedAndNothingIsWritten) {
    const RefusedNumber& c = GetParam();
    const fs::path plate = photo("plate.png", rectangle_photo(4, 2));
    const std::string before = read_file(settings());
    QStringList arguments{"--config", q(config())};
    // Only an argument that is a placeholder as a whole is replaced. One inside a longer argument
    // would reach the program as it stands.
    for (const QString& argument : c.arguments)
        arguments << (argument == "{photo}" ? q(plate)
                      : argument == "{out}" ? q(home.path() / "out.dxf")
                                            : argument);
    const CliRun run = run_cli(arguments, home.path());
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(home.path() / "out.dxf"));
    EXPECT_EQ(read_file(settings()), before);
    // The file a `grid` run would store its map in. The comparison of the settings would not
    // notice it.
    EXPECT_FALSE(fs::exists(config() / "spatial_calibration.npz"));
}

// The plate of rectangle_photo(4, 2) to the pixel, clockwise from the top-left: 400 x 200 px.
// Given as 4x2 inches it is 100 px/inch.
const char* const kPlateCorners = "150,120 550,120 550,320 150,320";

// Some sizes are refused by themselves and some only by the scale they lead to. 0.002x0.001 is
// within the allowed sides, but 400 px over 0.002 inches is 200000 px/inch, above 100000.
// 5000x2500 is allowed too, but 400 px over 5000 inches is 0.08 px/inch, below 1. The corner cases
// keep to points inside the picture, except the last, whose x of 950 is past the width of 800.
INSTANTIATE_TEST_SUITE_P(
    Arguments, RefusedNumbers,
    ::testing::Values(
        RefusedNumber{"tiny_multiplier",
                      {"trace", "{photo}", "-o", "{out}", "--scale-multiplier", "1e-300"},
                      2,
                      "--scale-multiplier needs a number in range"},
        RefusedNumber{"tiny_y_multiplier",
                      {"trace", "{photo}", "-o", "{out}", "--y-multiplier", "0.001"},
                      2,
                      "--y-multiplier needs a number in range"},
        RefusedNumber{"tiny_tolerance",
                      {"trace", "{photo}", "-o", "{out}", "--style", "outlines",
                       "--outline-tolerance", "1e-9"},
                      2,
                      "--outline-tolerance needs a number in range"},
        RefusedNumber{"tiny_rectangle",
                      {"scale", "--corners", kPlateCorners, "--size", "0.002x0.001", "{photo}"},
                      1,
                      "is above 100000 px/inch"},
        RefusedNumber{"vast_rectangle",
                      {"scale", "--corners", kPlateCorners, "--size", "5000x2500", "{photo}"},
                      1,
                      "is below 1 px/inch"},
        RefusedNumber{"rectangle_smaller_than_any",
                      {"scale", "--corners", kPlateCorners, "--size", "1e-300x1e-300", "{photo}"},
                      2,
                      "--size: The rectangle's sides must be from 0.001 to 10000.0 inches"},
        RefusedNumber{"rectangle_larger_than_any",
                      {"scale", "--corners", kPlateCorners, "--size", "1e300x1e300", "{photo}"},
                      2,
                      "--size: The rectangle's sides must be from 0.001 to 10000.0 inches"},
        RefusedNumber{"rectangle_a_mile_wide",
                      {"scale", "--corners", kPlateCorners, "--size", "1e6x1e6", "{photo}"},
                      2,
                      "--size: The rectangle's sides must be from"},
        RefusedNumber{"one_side_in_millimetres_too_long",
                      {"scale", "--corners", kPlateCorners, "--size", "100x1e9mm", "{photo}"},
                      2,
                      "--size: The rectangle's sides must be from"},
        RefusedNumber{
            "perspective_rectangle_larger_than_any",
            {"perspective", "--corners", kPlateCorners, "--size", "1e300x1e300", "{photo}"},
            2,
            "--size: The rectangle's sides must be from"},
        RefusedNumber{
            "perspective_density_below_a_pixel_an_inch",
            {"perspective", "--corners", kPlateCorners, "--size", "4x2", "--ppi", "0.5", "{photo}"},
            1,
            "must be a number of pixels per inch from 1 to 100000"},
        RefusedNumber{"grid_square_larger_than_the_photo",
                      {"grid", "--spacing", "1e9", "{photo}"},
                      1,
                      "it must come to 4.0 pixels or more and fit twice across the photo"},
        RefusedNumber{"corners_on_one_line",
                      {"scale", "--corners", "0,0 100,0 200,0 300,0", "--size", "4x2", "{photo}"},
                      1,
                      "do not outline a rectangle"},
        RefusedNumber{
            "corners_reversed",
            {"scale", "--corners", "150,120 150,320 550,320 550,120", "--size", "4x2", "{photo}"},
            1,
            "do not outline a rectangle"},
        RefusedNumber{
            "corners_crossed",
            {"scale", "--corners", "150,120 550,320 550,120 150,320", "--size", "4x2", "{photo}"},
            1,
            "do not outline a rectangle"},
        RefusedNumber{"corner_outside",
                      {"perspective", "--corners", "150,120 950,120 550,320 150,320", "--size",
                       "4x2", "{photo}"},
                      1,
                      "The top-right corner (950.0, 120.0) is outside the picture (800 x 600"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- parts the picture's edge cuts ---

TEST_F(RobustCommandLine, APartCutByThePicturesEdgeIsFlagged) {
    // The second plate starts at x = -100.2, so its 400 px end at 299.8 and about 100 px are lost
    // on the left. The 299.8 px that remain are 3.0 inches at 100 px/inch, the width expected
    // below.
    const struct {
        const char* name;
        cv::Point2d at;
        bool cut;
    } cases[] = {{"inside", {150.4, 120.7}, false}, {"cut_left", {-100.2, 120.7}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun run = trace(photo(std::string(c.name) + ".png", rectangle_photo(4, 2, c.at)),
                                 home.path() / (std::string(c.name) + ".dxf"));
        // A cut part is a warning and no failure: the drawing is made and the status stays 0 in
        // both cases.
        ASSERT_EQ(run.status, 0) << run.err;
        const Json report = Json::parse(run.out);
        // The report counts parts from 0 and the message from 1, so parts[0] here is "Part 1" in
        // the check below.
        const Json& part = report.at(0).at("dimensions").at("parts").at(0);
        EXPECT_EQ(part.at("touches_border"), c.cut);
        // Compared with `cut` instead of just searched for, so the warning must appear for the cut
        // part and must be absent for the whole one.
        EXPECT_EQ(run.err.find("Part 1 touches the edge of the picture") != std::string::npos,
                  c.cut)
            << run.err;
        // The cut part measures what is left of it, which is why it is flagged.
        EXPECT_NEAR(part.at("outline").at("width").get<double>(), c.cut ? 3.0 : 4.0, 0.03);
    }
}

// --- every photo its own drawing ---

TEST_F(RobustCommandLine, PhotosOfTheSameNameGetDrawingsOfTheirOwn) {
    // Told apart by their widths: a.png 2 in, a.jpg 3 in, a_2.png 4 in.
    const fs::path a_png = photo("a.png", rectangle_photo(2, 1));
    const fs::path a_jpg = home.path() / "a.jpg";
    // Written without the photo helper, which takes no JPEG quality. At 98 the edges stay sharp
    // enough for the width to be held to 0.03 inch, or 3 px.
    ASSERT_TRUE(cv::imwrite(a_jpg.string(), rectangle_photo(3, 1), {cv::IMWRITE_JPEG_QUALITY, 98}));
    const fs::path a_2 = photo("a_2.png", rectangle_photo(4, 1));
    const fs::path out = home.path() / "drawings";
    const CliRun run = run_cli(
        {"--config", q(config()), "trace", q(a_png), q(a_jpg), q(a_2), "-o", q(out), "--json"},
        home.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const Json report = Json::parse(run.out);
    ASSERT_EQ(report.size(), 3u);
    // A set drops repeats, so its size of 3 at the end proves that the three drawings have
    // different paths.
    std::set<std::string> drawings;
    const double widths[] = {2.0, 3.0, 4.0};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string drawing = report[i].at("drawing");
        drawings.insert(drawing);
        ASSERT_TRUE(fs::exists(drawing)) << drawing;
        // Entry i must have the width of the i-th photo named, which ties each report entry to its
        // own photo and checks the order as well.
        EXPECT_NEAR(report[i]["dimensions"]["parts"][0]["outline"]["width"].get<double>(),
                    widths[i], 0.03);
    }
    EXPECT_EQ(drawings.size(), 3u);
    // Two photos are called "a", and a_2 is a natural name for the second one's drawing. The photo
    // that is really called a_2 must still get a_2.dxf, so a.jpg has to go elsewhere.
    EXPECT_EQ(report[2].at("drawing"), (out / "a_2.dxf").string());
    // Exactly three entries in the folder: no drawing overwritten, and no temporary file left
    // beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 3);
}

// A photo whose name is no UTF-8 (copied from an old Latin-1 disk) is the
// file it names: traced when it is one, and named when it is missing.
TEST_F(RobustCommandLine, APhotoNamedInLatin1IsFoundAndTraced) {
    // \xe9 is one byte, e with an acute accent in Latin-1. A hex escape takes in every hex digit
    // that follows, and here the dot ends it. On its own before a dot the byte is not valid UTF-8.
    const std::string name = "plat\xe9.png";
    const fs::path plate = photo(name, rectangle_photo(4, 2));
    const fs::path drawing = home.path() / "plate.dxf";
    // The shell makes the name's byte: arguments given through Qt are UTF-8.
    const auto run_on = [&](const std::string& errors, std::string* output) {
        // printf's octal \351 is the same byte as \xe9: 3 * 64 + 5 * 8 + 1 = 233. The redirection
        // in `errors` stands inside the braces and so belongs to the program itself. With it the
        // output is the report alone, fit for parsing. Without it the output must hold the error
        // message.
        return run_command("{ HOME=" + home.path().string() + " " + ORVELLE_CLI + " --config " +
                               config().string() + " trace --json " + home.path().string() +
                               "/$(printf 'plat\\351.png') -o " + drawing.string() + errors + "; }",
                           output);
    };
    std::string output;
    ASSERT_EQ(run_on(" 2>/dev/null", &output), 0) << output;
    ASSERT_TRUE(fs::exists(drawing));
    // The report stays JSON (UTF-8) though the name in it is not.
    const Json report = Json::parse(output);
    EXPECT_NEAR(report.at(0)["dimensions"]["parts"][0]["outline"]["width"].get<double>(), 4.0,
                0.03);

    // The same command again with the photo gone. The message must carry the name with its
    // original byte, since that is how the user finds the file.
    fs::remove(plate);
    EXPECT_EQ(run_on("", &output), 1) << output;
    EXPECT_NE(output.find("Photo not found: " + (home.path() / name).string()), std::string::npos)
        << output;
}

struct OddPhoto {
    const char* kind;  // as make_path_kind makes it
    // Empty for "missing", whose message has another wording and does not use it.
    const char* what;  // the message's end
};

class OddPhotoPaths : public RobustCommandLine, public ::testing::WithParamInterface<OddPhoto> {};

// Each command that reads photos says what stands at the path instead of a
// photo, naming it, and fails.
TEST_P(OddPhotoPaths, AreNamedForWhatTheyAre) {
    const fs::path odd = home.path() / "odd.png";
    make_path_kind(GetParam().kind, odd);
    // A path with nothing at it gets the plain "not found" message. For the other kinds something
    // does stand there, and the message must say what it is.
    const std::string message = std::string(GetParam().kind) == "missing"
                                    ? "Photo not found: " + odd.string()
                                    : "Cannot read photo " + odd.string() + ": it is " +
                                          GetParam().what + ", not a picture file";
    const fs::path drawing = home.path() / "out.dxf";
    // The corners for `scale` are ordinary ones, so the run has no reason to fail but the photo.
    // One path serves all three commands, as a refused photo must be left in place.
    const QStringList commands[] = {
        {"--config", q(config()), "trace", q(odd), "-o", q(drawing)},
        {"--config", q(config()), "scale", "--corners", "100,100 700,110 690,500 110,490", "--size",
         "6x4", q(odd)},
        {"--config", q(config()), "lens", q(odd)},
    };
    for (const QStringList& command : commands) {
        // Index 2 is the command's name, after "--config" and its folder.
        SCOPED_TRACE(command[2].toStdString());
        // Opening a named pipe for reading normally waits until something opens it for writing,
        // and nothing here does. The program therefore has to look at the kind of file before it
        // opens it, or this run would not return.
        const CliRun run = run_cli(command, home.path());
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(drawing));
    }
    // `lens` is the command here that would store this file. Checked once after the loop, since
    // nothing in the test removes it.
    EXPECT_FALSE(fs::exists(config() / "camera_calibration.json"));
}

// `kind` is both the word make_path_kind understands and the test's name, so it must be unique and
// fit for a name.
INSTANTIATE_TEST_SUITE_P(Kinds, OddPhotoPaths,
                         ::testing::Values(OddPhoto{"missing", ""}, OddPhoto{"folder", "a folder"},
                                           OddPhoto{"dangling_link", "a link to nothing"},
                                           OddPhoto{"link_loop", "a link loop"},
                                           OddPhoto{"fifo", "a named pipe (FIFO)"}),
                         [](const auto& info) { return std::string(info.param.kind); });

// printf's octal \377 is the byte 0xFF, which occurs in no UTF-8 text. Unlike a photo's name,
// which is only read, an output name like this is refused.
TEST_F(RobustCommandLine, AnOutputNameThatIsNoUtf8IsRefused) {
    const fs::path plate = photo("plate.png", rectangle_photo(4, 2));
    std::string output;
    const int status =
        run_command("HOME=" + home.path().string() + " " + ORVELLE_CLI + " --config " +
                        config().string() + " trace " + plate.string() + " -o " +
                        home.path().string() + "/$(printf 'bad\\377name').dxf",
                    &output);
    EXPECT_NE(status, 0) << output;
    EXPECT_NE(output.find("-o needs a name in valid UTF-8"), std::string::npos) << output;
    // The two entries are the config folder and plate.png, so the run put nothing under any name
    // into the home folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(home.path()), fs::directory_iterator()), 2);
}

// --- found corners given back ---

TEST_F(RobustCommandLine, FoundCornersGivenBackMeasureTheSameScale) {
    // With a distorting lens stored, photo positions and corrected positions differ. Corners
    // printed in corrected positions would be corrected a second time when given back, and the two
    // scales would drift apart.
    write_text(config() / "camera_calibration.json", lens_record().dump());
    const fs::path plate = photo("plate.png", rectangle_photo(4, 2));
    const CliRun found =
        run_cli({"--config", q(config()), "scale", "--find-corners", "--size", "4x2", q(plate)},
                home.path());
    ASSERT_EQ(found.status, 0) << found.err;
    // Read now because the second `scale` run writes its own result over the same key.
    const Json after_find = Json::parse(read_file(settings()));
    std::smatch match;
    // The match refers to the text in found.out and does not copy it, so `found` must live as long
    // as `match` is used, which is until the second run below.
    ASSERT_TRUE(std::regex_search(found.out, match, std::regex("Corners found: ([^\n]+)")))
        << found.out;
    // They are the plate's corners in the photo as taken (drawn at 150.4, 120.7).
    std::istringstream words(match[1].str());
    const cv::Point2d truth[] = {{150.4, 120.7}, {550.4, 120.7}, {550.4, 320.7}, {150.4, 320.7}};
    for (const cv::Point2d& corner : truth) {
        double x = 0, y = 0;
        char comma = 0;
        // Reads one "x,y" pair. The comma goes into a char of its own, and >> skips the space
        // before the next pair.
        ASSERT_TRUE(words >> x >> comma >> y);
        EXPECT_NEAR(x, corner.x, 2.5);
        EXPECT_NEAR(y, corner.y, 2.5);
    }

    const CliRun given =
        run_cli({"--config", q(config()), "scale", "--corners",
                 QString::fromStdString(match[1].str()), "--size", "4x2", q(plate)},
                home.path());
    ASSERT_EQ(given.status, 0) << given.err;
    const double found_scale = after_find.at("pixels_per_inch");
    const double given_scale = Json::parse(read_file(settings())).at("pixels_per_inch");
    // 0.2 percent, or 0.2 px/inch at a scale of 100. That leaves room for the rounding of the
    // printed corners but not for another correction.
    EXPECT_NEAR(given_scale, found_scale, found_scale * 0.002);
}

// --- pictures the reader refuses ---

TEST_F(RobustCommandLine, PicturesCutShortTooLargeOrOfUnknownSizeAreRefused) {
    std::vector<uchar> png;
    ASSERT_TRUE(cv::imencode(".png", rectangle_photo(4, 2), png));
    std::vector<uchar> jpeg;
    ASSERT_TRUE(cv::imencode(".jpg", rectangle_photo(4, 2), jpeg));
    // A PNG whose header claims 30000 x 30000 pixels.
    std::string bomb(png.begin(), png.begin() + 33);
    // A PNG starts with 8 bytes of signature and a header chunk of 25, which makes the 33 bytes
    // kept. Width is at 16 and height at 20, each 4 bytes with the highest first: 30000 is 0x7530,
    // so 0, 0, 0x75, 0x30. That claims 900 megapixels in a tiny file. The header's checksum keeps
    // its old value, so the size must be refused ahead of that mismatch.
    for (int at : {16, 20}) {
        bomb[at] = 0;
        bomb[at + 1] = 0;
        bomb[at + 2] = static_cast<char>(30000 >> 8);
        bomb[at + 3] = static_cast<char>(30000 & 0xFF);
    }
    std::vector<uchar> webp;
    // When the encoder gives no WebP, a short text with the opening marks of one stands in for it
    // below. The expected refusal is the same for both.
    const bool has_webp = cv::imencode(".webp", rectangle_photo(4, 2), webp);
    const struct {
        const char* name;
        // A std::string built from a range keeps zero bytes, which these pictures contain. A plain
        // char pointer would end at the first.
        std::string bytes;
        const char* message;
    } cases[] = {
        {"half.png", std::string(png.begin(), png.begin() + png.size() / 2), "cut short"},
        {"half.jpg", std::string(jpeg.begin(), jpeg.begin() + jpeg.size() / 2), "cut short"},
        // Cut in half and closed again with an end marker: the markers look whole,
        // the coded data is not.
        {"closed.jpg", std::string(jpeg.begin(), jpeg.begin() + jpeg.size() / 2) + "\xFF\xD9",
         "cut short"},
        {"bomb.png", bomb, "pictures larger than 120 megapixels are not opened"},
        {"photo.webp", has_webp ? std::string(webp.begin(), webp.end()) : "RIFF....WEBPVP8 ",
         "not a picture of a kind the program reads"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_text(home.path() / c.name, c.bytes);
        // All cases aim at the same out.dxf. That works because no case may create it, and the
        // check after each run makes sure of it.
        const CliRun run = trace(home.path() / c.name, home.path() / "out.dxf");
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(home.path() / "out.dxf"));
    }
}

TEST_F(RobustCommandLine, PicturesThatEndEarlyGiveNoDrawing) {
    // The picture's name serves as its file name and appears twice in the expected message, once
    // at the end of the path and once before "ends early".
    for (const PictureBytes& picture : pictures_that_end_early(rectangle_photo(4, 2))) {
        SCOPED_TRACE(picture.name);
        const fs::path file = home.path() / picture.name;
        write_text(file, picture.bytes);
        const CliRun run = trace(file, home.path() / "out.dxf");
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("Could not read image file " + file.string() + ": " + picture.name +
                               " ends early"),
                  std::string::npos)
            << run.err;
        EXPECT_FALSE(fs::exists(home.path() / "out.dxf"));
    }
}

// --- what the stores keep ---

TEST_F(RobustCommandLine, WritesKeepKeysOfOtherProgramsAndSetAsideAListStore) {
    const fs::path plate = photo("plate.png", rectangle_photo(4, 2));
    Json stored = Json::parse(read_file(settings()));
    // A key the settings record does not know. The write must carry it over, and not rebuild the
    // file from the known keys alone.
    stored["kept_by_a_newer_version"] = {{"a", 1}};
    write_text(settings(), stored.dump());
    const QStringList scale{"--config",    q(config()), "scale", "--corners",
                            kPlateCorners, "--size",    "4x2",   q(plate)};
    ASSERT_EQ(run_cli(scale, home.path()).status, 0);
    const Json after = Json::parse(read_file(settings()));
    EXPECT_EQ(after.at("kept_by_a_newer_version"), (Json{{"a", 1}}));
    EXPECT_NEAR(after.at("pixels_per_inch").get<double>(), 100.0, 0.5);

    // Valid JSON, but a list has no keys to keep or set. The write moves it aside under another
    // name and starts a fresh object, and the command still succeeds.
    write_text(settings(), "[]");
    const CliRun run = run_cli(scale, home.path());
    ASSERT_EQ(run.status, 0) << run.err;
    int set_aside = 0;
    for (const auto& entry : fs::directory_iterator(config())) {
        // rfind with position 0 can only match at the start, so this asks whether the name begins
        // with the prefix. What follows it is left open.
        if (entry.path().filename().string().rfind("user_settings.json.unreadable-", 0) == 0) {
            EXPECT_EQ(read_file(entry.path()), "[]");
            ++set_aside;
        }
    }
    // Exactly one: the first `scale` run found a usable store and must not have set anything
    // aside.
    EXPECT_EQ(set_aside, 1);
    EXPECT_TRUE(Json::parse(read_file(settings())).is_object());
}

TEST_F(RobustCommandLine, WritingCommandsClearTheirTemporaryFilesLeftByAKill) {
    // The name comes from the program's own support code, so the file looks like one of its
    // interrupted saves and not like some stranger's file in the folder.
    const fs::path left = temporary_path_beside(settings());
    write_text(left, "half a save");
    const fs::path plate = photo("plate.png", rectangle_photo(4, 2));
    ASSERT_EQ(run_cli({"--config", q(config()), "scale", "--corners", kPlateCorners, "--size",
                       "4x2", q(plate)},
                      home.path())
                  .status,
              0);
    EXPECT_FALSE(fs::exists(left));
    // Nor may the command leave this file of its own behind in the config folder.
    EXPECT_FALSE(fs::exists(config() / ".orvelle-cli-write-test"));
}

}  // namespace
}  // namespace orvelle::testing
