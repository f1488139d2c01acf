/*
 * Drives the running app through its settings store: a test changes fields, processor values or
 * sliders, saves them to user_settings.json, then restarts the app or applies a JSON record and
 * checks the file, the widgets and the calls the cameras received. The app, home folder, cameras
 * and prompts come from AppFixture, and app is empty until start() has run, so cameras and
 * hand-written files have to be in place before that call. Two rules are pinned throughout: a
 * missing key takes the record's default, while a refused value is reported by its key and is not
 * applied. The last test does the same for app_prefs.json, which holds the Skip Dialogs flag.
 */
#include "settings/settings_record.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <opencv2/videoio.hpp>

#include "fakes/app_fixture.h"
#include "settings_test_support.h"
#include "support/json_store.h"

namespace orvelle::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// The order is part of the file format: the first test compares it with the order in the saved
// text, and the first-save test compares the number of keys. A key added to the record needs its
// place here as well.
const char* const kKeys[] = {"scale_multiplier",
                             "y_multiplier",
                             "epsilon",
                             "min_line",
                             "max_line",
                             "brightness",
                             "contrast",
                             "focus",
                             "exposure",
                             "camera_index",
                             "pixels_per_inch",
                             "perspective_matrix",
                             "perspective_size",
                             "perspective_px_per_inch",
                             "blur_size",
                             "threshold_method",
                             "threshold_value",
                             "morph_kernel_size",
                             "grayscale_levels",
                             "edge_precision",
                             "simplify_tolerance",
                             "outline_tolerance",
                             "part_thickness",
                             "units"};

// The helpers touch app directly, so set_everything() may only be called after a start.
class SettingsRecordTest : public AppFixture {
  protected:
    // Worked out from home on each call, so a test can write a file here before the app exists and
    // the next start reads it.
    fs::path settings_file() const { return config_dir_of(home) / "user_settings.json"; }

    // Three cameras, so a stored camera index other than 0 opens.
    void start_with_cameras() {
        // The devices must exist before start(), which opens a camera. cv::Scalar(80) sets the
        // first channel to 80 and leaves the other two at 0; the frame is 64 wide and 48 high.
        for (int index : {0, 1, 2})
            cameras.devices[index].frame = cv::Mat(48, 64, CV_8UC3, cv::Scalar(80));
        start();
    }

    // A state far from every default, with reals that tell Python's number
    // form from other shortest forms.
    void set_everything() {
        // The stored state is spread over the settings, the processor, a slider and the app
        // itself. Plain assignments write no file, so a test has to call save_settings()
        // afterwards.
        app->settings().scale_multiplier = 1.0025;
        app->settings().y_multiplier = 0.98;
        app->settings().epsilon = 1e-05;
        app->settings().min_line = 0.05;
        app->settings().max_line = 24.0;
        app->settings().contrast = 1.5;
        app->settings().brightness = -35;
        app->settings().focus = 40;
        app->settings().camera_index = 2;
        // Exposure is set through its slider, and a change there is stored at once. The file
        // therefore exists from this point, but without the values assigned below until the next
        // save.
        app->widgets().exposure_slider->setValue(-9);
        // X and Y differ widely on purpose: after a restart both hold the X value, which shows
        // that the Y value of 12.0 is not in the record.
        app->workspace().processor->set_scale(12345.678901234567, 12.0);
        // The list fills the matrix row by row, so -3e-7 lands in row 1, column 2, the cell that
        // the restart test reads back.
        app->settings().perspective_matrix =
            (cv::Mat_<double>(3, 3) << 1.02, -0.013, 12.5, 0.1, 0.99, -3e-7, 1e-05, 2.5e-06, 1.0);
        // cv::Size takes width first, and the file keeps that order: 1700, then 1100.
        app->settings().perspective_size = cv::Size(1700, 1100);
        app->settings().perspective_px_per_inch = 106.25;
        app->workspace().processor->blur_size = 7;
        app->workspace().processor->threshold_method = "manual";
        app->workspace().processor->threshold_value = 90;
        app->settings().morph_kernel_size = 5;
        app->workspace().processor->grayscale_levels = 64;
        app->workspace().processor->edge_precision = "pixel";
        app->settings().simplify_tolerance = 0.002;
        app->units = LengthUnit::millimetres;
    }
};

