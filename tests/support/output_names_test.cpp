#include "support/output_names.h"

#include <gtest/gtest.h>

namespace orvelle {
namespace {

TEST(OutputNames, EveryInputGetsANameNoOtherHas) {
    const struct {
        std::vector<std::string> names;
        std::vector<std::string> expected;
    } cases[] = {
        {{"a", "b"}, {"a", "b"}},
        {{"a", "a", "a"}, {"a", "a_2", "a_3"}},
        // A name of its own is kept; the repeated one goes round it.
        {{"a", "a", "a_2"}, {"a", "a_3", "a_2"}},
        {{"a_2", "a", "a"}, {"a_2", "a", "a_3"}},
        // Windows sees one file for names that differ in case only.
        {{"Part", "part", "PART_2"}, {"Part", "part_3", "PART_2"}},
        {{}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(unique_drawing_names(c.names), c.expected);
}

}  // namespace
}  // namespace orvelle
