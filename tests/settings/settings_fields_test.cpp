// The settings record on its own: reading, defaults and writing, without the
// application around it.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <stdexcept>

#include "settings/settings_record.h"
#include "settings_test_support.h"
#include "support/json_store.h"

namespace orvelle::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Every value away from its default, with reals whose Python form differs
// from other shortest forms.
SettingsRecord unusual_record() {
    // Starting from the defaults gives a valid record even for fields not set below.
    SettingsRecord record = settings_defaults();
    record.scale_multiplier = 1.0025;
    record.y_multiplier = 0.98;
    record.epsilon = 0.0025;
    record.min_line = 0.05;
    record.max_line = 24.0;
    record.brightness = -35;
    record.contrast = 1.5;
    record.focus = 40;
    record.exposure = -9;
    record.camera_index = 2;
    // Needs all its digits: written with fewer, it would read back as a different number. The
    // matrix below has small numbers such as -3e-7 for the form of the exponent.
    record.pixels_per_inch = 12345.678901234567;
    record.perspective_matrix =
        (cv::Mat_<double>(3, 3) << 1.02, -0.013, 12.5, 0.1, 0.99, -3e-7, 1e-05, 2.5e-06, 1.0);
    record.perspective_size = cv::Size(1700, 1100);
    record.blur_size = 7;
    record.threshold_method = "manual";
    record.threshold_value = 90;
    record.morph_kernel_size = 5;
    record.grayscale_levels = 64;
    record.edge_precision = "pixel";
    record.simplify_tolerance = 0.00125;
    return record;
}

// Compares the records as they would be stored, because cv::Mat has no == that yields one true or
// false. A field that is not written would go unnoticed, which is why the test of the table checks
// the keys themselves.
void expect_same(const SettingsRecord& a, const SettingsRecord& b) {
    EXPECT_EQ(settings_record_json(a), settings_record_json(b));
}

// Gives each test its own temporary folder. file() only names a path in it; the file does not
// exist until a test writes it.
class SettingsFieldsTest : public ::testing::Test {
  protected:
    TempDir folder;
    fs::path file() const { return folder.path() / "user_settings.json"; }
};

TEST_F(SettingsFieldsTest, TheTableNamesEachKeyOnceAndDrivesTheWrittenOrder) {
    std::vector<std::string> table_keys;
    // A set drops repeats, so a key listed twice in the table makes it smaller than the vector.
    std::set<std::string> distinct;
    for (const SettingField& field : settings_fields()) {
        table_keys.push_back(field.key);
        distinct.insert(field.key);
    }
    // The number has to be raised together with the table when a setting is added.
    EXPECT_EQ(table_keys.size(), 24u);
    EXPECT_EQ(distinct.size(), table_keys.size());
    std::vector<std::string> written_keys;
    // Json is ordered_json here, which keeps keys in the order they were inserted; the plain json
    // type would sort them and the comparison with the table would say nothing about the written
    // order.
    const Json written = settings_record_json(unusual_record());
    for (const auto& item : written.items()) written_keys.push_back(item.key());
    EXPECT_EQ(written_keys, table_keys);
}

TEST_F(SettingsFieldsTest, AnEmptyRecordGivesEveryDefault) {
    // Starts from changed values, so a key missing from a stored record must put its field back to
    // the default rather than leave it alone. A missing file behaves differently and keeps the
    // record.
    SettingsRecord record = unusual_record();
    EXPECT_TRUE(read_settings_record(Json::object(), record).empty());
    expect_same(record, settings_defaults());
    // The defaults as the store shows them.
    const Json stored = settings_record_json(settings_defaults());
    EXPECT_EQ(stored["scale_multiplier"], 1.0);
    EXPECT_EQ(stored["epsilon"], 0.001);
    EXPECT_EQ(stored["min_line"], 0.01);
    EXPECT_EQ(stored["max_line"], 12.0);
    EXPECT_EQ(stored["focus"], 128);
    EXPECT_EQ(stored["exposure"], -6);
    EXPECT_EQ(stored["pixels_per_inch"], 100.0);
    EXPECT_TRUE(stored["perspective_matrix"].is_null());
    EXPECT_TRUE(stored["perspective_size"].is_null());
    EXPECT_EQ(stored["blur_size"], 5);
    EXPECT_EQ(stored["threshold_value"], 127);
    EXPECT_EQ(stored["grayscale_levels"], 256);
    EXPECT_EQ(stored["edge_precision"], "subpixel");
    EXPECT_EQ(stored["simplify_tolerance"], 0.0005);
}

