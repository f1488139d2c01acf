// The R2010 document on its own: a new drawing, its checks, its initial view.
#include "export/dxf_document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "dxf_readers.h"
#include "export/dxf_view.h"
#include "fakes/temp_home.h"

namespace orvelle::testing {
namespace {

using dxf::DxfDocument;

// Drops the line ends, so text with and without a final newline splits the same way. A caller that
// cares about the last newline has to test it on the text itself.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(DxfDocument, NewDrawingHasEveryStandardResourceAndReadsClean) {
    TempDir dir;
    DxfDocument doc;
    doc.saveas(dir.path() / "empty.dxf");
    const nlohmann::json d = read_with_ezdxf(dir.path() / "empty.dxf");
    EXPECT_EQ(d.at("dxfversion"), "AC1024");
    EXPECT_TRUE(d.at("audit_errors").empty()) << d.at("audit_errors").dump();
    EXPECT_TRUE(d.at("audit_fixes").empty()) << d.at("audit_fixes").dump();
    // The raw section is compared as well because a reader may add standard entries of its own
    // while loading. Here the file may hold layer 0 and no other.
    EXPECT_EQ(d.at("raw").at("file_layers"), nlohmann::json({"0"}));
    EXPECT_EQ(d.at("raw").at("duplicate_handles"), 0);
    EXPECT_TRUE(d.at("raw").at("dangling_owners").empty());
    for (const char* name : {"ByBlock", "ByLayer", "Continuous", "CENTER", "DASHED", "HIDDEN"}) {
        EXPECT_NE(std::find(d.at("linetypes").begin(), d.at("linetypes").end(), name),
                  d.at("linetypes").end())
            << name;
    }
    EXPECT_EQ(d.at("styles"), nlohmann::json({"Standard"}));
    EXPECT_EQ(d.at("dimstyles"), nlohmann::json({"Standard"}));
    EXPECT_EQ(d.at("layouts"), nlohmann::json({"Model", "Layout1"}));
    EXPECT_TRUE(d.at("entities").empty());
}

TEST(DxfDocument, RefusesValuesThatWouldBreakTheFile) {
    DxfDocument doc;
    doc.add_layer("A", 1);
    EXPECT_THROW(doc.add_layer("a", 2), std::invalid_argument);  // names ignore case
    // A DXF value fills exactly one line, so a line break inside a text would shift every group
    // code after it.
    EXPECT_THROW(doc.add_text({"two\nlines", {}, 0.2, "A"}), std::invalid_argument);
    EXPECT_THROW(doc.add_line({{0, 0, 0}, {1, 1, 0}, "B"}), std::invalid_argument);
    // Adding the line must succeed: coordinates are checked when the drawing is written, not when
    // the entity is added. The exception is therefore expected from to_dxf on the next line.
    doc.add_line({{0, 0, 0}, {NAN, 1, 0}, "A"});
    EXPECT_THROW(doc.to_dxf(), std::invalid_argument);
}

TEST(DxfDocument, HeaderValuesKeepTheirGroupCodes) {
    DxfDocument doc;
    doc.header().set("$INSUNITS", 1);
    doc.header().set("$DIMSCALE", 2.5);
    EXPECT_EQ(doc.header().get("$INSUNITS").front().code, 70);
    EXPECT_EQ(doc.header().get("$INSUNITS").front().value, "1");
    EXPECT_EQ(doc.header().get("$DIMSCALE").front().code, 40);
    EXPECT_EQ(doc.header().get("$DIMSCALE").front().value, "2.5");
    // Two different failures: a name the header does not have gives out_of_range, while a known
    // variable given the wrong shape of value gives invalid_argument.
    EXPECT_THROW(doc.header().set("$NOSUCHVAR", 1), std::out_of_range);
    EXPECT_THROW(doc.header().set("$EXTMIN", 1.0), std::invalid_argument);  // a point
}

// The changed lines of a drawing's text as (group code line, new value line).
std::vector<std::pair<std::string, std::string>> changed_values(const std::string& before,
                                                                const std::string& after) {
    const auto old_lines = split_lines(before);
    const auto new_lines = split_lines(after);
    // Not an ASSERT, because those need a function returning void. The loop therefore stops at the
    // shorter of the two texts.
    EXPECT_EQ(old_lines.size(), new_lines.size());
    std::vector<std::pair<std::string, std::string>> changed;
    // Starts at 1 because each value is reported with the line before it. If a group code itself
    // changed, it would be paired with the preceding value and so fail to match the expected list.
    for (std::size_t i = 1; i < std::min(old_lines.size(), new_lines.size()); ++i) {
        if (old_lines[i] != new_lines[i]) changed.emplace_back(old_lines[i - 1], new_lines[i]);
    }
    return changed;
}

TEST(ActiveView, SettingItChangesOnlyTheFourValuesOfTheActiveEntry) {
    TempDir dir;
    DxfDocument doc;
    doc.add_layer("T", 7);
    // Group codes 40 and 41 also occur outside the view entry.
    doc.add_text({"height forty", {1, 2, 0}, 40.0, "T"});
    // Both texts come from the same document, so handles and identifiers must stay the same
    // between two calls of to_dxf for the comparison to work.
    const std::string before = doc.to_dxf();
    doc.set_active_view({1.25, -0.5, 3.0, 2.0});
    const std::string after = doc.to_dxf();
    ASSERT_EQ(after.back(), '\n');
    // The codes keep their leading blanks because lines are compared as written. Whole numbers in
    // real-valued groups keep a decimal, so 3 appears as 3.0.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {" 12", "1.25"}, {" 22", "-0.5"}, {" 40", "3.0"}, {" 41", "2.0"}};
    EXPECT_EQ(changed_values(before, after), expected);

    doc.saveas(dir.path() / "view.dxf");
    const nlohmann::json d = read_with_ezdxf(dir.path() / "view.dxf");
    const auto& view = d.at("active_view");
    EXPECT_EQ(view.at("center"), nlohmann::json({1.25, -0.5}));
    EXPECT_EQ(view.at("height"), 3.0);
    EXPECT_EQ(view.at("aspect_ratio"), 2.0);
}

TEST(ActiveView, AViewThatIsNotFiniteKeepsThePreviousOne) {
    DxfDocument doc;
    doc.set_active_view({1.0, 2.0, 3.0, 4.0});
    const std::string before = doc.to_dxf();
    // The bad value comes last, after three good ones.
    EXPECT_THROW(doc.set_active_view({5.0, 6.0, 7.0, INFINITY}), std::invalid_argument);
    EXPECT_THROW(doc.set_active_view({NAN, 6.0, 7.0, 8.0}), std::invalid_argument);
    // Comparing the whole text shows that all four values are checked before the first is stored.
    // Storing them one by one would leave 5, 6 and 7 behind.
    EXPECT_EQ(doc.to_dxf(), before);
}

TEST(ActiveView, FitCountsLineEndsAndTextInsertionPoints) {
    EXPECT_FALSE(dxf::fit_view({}).has_value());
    // Width 4 and height 0: the ratio would divide by zero, so it falls back to 1. The view height
    // is 0.7 times the larger extent, here 2.8.
    const auto flat = dxf::fit_view({dxf::Line{{0, 1, 0}, {4, 1, 0}, "L"}});
    ASSERT_TRUE(flat.has_value());
    EXPECT_EQ(flat->aspect_ratio, 1.0);  // no height
    EXPECT_DOUBLE_EQ(flat->height, 0.7 * 4);
    // The extents are 1 by 10, giving a height of 0.7 x 10 and a ratio of 1 / 10. The text's own
    // height of 5 is left out, otherwise the top would be at 15 and the centre at 7.5.
    const auto tall =
        dxf::fit_view({dxf::Line{{0, 0, 0}, {1, 0, 0}, "L"}, dxf::Text{"t", {0, 10, 0}, 5.0, "L"}});
    ASSERT_TRUE(tall.has_value());
    EXPECT_DOUBLE_EQ(tall->center_x, 0.5);
    EXPECT_DOUBLE_EQ(tall->center_y, 5.0);
    EXPECT_DOUBLE_EQ(tall->height, 7.0);
    EXPECT_DOUBLE_EQ(tall->aspect_ratio, 0.1);
}

// Each kind of entity counts toward the view: one far from a unit line at
// the origin moves the view's centre to the middle of both.
TEST(ActiveView, EveryKindOfEntityCountsTowardTheFit) {
    // The far entities all reach up to y = 8, so the centre is at y = 4. Text, polyline and circle
    // reach x = 30 and give 15; the line ends at 31 and gives 15.5. The circle gets there only
    // with its radius, 28 + 2 and 6 + 2; its centre alone would give 14 and 3.
    const dxf::Line origin{{0, 0, 0}, {1, 0, 0}, "L"};
    const struct {
        const char* name;
        dxf::Entity far;
        double centre_x, centre_y;
    } cases[] = {
        {"line", dxf::Line{{30, 8, 0}, {31, 8, 0}, "L"}, 15.5, 4.0},
        {"text", dxf::Text{"t", {30, 8, 0}, 1.0, "L"}, 15.0, 4.0},
        {"polyline", dxf::Polyline{{{28, 2, 0}, {30, 8, 0}}, false, "L"}, 15.0, 4.0},
        {"circle", dxf::Circle{{28, 6, 0}, 2.0, "L"}, 15.0, 4.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto view = dxf::fit_view({origin, c.far});
        ASSERT_TRUE(view.has_value());
        EXPECT_DOUBLE_EQ(view->center_x, c.centre_x);
        EXPECT_DOUBLE_EQ(view->center_y, c.centre_y);
    }
}

}  // namespace
}  // namespace orvelle::testing