// Pins the saved text byte by byte, since key order, indentation and number form all count.
TEST_F(SettingsRecordTest, RecordHasItsKeysInOrderAndTheFileIsWhatPythonWrites) {
    start_with_cameras();
    set_everything();
    ASSERT_TRUE(app->save_settings());
    const std::string text = read_file(settings_file());
    // Json is the ordered variant, which keeps keys as they stand in the text. The plain
    // nlohmann::json would sort them by name and the comparison with kKeys would fail.
    const Json record = Json::parse(text);
    std::vector<std::string> keys;
    for (const auto& item : record.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, std::vector<std::string>(std::begin(kKeys), std::end(kKeys)));
    // Comparing whole texts also covers what the spot checks below leave out, such as separators
    // and the last byte of the file.
    EXPECT_EQ(python_rewrite(settings_file()), text);
    // Spot checks of the number form.
    EXPECT_NE(text.find("\"epsilon\": 1e-05,\n"), std::string::npos);
    // All 17 significant digits must survive, or the scale would come back as a slightly different
    // double.
    EXPECT_NE(text.find("\"pixels_per_inch\": 12345.678901234567,\n"), std::string::npos);
    // Exposure is written as an integer, whereas a whole-numbered real such as 24.0 below keeps
    // its ".0".
    EXPECT_NE(text.find("\"exposure\": -9,\n"), std::string::npos);
    EXPECT_NE(text.find("\"max_line\": 24.0,\n"), std::string::npos);
    // Arrays are spread over lines, one element each, eight spaces deep inside the four of the
    // record.
    EXPECT_NE(text.find("    \"perspective_size\": [\n        1700,\n        1100\n    ],\n"),
              std::string::npos);
    // outline_tolerance and part_thickness are not touched by set_everything(), so 0.005 and 0.0
    // are their start values. The text ends at the closing brace, with no newline after it.
    EXPECT_TRUE(
        text.ends_with(",\n    \"grayscale_levels\": 64,\n    \"edge_precision\": \"pixel\",\n"
                       "    \"simplify_tolerance\": 0.002,\n    \"outline_tolerance\": 0.005,\n"
                       "    \"part_thickness\": 0.0,\n"
                       "    \"units\": \"mm\"\n}"))
        << text;
}

// Saves a full state, starts the app again on the same home folder and follows each value to the
// place where it is used or shown.
TEST_F(SettingsRecordTest, RestartShowsEveryStoredValueInFieldsSlidersLabelsAndCamera) {
    start_with_cameras();
    set_everything();
    ASSERT_TRUE(app->save_settings());
    const std::string saved = read_file(settings_file());

    // Drops the calls of the first run, so that the first opened index checked below belongs to
    // the restart.
    cameras.calls.clear();
    restart();
    EXPECT_EQ(app->settings().scale_multiplier, 1.0025);
    EXPECT_EQ(app->settings().y_multiplier, 0.98);
    EXPECT_EQ(app->settings().epsilon, 1e-05);
    EXPECT_EQ(app->settings().min_line, 0.05);
    EXPECT_EQ(app->settings().max_line, 24.0);
    EXPECT_EQ(app->settings().camera_index, 2);
    // The stored camera has to be the first one opened; opening camera 0 and then switching would
    // fail here.
    EXPECT_EQ(cameras.opened_indices().front(), 2);
    // Only the single value is stored: Y comes back equal to X.
    EXPECT_EQ(app->workspace().processor->pixels_per_inch, 12345.678901234567);
    EXPECT_EQ(app->workspace().processor->pixels_per_inch_x, 12345.678901234567);
    EXPECT_EQ(app->workspace().processor->pixels_per_inch_y, 12345.678901234567);
    // Stops the test if either optional is empty, because the next lines dereference both.
    ASSERT_TRUE(app->settings().perspective_matrix && app->settings().perspective_size);
    EXPECT_EQ(app->settings().perspective_matrix->at<double>(1, 2), -3e-7);
    EXPECT_EQ(*app->settings().perspective_size, cv::Size(1700, 1100));
    EXPECT_EQ(app->settings().perspective_px_per_inch, 106.25);
    EXPECT_EQ(app->workspace().processor->blur_size, 7);
    EXPECT_EQ(app->workspace().processor->threshold_method, "manual");
    EXPECT_EQ(app->workspace().processor->threshold_value, 90);
    EXPECT_EQ(app->settings().morph_kernel_size, 5);
    EXPECT_EQ(app->workspace().processor->grayscale_levels, 64);
    EXPECT_EQ(app->workspace().processor->edge_precision, "pixel");
    EXPECT_EQ(app->settings().simplify_tolerance, 0.002);

    EXPECT_EQ(app->widgets().brightness_slider->value(), -35);
    EXPECT_EQ(app->widgets().brightness_label->text(), "-35");
    EXPECT_EQ(app->settings().contrast, 1.5);
    // The contrast slider works in hundredths: 1.5 is shown at position 150.
    EXPECT_EQ(app->widgets().contrast_slider->value(), 150);
    EXPECT_EQ(app->widgets().contrast_label->text(), "1.5");
    EXPECT_EQ(app->widgets().focus_slider->value(), 40);
    EXPECT_EQ(app->widgets().focus_label->text(), "40");
    EXPECT_EQ(app->widgets().exposure_slider->value(), -9);
    EXPECT_EQ(app->widgets().exposure_label->text(), "-9");
    // The stored exposure has to reach the device that was opened, number 2, and not only the
    // slider.
    EXPECT_EQ(cameras.last_set(2, cv::CAP_PROP_EXPOSURE), -9.0);

    // Start-up writes nothing; a save now writes the same bytes again.
    EXPECT_EQ(read_file(settings_file()), saved);
    // Loading and saving again must lose nothing, so a real that was rounded on the way in would
    // show up as changed bytes.
    ASSERT_TRUE(app->save_settings());
    EXPECT_EQ(read_file(settings_file()), saved);
}