TEST_F(SettingsFieldsTest, WrittenFileIsWhatPythonWritesAndReadsBackWhole) {
    const SettingsRecord written = unusual_record();
    write_settings_record(file(), written);
    const std::string text = read_file(file());
    // Python reads the file and writes it again; equal text means that indentation, number forms
    // and line ends agree to the byte.
    EXPECT_EQ(python_rewrite(file()), text);
    EXPECT_NE(text.find("\"pixels_per_inch\": 12345.678901234567,\n"), std::string::npos);
    // The twelve blanks come from three levels of four: the record, the matrix and its row. The
    // number has Python's two-digit exponent, -3e-07 and not -3e-7, and no comma because it ends
    // its row.
    EXPECT_NE(text.find("            -3e-07\n"), std::string::npos);

    // Loaded over the defaults, so a match with the written record can only come from the file.
    SettingsRecord loaded = settings_defaults();
    EXPECT_TRUE(load_settings_record(file(), loaded).empty());
    expect_same(loaded, written);
    // Exact equality: the text must carry enough digits to give back the same double.
    EXPECT_EQ(loaded.perspective_matrix->at<double>(1, 2), -3e-7);
    // Writing what was read gives the same bytes.
    write_settings_record(file(), loaded);
    EXPECT_EQ(read_file(file()), text);
}

TEST_F(SettingsFieldsTest, MissingFileKeepsTheRecordAndAnUnreadableOneThrows) {
    SettingsRecord record = unusual_record();
    // A missing file is no problem to report, and the record keeps its values instead of going
    // back to the defaults.
    EXPECT_TRUE(load_settings_record(file(), record).empty());
    expect_same(record, unusual_record());

    // The text breaks off after the comma, so it is not valid JSON. This throws instead of
    // returning a problem, and the record must not be half changed when it does.
    write_text(file(), "{\"epsilon\": 0.002,");
    EXPECT_THROW(load_settings_record(file(), record), std::runtime_error);
    expect_same(record, unusual_record());
}

TEST_F(SettingsFieldsTest, BadValueKeepsTheCurrentOneAndNamesTheKey) {
    // Covers values of the wrong type as well as ones out of range: true is not taken as the
    // number 1, 2.5 is not rounded for an integer, and null is refused for the keys listed with it
    // here.
    const struct {
        const char* key;
        Json value;
    } cases[] = {
        {"scale_multiplier", 0},
        {"y_multiplier", true},
        {"epsilon", "fine"},
        {"brightness", 2.5},
        {"focus", 1e12},
        {"camera_index", nullptr},
        {"pixels_per_inch", nullptr},
        {"threshold_method", 3},
        {"perspective_matrix", Json::array({Json::array({1, 0}), Json::array({0, 1})})},
        {"perspective_size", Json::array({0, 10})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // The other keys of the same record still apply.
        Json stored = {{"max_line", 30.0},
                       {"perspective_matrix", Json::array({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}})},
                       {"perspective_size", Json::array({8, 6})},
                       {"grayscale_levels", 16}};
        // Replaces a good value when the case is one of the two perspective keys; otherwise it
        // adds the bad one beside the good ones.
        stored[c.key] = c.value;
        SettingsRecord record = unusual_record();
        const std::vector<std::string> problems = read_settings_record(stored, record);
        ASSERT_EQ(problems.size(), 1u);
        // rfind with start 0 can match only at the beginning, so this checks that the line starts
        // with the quoted key and "expected".
        EXPECT_EQ(problems.front().rfind(std::string("\"") + c.key + "\": expected ", 0), 0u)
            << problems.front();
        EXPECT_EQ(record.max_line, 30.0);
        EXPECT_EQ(record.grayscale_levels, 16);
        const SettingsRecord before = unusual_record();
        const Json now = settings_record_json(record);
        const Json was = settings_record_json(before);
        // Matrix and size are accepted or refused as a pair. With a bad matrix, the good size of 8
        // by 6 is dropped too, because a new size with the old matrix would not belong together.
        if (std::string(c.key).starts_with("perspective")) {
            EXPECT_EQ(now["perspective_matrix"], was["perspective_matrix"]);
            EXPECT_EQ(now["perspective_size"], was["perspective_size"]);
        } else {
            EXPECT_EQ(now[c.key], was[c.key]);
            // With the bad value elsewhere, the perspective of the stored record does apply,
            // replacing 1700 by 1100.
            EXPECT_EQ(*record.perspective_size, cv::Size(8, 6));
        }
    }
}

