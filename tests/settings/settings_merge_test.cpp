/*
 * Checks how settings saved by another program are combined with the ones this program last saw:
 * the changed keys are found by comparing two JSON records, and their values are then copied over
 * the older record. It also checks that a key can be read back out of a problem line.
 */
#include "settings/settings_merge.h"

#include <gtest/gtest.h>

#include "settings/settings_record.h"

namespace orvelle {
namespace {

using Json = nlohmann::ordered_json;

TEST(SettingsMerge, NamesTheKeysAnotherProgramChangedWithThePerspectiveAsOne) {
    const Json seen = settings_record_json(settings_defaults());
    Json on_disk = seen;
    on_disk["blur_size"] = 7;
    // Just the size differs, yet all three perspective keys are reported, so a merge cannot pair a
    // new size with an old matrix.
    on_disk["perspective_size"] = Json{800, 500};
    on_disk["someone_elses"] = 1;
    const std::vector<std::string> changed = settings_changed_on_disk(seen, on_disk);
    EXPECT_EQ(changed, (std::vector<std::string>{"blur_size", "perspective_matrix",
                                                 "perspective_size", "perspective_px_per_inch"}));
    EXPECT_TRUE(settings_changed_on_disk(seen, seen).empty());

    // Keys outside the changed list keep the value from the first argument, and someone_elses
    // stays out because it was not listed.
    const Json merged = with_keys_from(seen, on_disk, changed);
    EXPECT_EQ(merged.at("blur_size"), 7);
    EXPECT_EQ(merged.at("perspective_size"), (Json{800, 500}));
    EXPECT_EQ(merged.at("brightness"), seen.at("brightness"));
    EXPECT_FALSE(merged.contains("someone_elses"));
}

TEST(SettingsMerge, ProblemLinesNameTheirKey) {
    EXPECT_EQ(problem_key(bad_value_text("perspective_size", "two integers", Json{1, 2, 3})),
              "perspective_size");
    EXPECT_EQ(problem_key("the settings record is not a JSON object"), "");
}

}  // namespace
}  // namespace orvelle