// Shows that the file comes into being with the first change and not with the first start.
TEST_F(SettingsRecordTest, FirstStartWritesNothingAndTheFirstSaveWritesAllKeysWithDefaults) {
    start();
    EXPECT_FALSE(fs::exists(settings_file()));
    app->widgets().brightness_slider->setValue(12);  // a slider move saves
    const Json record = read_json_store(settings_file());
    // One slider move writes the complete record, not just the key that changed.
    EXPECT_EQ(record.size(), std::size(kKeys));
    EXPECT_EQ(record["brightness"], 12);
    EXPECT_EQ(record["edge_precision"], "subpixel");
    EXPECT_EQ(record["simplify_tolerance"], 0.0005);
    EXPECT_EQ(record["exposure"], -6);
    // A missing correction is written as null and its key is kept, so the number of keys is the
    // same with and without one.
    EXPECT_TRUE(record["perspective_matrix"].is_null());
    // The parser would read "100" as an integer; this holds only if the scale was written with a
    // decimal point or exponent.
    EXPECT_TRUE(record["pixels_per_inch"].is_number_float());
}

// Records from before the unit could be chosen load as inches; a unit the
// program does not know is named and leaves the unit as it was.
TEST_F(SettingsRecordTest, UnitsKeyLoadsOldRecordsAsInchesAndRefusesOthers) {
    start();
    EXPECT_EQ(app->units, LengthUnit::inches);
    // The returned list has one message for each refused key, so an empty list means the record
    // was taken without complaint.
    EXPECT_TRUE(app->apply_settings_dict(Json{{"units", "mm"}}).empty());
    EXPECT_EQ(app->units, LengthUnit::millimetres);
    // A refused value differs from a missing one: "cm" leaves millimetres in force, while the
    // record without "units" further down sets inches.
    const std::vector<std::string> refused = app->apply_settings_dict(Json{{"units", "cm"}});
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_NE(refused[0].find("\"units\""), std::string::npos) << refused[0];
    EXPECT_EQ(app->units, LengthUnit::millimetres);
    // The app is in millimetres here, so inches afterwards can only come from the default for the
    // missing key.
    EXPECT_TRUE(app->apply_settings_dict(Json{{"epsilon", 0.002}}).empty());
    EXPECT_EQ(app->units, LengthUnit::inches);

    // Saved and read back at the next start.
    app->units = LengthUnit::millimetres;
    ASSERT_TRUE(app->save_settings());
    EXPECT_EQ(read_json_store(settings_file())["units"], "mm");
    // Moves the running value away from the stored one, so that millimetres after load_settings()
    // must have come from the file.
    app->units = LengthUnit::inches;
    app->load_settings();
    EXPECT_EQ(app->units, LengthUnit::millimetres);
}

