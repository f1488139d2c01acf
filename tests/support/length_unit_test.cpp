/*
 * Checks the conversion between inches and millimetres, the unit keys, the rounded texts for
 * lengths and areas, and the parsing of typed lengths. Inches are the common base: to_unit and the
 * text functions take inches, and to_inches leads back. A parsed length keeps the typed number and
 * its unit until inches() converts it.
 */
#include "support/length_unit.h"

#include <gtest/gtest.h>

namespace orvelle {
namespace {

TEST(LengthUnit, ConvertsBothWaysAndNamesItself) {
    EXPECT_EQ(to_unit(4.0, LengthUnit::millimetres), 101.6);
    EXPECT_EQ(to_unit(4.0, LengthUnit::inches), 4.0);
    EXPECT_DOUBLE_EQ(to_inches(101.6, LengthUnit::millimetres), 4.0);
    EXPECT_EQ(to_inches(3.5, LengthUnit::inches), 3.5);
    for (const LengthUnit unit : {LengthUnit::inches, LengthUnit::millimetres}) {
        EXPECT_EQ(unit_from_key(unit_key(unit)), unit);
    }
    EXPECT_STREQ(unit_key(LengthUnit::millimetres), "mm");
    EXPECT_STREQ(unit_key(LengthUnit::inches), "in");
    // Keys must match exactly: other case, a longer word or a leading blank gives no unit.
    for (const char* other : {"", "MM", "cm", "inch", " mm"}) {
        EXPECT_FALSE(unit_from_key(other).has_value()) << other;
    }
}

TEST(LengthUnit, FiguresKeepAThousandthOfAnInchOrAHundredthOfAMillimetre) {
    EXPECT_EQ(length_text(1.0, LengthUnit::inches), "1.000");
    EXPECT_EQ(length_text(1.0, LengthUnit::millimetres), "25.40");
    // 0.0394 in is 1.00076 mm, which two decimals show as 1.00.
    EXPECT_EQ(length_text(0.0394, LengthUnit::millimetres), "1.00");
    EXPECT_EQ(area_text(2.0, LengthUnit::inches), "2.00 sq in");
    // One square inch is 645.16 square millimetres.
    EXPECT_EQ(area_text(2.0, LengthUnit::millimetres), "1290.3 sq mm");
}

TEST(LengthUnit, TypedLengthsTakeAnOptionalUnitAfterTheNumber) {
    const struct {
        const char* text;
        // Unit taken when the text names none; a unit in the text overrides it.
        LengthUnit assumed;
        double value;
        LengthUnit unit;
        // True only if the text itself named the unit, so "100" and "100mm" can be told apart even
        // when both end up in millimetres.
        bool named;
    } cases[] = {
        {"100", LengthUnit::millimetres, 100, LengthUnit::millimetres, false},
        {"4", LengthUnit::inches, 4, LengthUnit::inches, false},
        {"100mm", LengthUnit::inches, 100, LengthUnit::millimetres, true},
        {" 100 mm ", LengthUnit::inches, 100, LengthUnit::millimetres, true},
        {"2.5in", LengthUnit::millimetres, 2.5, LengthUnit::inches, true},
        {"1e2mm", LengthUnit::inches, 100, LengthUnit::millimetres, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<TypedLength> length = parse_length(c.text, c.assumed);
        ASSERT_TRUE(length.has_value());
        EXPECT_EQ(length->value, c.value);
        EXPECT_EQ(length->unit, c.unit);
        EXPECT_EQ(length->named, c.named);
    }
    // Refused are a missing number, an unknown unit, a unit split by a blank and anything after a
    // complete unit.
    for (const char* bad : {"", "mm", "in", "10cm", "10 m m", "ten mm", "10mmmm", "10inmm"}) {
        EXPECT_FALSE(parse_length(bad, LengthUnit::inches).has_value()) << bad;
    }
    EXPECT_DOUBLE_EQ(parse_length("100mm", LengthUnit::inches)->inches(), 100 / 25.4);
}

}  // namespace
}  // namespace orvelle
