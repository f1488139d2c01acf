// Stores nested far deeper than any we write must be refused, not crash the
// program at every start.
#include <gtest/gtest.h>

#include <QLabel>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "fakes/app_fixture.h"
#include "settings_test_support.h"
#include "support/json_store.h"

namespace orvelle::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using Kind = ScriptedPrompts::Kind;

// `levels` arrays inside one another around a number.
std::string nested_arrays(int levels) {
    return std::string(static_cast<std::size_t>(levels), '[') + "1" +
           std::string(static_cast<std::size_t>(levels), ']');
}

// The 200 KB file shape that used to overflow the stack.
const std::string kDeep = nested_arrays(100000);

int depth_of(const Json& value) {
    int depth = 0;
    const Json* at = &value;
    while (at->is_structured() && !at->empty()) {
        ++depth;
        at = at->is_array() ? &(*at)[0] : &at->begin().value();
    }
    return depth;
}

TEST(StoreNesting, DepthIsCountedOutsideStringsOnly) {
    TempDir dir;
    const fs::path file = dir.path() / "store.json";
    std::string objects;
    for (int i = 0; i < kMaxStoreNesting - 1; ++i) objects += "{\"k\": ";
    objects += "[1]" + std::string(kMaxStoreNesting - 1, '}');
    const std::string brackets_in_text(500, '[');
    const struct {
        std::string text;
        int depth;  // 0: refused
    } cases[] = {
        {nested_arrays(kMaxStoreNesting), kMaxStoreNesting},
        {nested_arrays(kMaxStoreNesting + 1), 0},
        {objects, kMaxStoreNesting},
        {"{\"a\": " + objects + "}", 0},
        // Brackets inside texts, also after escaped quotes and backslashes.
        {"[\"" + brackets_in_text + "\"]", 1},
        {"[\"\\\"" + brackets_in_text + "\", \"\\\\\", [\"\\\\\\\"[[\"]]", 1},
        // Siblings do not add up: depth is what is open at once.
        {"[" + nested_arrays(40) + ", " + nested_arrays(40) + "]", 41},
        {kDeep, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 120));
        write_text(file, c.text);
        if (c.depth == 0) {
            try {
                read_json_store(file);
                ADD_FAILURE() << "not refused";
            } catch (const std::runtime_error& error) {
                EXPECT_EQ(std::string(error.what()),
                          "store.json: arrays and objects nest deeper than 64 levels");
            }
        } else {
            EXPECT_EQ(depth_of(read_json_store(file)), c.depth);
        }
    }
    // Malformed text is still the parser's to report, unbalanced or not.
    write_text(file, "]]]}{");
    EXPECT_THROW(read_json_store(file), std::runtime_error);
}

class DeepStoresTest : public AppFixture {
  protected:
    fs::path config() const { return config_dir_of(home); }
    void write_deep_stores() {
        write_text(config() / "user_settings.json",
                   "{\"scale_multiplier\": 1.5, \"epsilon\": " + kDeep + "}");
        write_text(config() / "app_prefs.json", "{\"skip_dialogs\": " + kDeep + "}");
        write_text(config() / "presets.json", "{\"Deep\": {\"epsilon\": " + kDeep + "}}");
        write_text(config() / "camera_calibration.json",
                   R"({"camera_matrix": [[1000, 0, 640], [0, 1000, 480], [0, 0, 1]], )"
                   R"("dist_coeffs": )" +
                       kDeep + "}");
    }
};

TEST_F(DeepStoresTest, StartsWithDefaultsAndSaysWhichStoresWereRefused) {
    write_deep_stores();
    StdoutCapture out;
    start();
    const std::string printed = out.take();
    const std::string refused = ": arrays and objects nest deeper than 64 levels\n";
    for (const std::string line : {"Could not load settings: user_settings.json",
                                   "Could not load app preferences: "
                                   "app_prefs.json",
                                   "Error loading calibration: camera_calibration.json"}) {
        EXPECT_NE(printed.find(line + refused), std::string::npos) << line << "\n" << printed;
    }
    // Nothing of a refused file is taken, not even its well-formed keys.
    EXPECT_EQ(app->settings().scale_multiplier, 1.0);
    EXPECT_FALSE(app->skip_dialogs.get());
    EXPECT_EQ(app->widgets().calib_status_label->text(), "Camera Cal: ✗ Not Calibrated");
    EXPECT_TRUE(window->isVisible());
}

TEST_F(DeepStoresTest, PresetCommandsRefuseTheFileAndKeepIt) {
    write_deep_stores();
    start();
    prompts.clear();
    const std::string before = read_file(config() / "presets.json");

    StdoutCapture out;
    app->manage_presets();
    // A damaged presets file is reported as such, not as "no presets yet".
    EXPECT_EQ(prompts.last().kind, Kind::Error);
    EXPECT_NE(prompts.last().text.indexOf("nest deeper than 64 levels"), -1);
    EXPECT_NE(out.take().find("Could not load presets: presets.json: arrays and objects nest "
                              "deeper than 64 levels\n"),
              std::string::npos);

    prompts.answer_text("New");
    app->save_current_as_preset();
    EXPECT_EQ(prompts.last().kind, Kind::Error);
    EXPECT_TRUE(prompts.last().text.startsWith("Could not read the presets file:\n"));
    EXPECT_NE(prompts.last().text.indexOf("nest deeper than 64 levels"), -1);
    EXPECT_EQ(read_file(config() / "presets.json"), before);
}

}  // namespace
}  // namespace orvelle::testing