// Applying a record replaces the whole state. Each value set first differs from its default, so a
// key that was merely left alone would be noticed.
TEST_F(SettingsRecordTest, PartialRecordTakesDefaultsOfTheRecordAndRemovesThePerspective) {
    start();
    app->settings().perspective_matrix = cv::Mat::eye(3, 3, CV_64F);
    app->settings().perspective_size = cv::Size(10, 10);
    app->workspace().processor->set_scale(50.0, 52.0);
    app->settings().min_line = 0.0;
    app->widgets().exposure_slider->setValue(-11);  // an exposure change is stored at once
    // Has to be read after the slider move above, which itself writes the file; the comparison
    // near the end is against this text.
    const std::string stored_before = read_file(settings_file());
    cameras.calls.clear();
    // A key that the record does not know is passed over without a message.
    EXPECT_TRUE(app->apply_settings_dict(Json{{"epsilon", 0.002}, {"unknown", 1}}).empty());
    EXPECT_EQ(app->settings().epsilon, 0.002);
    EXPECT_EQ(app->settings().min_line, 0.01);
    // Both axes go from 50 and 52 to the single default of 100.
    EXPECT_EQ(app->workspace().processor->pixels_per_inch_x, 100.0);
    EXPECT_EQ(app->workspace().processor->pixels_per_inch_y, 100.0);
    EXPECT_FALSE(app->settings().perspective_matrix);
    EXPECT_FALSE(app->settings().perspective_size);
    // Without "exposure" the slider, its label and the open camera go to -6.
    EXPECT_EQ(app->widgets().exposure_slider->value(), -6);
    EXPECT_EQ(app->widgets().exposure_label->text(), "-6");
    EXPECT_EQ(cameras.last_set(0, cv::CAP_PROP_EXPOSURE), -6.0);
    // The built-in 100 px/inch that the record falls back to was never measured.
    EXPECT_EQ(app->widgets().scale_status_label->text(), "Scale: ✗ Not Calibrated");
    EXPECT_EQ(app->widgets().scale_status_label->styleSheet().indexOf("green"), -1);
    // Applying saves nothing; the extra key is not written back later.
    EXPECT_EQ(read_file(settings_file()), stored_before);
    app->save_settings();
    EXPECT_FALSE(read_json_store(settings_file()).contains("unknown"));
}

// Records from before the output density could be chosen warp at 100 px/inch;
// a density without a correction means nothing and is not kept.
TEST_F(SettingsRecordTest, PerspectiveDensityIsReadWithTheCorrection) {
    // An identity matrix is enough, as the test looks at whether the correction is kept and not at
    // its effect.
    const Json matrix = Json::array(
        {Json::array({1.0, 0.0, 0.0}), Json::array({0.0, 1.0, 0.0}), Json::array({0.0, 0.0, 1.0})});
    const Json size = Json::array({1600, 1000});
    // In each case, corrected says whether a matrix is held after reading, density is the value
    // then in the record, and refused says whether one message is expected.
    const struct {
        const char* name;
        Json stored;
        bool corrected;
        double density;
        bool refused;
    } cases[] = {
        {"former record", Json{{"perspective_matrix", matrix}, {"perspective_size", size}}, true,
         100.0, false},
        {"null density",
         Json{{"perspective_matrix", matrix},
              {"perspective_size", size},
              {"perspective_px_per_inch", nullptr}},
         true, 100.0, false},
        {"chosen density",
         Json{{"perspective_matrix", matrix},
              {"perspective_size", size},
              {"perspective_px_per_inch", 152.5}},
         true, 152.5, false},
        {"no correction", Json{{"perspective_px_per_inch", 152.5}}, false, 100.0, false},
        {"negative density",
         Json{{"perspective_matrix", matrix},
              {"perspective_size", size},
              {"perspective_px_per_inch", -3}},
         false, 77.0, true},
    };
    // Works on read_settings_record() and settings_record_json() directly, without starting the
    // app.
    for (const auto& c : cases) {
        SettingsRecord record = settings_defaults();
        // 77 is expected only in the refused case, so it tells a value left alone from one reset
        // to 100.
        record.perspective_px_per_inch = 77.0;  // what a refused value leaves
        const auto problems = read_settings_record(c.stored, record);
        EXPECT_EQ(problems.empty(), !c.refused) << c.name;
        if (c.refused) {
            ASSERT_EQ(problems.size(), 1u);
            EXPECT_NE(problems[0].find(
                          "\"perspective_px_per_inch\": expected a number from 1.0 to 100000.0"),
                      std::string::npos)
                << problems[0];
        }
        // The correction and its density stand or fall together: with a density of -3 the valid
        // matrix is not taken either.
        EXPECT_EQ(record.perspective_matrix.has_value(), c.corrected) << c.name;
        // A density of 152.5 stored without a matrix is not an error, but it is replaced by 100.
        EXPECT_EQ(record.perspective_px_per_inch, c.density) << c.name;
        // Without a correction the density is written as null whatever the record holds: the
        // refused case still has 77 in memory at this point.
        const Json written = settings_record_json(record);
        if (c.corrected) {
            EXPECT_EQ(written["perspective_px_per_inch"], c.density) << c.name;
        } else {
            EXPECT_TRUE(written["perspective_px_per_inch"].is_null()) << c.name;
        }
    }
}

