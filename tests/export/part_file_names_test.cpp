// The names of drawings written per part, made and recognised alike: the
// command line refuses outputs by them before the parts are known.
#include <gtest/gtest.h>

#include <string>

#include "export/drawing_export.h"

namespace orvelle {
namespace {

TEST(PartFileNames, EveryNumberADrawingReachesIsRecognised) {
    for (const std::string drawing : {"/out/cut.svg", "cut", "/x/Jos\xc3\xa9.part.dxf"}) {
        for (const int number : {1, 7, 42, 1000}) {
            const std::string made = part_file_name(drawing, number);
            EXPECT_TRUE(is_part_file_name(drawing, std::filesystem::path(made).filename())) << made;
        }
    }
}

TEST(PartFileNames, OtherNamesAreNot) {
    struct Case {
        const char* drawing;
        const char* name;
    };
    for (const Case& c :
         {Case{"/out/cut.svg", "cut.svg"}, Case{"/out/cut.svg", "cut_part.svg"},
          Case{"/out/cut.svg", "cut_part0.svg"}, Case{"/out/cut.svg", "cut_part01.svg"},
          Case{"/out/cut.svg", "cut_part1001.svg"}, Case{"/out/cut.svg", "cut_part1.dxf"},
          Case{"/out/cut.svg", "cut_part1x.svg"}, Case{"/out/cut.svg", "cut_part-1.svg"},
          Case{"/out/cut.svg", "scut_part1.svg"},
          Case{"/out/cut.svg", "cut_part1.svg.orvelle-tmp-0123abcd-1"},
          Case{"cut", "cut_part2.svg"}}) {
        EXPECT_FALSE(is_part_file_name(c.drawing, c.name)) << c.drawing << " " << c.name;
    }
}

}  // namespace
}  // namespace orvelle