TEST_F(SettingsFieldsTest, HalfAPerspectiveIsABadValueOfTheMissingKey) {
    const Json matrix = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
    const Json size = {10, 10};
    // A part counts as missing when its key is absent, null or an empty array. nullptr gives an
    // optional that holds JSON null, which is not the same as nullopt, where the key is not
    // written at all.
    const struct {
        std::optional<Json> matrix;  // nullopt: the key left out
        std::optional<Json> size;
        const char* missing;
    } cases[] = {
        {nullptr, size, "perspective_matrix"},       {Json::array(), size, "perspective_matrix"},
        {std::nullopt, size, "perspective_matrix"},  {matrix, nullptr, "perspective_size"},
        {matrix, Json::array(), "perspective_size"}, {matrix, std::nullopt, "perspective_size"},
    };
    for (const auto& c : cases) {
        Json stored = {{"x", 1}};
        if (c.matrix) stored["perspective_matrix"] = *c.matrix;
        if (c.size) stored["perspective_size"] = *c.size;
        SCOPED_TRACE(stored.dump());
        SettingsRecord record = unusual_record();
        const auto problems = read_settings_record(stored, record);
        // One line in total: the half that is present is not reported, and the unknown key "x"
        // adds none.
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems.front().rfind(std::string("\"") + c.missing + "\": expected ", 0), 0u)
            << problems.front();
        // The record's own correction stays, as for any bad value.
        EXPECT_EQ(*record.perspective_size, *unusual_record().perspective_size);
    }
}

TEST_F(SettingsFieldsTest, PerspectiveOfNeitherPartIsNoneAndExtraKeysAreIgnored) {
    // The record starts with a perspective, so its absence below means that null and an empty
    // array together clear it; half a pair would have kept it.
    SettingsRecord record = unusual_record();
    EXPECT_TRUE(
        read_settings_record(
            Json{{"perspective_matrix", nullptr}, {"perspective_size", Json::array()}, {"x", 1}},
            record)
            .empty());
    EXPECT_FALSE(record.perspective_matrix);
    EXPECT_FALSE(record.perspective_size);
    EXPECT_FALSE(settings_record_json(record).contains("x"));

    // An array instead of an object gives a single line for the whole record, not one for each
    // key.
    const auto problems = read_settings_record(Json::array({1, 2}), record);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems.front(), "the settings record is not a JSON object");
}