TEST_F(SettingsRecordTest, AppliedRecordMovesTheSlidersWithoutSavingOrFocusingTheCamera) {
    start();
    // Start-up may already have sent values to the camera; clearing them lets the checks below see
    // only what applying the record sends.
    cameras.calls.clear();
    app->apply_settings_dict(
        Json{{"brightness", 20}, {"contrast", 2.25}, {"focus", 77}, {"exposure", -3}});
    EXPECT_EQ(app->widgets().brightness_slider->value(), 20);
    EXPECT_EQ(app->widgets().brightness_label->text(), "20");
    // 2.25 becomes slider position 225. It lies exactly between 2.2 and 2.3, and the label shows
    // the even digit.
    EXPECT_EQ(app->widgets().contrast_slider->value(), 225);
    EXPECT_EQ(app->widgets().contrast_label->text(), "2.2");  // one decimal, as the label shows it
    EXPECT_EQ(app->widgets().focus_slider->value(), 77);
    EXPECT_EQ(app->widgets().focus_label->text(), "77");
    EXPECT_EQ(app->widgets().exposure_label->text(), "-3");
    EXPECT_EQ(cameras.last_set(0, cv::CAP_PROP_EXPOSURE), -3.0);
    // NaN stands for no focus call since the clear. It needs isnan(), because NaN compares unequal
    // even to itself.
    EXPECT_TRUE(std::isnan(cameras.last_set(0, cv::CAP_PROP_FOCUS)));
    // A user's slider move saves, as the first-save test shows, so moving the sliders from a
    // record has to hold that back.
    EXPECT_FALSE(fs::exists(settings_file()));
}

