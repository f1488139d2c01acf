/*
 * Checks the two number writers: format_shortest keeps just enough digits to read the same double
 * back, and format_fixed rounds to a given number of decimals.
 */
#include "support/number_format.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace orvelle {
namespace {

TEST(FormatShortest, WritesShortestTextThatReadsBack) {
    // Whole numbers keep ".0". The exponent form starts between 0.0001 and 1e-05 at the small end
    // and is in use at 1e16.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {12.0, "12.0"},
        {0.1, "0.1"},
        {100.0, "100.0"},
        {-6.0, "-6.0"},
        {0.0, "0.0"},
        {1.0 / 3.0, "0.3333333333333333"},
        {0.935, "0.935"},
        {1e-05, "1e-05"},
        {0.0001, "0.0001"},
        {1e16, "1e+16"},
        {123456789.0, "123456789.0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_shortest(c.value), c.text) << c.value;
        EXPECT_EQ(std::strtod(format_shortest(c.value).c_str(), nullptr), c.value);
    }
}

TEST(FormatFixed, RoundsToTheGivenDecimals) {
    EXPECT_EQ(format_fixed(1.5, 1), "1.5");
    EXPECT_EQ(format_fixed(1.0, 1), "1.0");
    EXPECT_EQ(format_fixed(99.0249, 2), "99.02");
    EXPECT_EQ(format_fixed(106.951871657754, 2), "106.95");
    // Rounds to zero but keeps its minus sign.
    EXPECT_EQ(format_fixed(-0.04, 1), "-0.0");
}

}  // namespace
}  // namespace orvelle