TEST_F(SettingsFieldsTest, StoredValuesOutsideTheControlsRangesAreRefusedOrClamped) {
    // refuse: the key keeps the record's value and one line names it.
    // clamp: the camera's slider values land at the end of the slider.
    const struct {
        const char* key;
        Json stored;
        std::optional<Json> clamped;  // nullopt: refused
    } cases[] = {
        {"blur_size", 100001, std::nullopt},
        {"blur_size", 0, std::nullopt},
        {"grayscale_levels", 1, std::nullopt},
        {"grayscale_levels", 257, std::nullopt},
        {"morph_kernel_size", 13, std::nullopt},
        {"camera_index", 3, std::nullopt},
        {"camera_index", -1, std::nullopt},
        {"scale_multiplier", 2.5, std::nullopt},
        {"y_multiplier", -1.0, std::nullopt},
        {"min_line", -0.01, std::nullopt},
        {"min_line", 1.5, std::nullopt},
        {"max_line", 0.0, std::nullopt},
        {"pixels_per_inch", -120.0, std::nullopt},
        {"threshold_method", "fancy", std::nullopt},
        {"edge_precision", "subpixels", std::nullopt},
        {"edge_precision", 1, std::nullopt},
        {"simplify_tolerance", -0.0001, std::nullopt},
        {"simplify_tolerance", 0.5, std::nullopt},
        {"pixels_per_inch", 0.0, std::nullopt},
        {"pixels_per_inch", 1e-300, std::nullopt},
        {"pixels_per_inch", 0.999, std::nullopt},
        {"pixels_per_inch", 100000.5, std::nullopt},
        {"pixels_per_inch", 1.0, 1.0},
        {"pixels_per_inch", 100000.0, 100000.0},
        // Brightness, contrast, the threshold and the simplification shape
        // the drawing: taken at a slider's end, they would change it unseen.
        {"brightness", 250, std::nullopt},
        {"brightness", -250, std::nullopt},
        {"contrast", 0.1, std::nullopt},
        {"contrast", 7.0, std::nullopt},
        {"contrast", 1e308, std::nullopt},
        {"contrast", 1e30, std::nullopt},
        {"contrast", 2147483648.0, std::nullopt},
        {"contrast", 18446744073709551616.0, std::nullopt},
        {"contrast", 3.0, 3.0},
        {"threshold_value", 999, std::nullopt},
        {"threshold_value", -1, std::nullopt},
        {"epsilon", 0.5, std::nullopt},
        {"epsilon", -0.001, std::nullopt},
        // The camera's own controls steer the live picture, which shows them.
        {"focus", 300, 255},
        {"focus", -4, 0},
        {"exposure", 5, -1},
        {"exposure", -40, -13},
        {"threshold_method", "adaptive", "adaptive"},  // still a method of its own
    };
    // Each value is read together with a good max_line, so a refusal can be seen to stop at its
    // own key.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.stored.dump());
        SettingsRecord record = unusual_record();
        const auto problems =
            read_settings_record(Json{{c.key, c.stored}, {"max_line", 30.0}}, record);
        const Json now = settings_record_json(record);
        // A clamped entry also covers values accepted as they are, such as contrast 3.0. A value
        // taken at the slider's end, focus 300 becoming 255 for example, is not reported as a
        // problem.
        if (c.clamped) {
            EXPECT_TRUE(problems.empty());
            EXPECT_EQ(now[c.key], *c.clamped);
        } else {
            ASSERT_EQ(problems.size(), 1u);
            EXPECT_EQ(problems.front().rfind(std::string("\"") + c.key + "\": expected ", 0), 0u);
            EXPECT_EQ(now[c.key], settings_record_json(unusual_record())[c.key]);
        }
        // For the max_line case the list above names the key twice and the first one counts, so
        // 0.0 is what gets tested and 30.0 never applies.
        if (std::string(c.key) != "max_line") {
            EXPECT_EQ(record.max_line, 30.0);
        }
    }
}

TEST_F(SettingsFieldsTest, RefusedValuesAreNamedWithTheRangeAndOnlyTheTypeOfAnArray) {
    SettingsRecord record = unusual_record();
    // A deeply nested value is described by its type, not written out.
    Json nested = Json::array();
    // Wraps the empty array 200 times. Written out, it would put 402 brackets into the message;
    // the expected line says just "an array".
    for (int depth = 0; depth < 200; ++depth) nested = Json::array({nested});
    const auto problems = read_settings_record(Json{{"blur_size", 100001},
                                                    {"scale_multiplier", 0},
                                                    {"threshold_method", "fancy"},
                                                    {"focus", nested},
                                                    {"camera_index", Json::object({{"a", 1}})}},
                                               record);
    // Keys left out of the record are not problems; they take their defaults silently.
    ASSERT_EQ(problems.size(), 5u);
    // The lines do not follow the order of the JSON given above, where blur_size comes first but
    // is reported fourth.
    EXPECT_EQ(problems[0], "\"scale_multiplier\": expected a number from 0.01 to 2.0, found 0");
    EXPECT_EQ(problems[1], "\"focus\": expected an integer from 0 to 255, found an array");
    EXPECT_EQ(problems[2], "\"camera_index\": expected an integer from 0 to 2, found an object");
    EXPECT_EQ(problems[3], "\"blur_size\": expected an integer from 1 to 15, found 100001");
    // Where a setting takes a fixed set of words, the line lists them in place of a range, and the
    // text that was found is quoted, unlike a number.
    EXPECT_EQ(problems[4],
              "\"threshold_method\": expected one of \"otsu\", \"adaptive\", \"manual\", found "
              "\"fancy\"");
}

}  // namespace
}  // namespace orvelle::testing