// Hand-edited stores: every case starts the program on that file.
TEST_F(SettingsRecordTest, HandEditedRecordsNameTheKeyAndKeepEveryOtherStoredValue) {
    // Each record has epsilon before the bad key, and contrast and blur_size after it, so reading
    // that stopped at the first problem would be caught. The boolean case shows that true does not
    // pass as the number 1.
    const struct {
        const char* name;
        const char* record;
        const char* key;  // named in the printed line
    } cases[] = {
        {"text brightness",
         R"({"epsilon": 0.004, "brightness": "high", "contrast": 1.5, "blur_size": 9})",
         "brightness"},
        {"2 x 2 matrix",
         R"({"epsilon": 0.004, "perspective_matrix": [[1, 0], [0, 1]], "perspective_size": [4, 4], "contrast": 1.5, "blur_size": 9})",
         "perspective_matrix"},
        {"null scale",
         R"({"epsilon": 0.004, "pixels_per_inch": null, "contrast": 1.5, "blur_size": 9})",
         "pixels_per_inch"},
        {"zero multiplier",
         R"({"epsilon": 0.004, "scale_multiplier": 0, "contrast": 1.5, "blur_size": 9})",
         "scale_multiplier"},
        {"fractional focus",
         R"({"epsilon": 0.004, "focus": 12.5, "contrast": 1.5, "blur_size": 9})", "focus"},
        {"boolean y multiplier",
         R"({"epsilon": 0.004, "y_multiplier": true, "contrast": 1.5, "blur_size": 9})",
         "y_multiplier"},
        {"size of texts",
         R"({"epsilon": 0.004, "perspective_matrix": [[1,0,0],[0,1,0],[0,0,1]], "perspective_size": ["a", "b"], "contrast": 1.5, "blur_size": 9})",
         "perspective_size"},
        {"huge exposure",
         R"({"epsilon": 0.004, "exposure": 1e12, "contrast": 1.5, "blur_size": 9})", "exposure"},
        {"method number",
         R"({"epsilon": 0.004, "threshold_method": 3, "contrast": 1.5, "blur_size": 9})",
         "threshold_method"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is replaced before the restart, so closing the previous run must not write its
        // own settings over it.
        write_text(settings_file(), c.record);
        // The capture has to begin before the start, because the messages are printed while the
        // app loads its settings.
        StdoutCapture out;
        // Only the first case finds no app yet; the later ones restart the one that is running.
        if (app)
            restart();
        else
            start();
        const std::string printed = out.take();
        EXPECT_NE(printed.find(std::string("Could not load settings: \"") + c.key + "\""),
                  std::string::npos)
            << printed;
        // Values before and after the bad key are in force.
        EXPECT_EQ(app->settings().epsilon, 0.004);
        EXPECT_EQ(app->settings().contrast, 1.5);
        EXPECT_EQ(app->workspace().processor->blur_size, 9);
        EXPECT_EQ(app->widgets().contrast_label->text(), "1.5");
        // Nothing unusable got in.
        EXPECT_NE(app->settings().scale_multiplier, 0.0);
        // A null scale is refused and does not clear the value, so the processor still has a
        // scale.
        EXPECT_TRUE(app->workspace().processor->pixels_per_inch.has_value());
        // In the case with a size of texts the matrix itself is valid, yet it is dropped, because
        // matrix and size are only taken as a pair.
        EXPECT_FALSE(app->settings().perspective_matrix);
        // 12.5 is not rounded to an integer: focus stays at its start value of 128.
        EXPECT_EQ(app->settings().focus, 128);
        EXPECT_EQ(app->settings().brightness, 0);
        // A later save keeps the stored values that could be read.
        app->save_settings();
        // The save writes the state in memory, so the values read from around the bad key must
        // survive in the new file.
        const Json saved = read_json_store(settings_file());
        EXPECT_EQ(saved["epsilon"], 0.004);
        EXPECT_EQ(saved["contrast"], 1.5);
        EXPECT_EQ(saved["blur_size"], 9);
    }
}

// Integers that parse well but exceed their range are refused with the range in the message;
// exposure is the exception and is clamped.
TEST_F(SettingsRecordTest, StoredValuesOutsideTheControlsRangesDoNotReachTheProgram) {
    // A blur this size stalled every processing run for minutes.
    write_text(settings_file(),
               R"({"blur_size": 100001, "brightness": 900, "exposure": -40, "epsilon": 0.004})");
    StdoutCapture out;
    start();
    const std::string printed = out.take();
    EXPECT_NE(printed.find("Could not load settings: \"blur_size\": expected an integer from 1 to "
                           "15, found 100001\n"),
              std::string::npos)
        << printed;
    // A brightness beyond its slider would change every drawing unseen: it
    // is named too, and the start value stays.
    EXPECT_NE(printed.find("\"brightness\": expected an integer from -100 to 100, found 900\n"),
              std::string::npos)
        << printed;
    EXPECT_EQ(app->workspace().processor->blur_size, 5);
    EXPECT_EQ(app->settings().epsilon, 0.004);
    EXPECT_EQ(app->settings().brightness, 0);
    EXPECT_EQ(app->widgets().brightness_label->text(), "0");
    // The camera's exposure is clamped to its slider, as the slider shows it.
    EXPECT_EQ(app->widgets().exposure_slider->value(), -13);
    EXPECT_EQ(cameras.last_set(0, cv::CAP_PROP_EXPOSURE), -13.0);
}

TEST_F(SettingsRecordTest, AnExposureChangeIsStoredAtOnce) {
    start();
    app->widgets().exposure_slider->setValue(-9);
    EXPECT_EQ(read_json_store(settings_file())["exposure"], -9);
    // No save_settings() call comes before this, so -9 can only come from the write made by the
    // slider.
    restart();
    EXPECT_EQ(app->widgets().exposure_slider->value(), -9);
}

TEST_F(SettingsRecordTest, NonFiniteValuesAreNotApplied) {
    start();
    // JSON text has no way to write infinity or NaN, so these values are passed in as a record
    // built in memory.
    const double inf = std::numeric_limits<double>::infinity();
    const auto errors =
        app->apply_settings_dict(Json{{"scale_multiplier", inf},
                                      {"y_multiplier", std::nan("")},
                                      {"contrast", -inf},
                                      {"pixels_per_inch", inf},
                                      {"perspective_matrix", {{1, 0, 0}, {0, inf, 0}, {0, 0, 1}}},
                                      {"perspective_size", {10, 10}},
                                      {"blur_size", 3}});
    // Seven keys give five messages: blur_size is good, and perspective_size is dropped with its
    // matrix without a message of its own.
    ASSERT_EQ(errors.size(), 5u);
    for (const char* key : {"scale_multiplier", "y_multiplier", "contrast", "pixels_per_inch",
                            "perspective_matrix"}) {
        bool named = false;
        // The message must begin with the quoted key, hence position 0 and not just any match.
        for (const std::string& error : errors)
            named |= error.find(std::string("\"") + key + "\"") == 0;
        EXPECT_TRUE(named) << key;
    }
    EXPECT_EQ(app->settings().scale_multiplier, 1.0);
    EXPECT_EQ(app->settings().y_multiplier, 1.0);
    EXPECT_EQ(app->settings().contrast, 1.0);
    EXPECT_EQ(app->workspace().processor->pixels_per_inch, 100.0);
    EXPECT_FALSE(app->settings().perspective_matrix);
    EXPECT_EQ(app->workspace().processor->blur_size, 3);
    // And the record still saves.
    EXPECT_TRUE(app->save_settings());
}

TEST_F(SettingsRecordTest, UnreadableRecordsLeaveTheStartValues) {
    // The first three texts fail as a whole in the parser, so the message names the file. The
    // array is valid JSON of the wrong kind and gets its own message.
    const struct {
        const char* name;
        const char* content;
        const char* printed;
    } cases[] = {
        {"truncated", "{\n    \"scale_multiplier\": 1.5,\n    \"y_mul",
         "Could not load settings: user_settings.json: "},
        {"empty", "", "Could not load settings: user_settings.json: "},
        {"overflowing number", R"({"epsilon": 1e999})",
         "Could not load settings: user_settings.json: "},
        {"array", "[1, 2]", "Could not load settings: the settings record is not a JSON object\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_text(settings_file(), c.content);
        StdoutCapture out;
        if (app)
            restart();
        else
            start();
        EXPECT_NE(out.take().find(c.printed), std::string::npos);
        // The truncated text holds a complete scale_multiplier of 1.5, but nothing is taken from a
        // file that does not parse.
        EXPECT_EQ(app->settings().scale_multiplier, 1.0);
        EXPECT_EQ(app->settings().epsilon, 0.001);
        // The start value, which is the record's default as everywhere else.
        EXPECT_EQ(app->settings().min_line, 0.01);
        // A bad file must not keep the program from opening its window.
        EXPECT_TRUE(window->isVisible());
    }
}

TEST_F(SettingsRecordTest, FailedWritesKeepThePreviousFileAndPrintTheReason) {
    start();
    app->settings().epsilon = 0.003;
    ASSERT_TRUE(app->save_settings());
    const std::string before = read_file(settings_file());
    // Differs from the saved 0.003, so a write that went through would change the file.
    app->settings().epsilon = 0.009;
    {
        // A full disk: the temporary file cannot be written.
        FileSizeLimit limit(64);
        std::string error;
        // The reason is handed back through the pointer. The limit ends with this block, so the
        // later writes fail for their own reason.
        EXPECT_FALSE(app->save_settings(&error));
        EXPECT_NE(error.find("user_settings.json"), std::string::npos) << error;
    }
    EXPECT_EQ(read_file(settings_file()), before);
    EXPECT_EQ(app->settings().epsilon, 0.009);  // the running value stays
    // The failed save must also clear away its temporary file.
    for (const auto& entry : fs::directory_iterator(config_dir_of(home))) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos);
    }

    // A file that cannot be replaced.
    fs::remove(settings_file());
    // A directory with something in it takes the file's place; a file cannot be renamed over it,
    // which makes the save fail.
    fs::create_directories(settings_file() / "occupied");
    StdoutCapture out;
    // The slider's save is not asked for by a caller who could take the error, so the reason goes
    // to standard output.
    app->widgets().brightness_slider->setValue(30);
    EXPECT_EQ(out.take().rfind("Could not save settings: ", 0), 0u);
    EXPECT_EQ(app->settings().brightness, 30);
}

TEST_F(SettingsRecordTest, SaveCurrentAsDefaultSavesThenSaysSo) {
    start();
    // Assigning the field saves nothing, so 48.0 in the file comes from save_current_as_default().
    app->settings().max_line = 48.0;
    prompts.clear();
    app->save_current_as_default();
    EXPECT_EQ(read_json_store(settings_file())["max_line"], 48.0);
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.last().kind, ScriptedPrompts::Kind::Info);
    EXPECT_EQ(prompts.last().title, "Saved");
    EXPECT_EQ(prompts.last().text,
              "Current settings saved as default.\n\nThese will load automatically next time you "
              "start the app.\n\nMost changes are saved as you make them; this also keeps the "
              "ones that are not: a loaded preset and the exposure.");

    // A failed write is not reported as saved.
    fs::remove(settings_file());
    fs::create_directories(settings_file() / "occupied");
    prompts.clear();
    app->save_current_as_default();
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.last().kind, ScriptedPrompts::Kind::Error);
    // 24 is the length of the fixed part of the message; the reason that follows it is left open.
    EXPECT_EQ(prompts.last().text.left(24), "Could not save settings:");
}

TEST_F(SettingsRecordTest, SkipDialogsIsStoredOnEachToggleAndLoadedAtStart) {
    start();
    const fs::path prefs = config_dir_of(home) / "app_prefs.json";
    // Looks the entry up anew on each call, because restart() replaces the app and an action kept
    // from before would belong to the old menu.
    const auto skip_action = [this]() -> QAction* {
        for (QAction* action : app->widgets().process_menu->actions()) {
            if (menu_text(action).startsWith("Skip Dialogs")) return action;
        }
        ADD_FAILURE() << "no Skip Dialogs entry";
        return nullptr;
    };
    skip_action()->trigger();
    // Comparing the whole text pins the other preferences too: a toggle writes them all, with
    // their defaults.
    EXPECT_EQ(read_file(prefs),
              "{\n    \"skip_dialogs\": true,\n    \"recent_images\": [],\n    "
              "\"scale_source\": \"default\",\n    \"scale_assumes\": {\n        \"lens\": false,\n"
              "        \"perspective\": false\n    },\n    \"drawing_type\": \"lines\",\n    "
              "\"per_part_drawings\": false\n}");
    restart();
    EXPECT_TRUE(app->skip_dialogs.get());
    EXPECT_TRUE(skip_action()->isChecked());
    skip_action()->trigger();
    EXPECT_EQ(read_file(prefs),
              "{\n    \"skip_dialogs\": false,\n    \"recent_images\": [],\n    "
              "\"scale_source\": \"default\",\n    \"scale_assumes\": {\n        \"lens\": false,\n"
              "        \"perspective\": false\n    },\n    \"drawing_type\": \"lines\",\n    "
              "\"per_part_drawings\": false\n}");

    // An empty object is silent and gives false. A wrong type, broken text or an array gives false
    // with a message, and an extra key does not disturb the flag.
    const struct {
        const char* content;
        bool expected;
        bool printed;
    } cases[] = {{"{}", false, false},
                 {R"({"skip_dialogs": "yes"})", false, true},
                 {R"({"skip_dialogs": tr)", false, true},
                 {"[true]", false, true},
                 {R"({"skip_dialogs": true, "x": 1})", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        write_text(prefs, c.content);
        StdoutCapture out;
        restart();
        EXPECT_EQ(app->skip_dialogs.get(), c.expected);
        EXPECT_EQ(out.take().find("Could not load app preferences: ") != std::string::npos,
                  c.printed);
    }

    // A store that cannot be written: the flag keeps its new value for this run.
    fs::remove(prefs);
    fs::create_directories(prefs / "occupied");
    // The last case above left the flag true, so the toggle takes it to false although the write
    // fails.
    const bool before = app->skip_dialogs.get();
    StdoutCapture out;
    skip_action()->trigger();
    EXPECT_NE(out.take().find("Could not save app preferences: "), std::string::npos);
    EXPECT_EQ(app->skip_dialogs.get(), !before);
}

}  // namespace
}  // namespace orvelle::testing
