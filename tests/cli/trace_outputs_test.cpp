// orvelle-cli trace writes only drawings: never over a photo, a store or one
// of its own drawings, and never one format under the other's extension.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <opencv2/imgcodecs.hpp>

#include "../processing/board_photo.h"
#include "cli_run.h"
#include "fakes/temp_home.h"
#include "settings/settings_record.h"
#include "support/atomic_file.h"

namespace orvelle::testing {
namespace {

namespace fs = std::filesystem;

// Runs the trace command in a throwaway home folder and checks which files it refuses to write,
// which format it writes and which leftovers it clears. A shared fixture lays out a config folder,
// draws a photo of one plate and starts the command. Two tables drive the refusals: one of outputs
// that collide with a photo, a store or another drawing, the other of extensions that do or don't
// fit the style. Refusals are judged by exit status 2, the error text and the files on disk. A
// last test ages temporary files to see which ones a run removes.
void write_text(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// Every file below `folder` with its content.
std::map<fs::path, std::string> contents(const fs::path& folder) {
    // Links are recorded by their target, not read through, so a link replaced by a plain file
    // shows up as a change even if the content is the same. The link test has to come first
    // because is_regular_file follows links. Folders are not recorded.
    std::map<fs::path, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_symlink()) {
            files[entry.path()] = "-> " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            files[entry.path()] = read_file(entry.path());
        }
    }
    return files;
}

// gtest builds a new fixture for each test, so each case starts with its own home folder. What
// follows the second access label is public because the setup functions in the clash table are not
// members and reach the fixture through a const reference.
class TraceOutputs : public ::testing::Test {
  protected:
    TempDir home;
    fs::path config() const { return home.path() / "config"; }
    void SetUp() override {
        fs::create_directories(config());
        SettingsRecord record = settings_defaults();
        // Matches the photo drawn below: its 300 x 200 pixel outline is 3 x 2 in at this scale.
        record.pixels_per_inch = 100.0;
        write_settings_record(config() / "user_settings.json", record);
        write_text(config() / "presets.json", "{}");
    }

  public:
    // A 3 x 2 in plate at 100 px/inch.
    fs::path photo(const std::string& name) const {
        // The corner lies between pixels, and the plate ends at (450.4, 320.7), well inside the
        // 800 x 600 picture.
        const cv::Point2d at{150.4, 120.7};
        const std::vector<cv::Point2d> outline{
            at, at + cv::Point2d(300, 0), at + cv::Point2d(300, 200), at + cv::Point2d(0, 200)};
        const fs::path file = home.path() / name;
        // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning
        // void. The image format follows from the extension in `name`.
        EXPECT_TRUE(cv::imwrite(file.string(), board_photo({800, 600}, {outline})));
        return file;
    }
    CliRun trace(const QStringList& photos, const QString& out,
                 const QStringList& extra = {}) const {
        // Everything in `extra` lands after -o, so the style options reach the command as its last
        // arguments.
        return run_cli(
            QStringList{"--config", q(config()), "trace"} + photos + QStringList{"-o", out} + extra,
            home.path());
    }
};

// --- outputs that name an input, a store or another output ---

struct Clash {
    // Used as the test's name suffix, so it must be unique in the table and hold just letters,
    // digits and underscores.
    const char* name;
    // Makes the photos and whatever else the case needs under `home`,
    // returns the photos and -o.
    std::function<std::pair<QStringList, fs::path>(const TraceOutputs&, const fs::path& home)>
        setup;
    QStringList extra;
    const char* message;             // a part of it
    std::vector<std::string> named;  // in quotes, below home, it must hold them too
};
// gtest finds this by argument-dependent lookup and prints the case's name in failures instead of
// the struct's raw bytes.
void PrintTo(const Clash& c, std::ostream* out) { *out << c.name; }

class ClashingOutputs : public TraceOutputs, public ::testing::WithParamInterface<Clash> {};

// The snapshot is taken after the setup has made its photos and links and before the run, so any
// difference afterwards comes from the command. The quoted names are compared as spelled: for
// "./plate.png" the error must keep the "/./" and not show a tidied path.
TEST_P(ClashingOutputs, AreRefusedBeforeAnythingIsWrittenNamingBothFiles) {
    const Clash& c = GetParam();
    const auto [photos, out] = c.setup(*this, home.path());
    const std::map<fs::path, std::string> before = contents(home.path());

    const CliRun run = trace(photos, q(out), c.extra);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    for (const std::string& name : c.named) {
        const std::string quoted = "\"" + (home.path() / name).string() + "\"";
        EXPECT_NE(run.err.find(quoted), std::string::npos) << quoted << ": " << run.err;
    }
    EXPECT_EQ(contents(home.path()), before) << "nothing written, nothing replaced";
}

std::pair<QStringList, fs::path> one(const fs::path& photo, const fs::path& out) {
    return {{q(photo)}, out};
}

// The table is built before any fixture or temporary folder exists, so paths are not stored in it
// but made by each setup function once its test runs. The cases cover the same few refusals
// reached by different routes: plain names, other spellings, links and names the command derives
// itself.
const Clash kClashes[] = {
    {"ThePhotoItself",
     [](const TraceOutputs& t, const fs::path& h) {
         return one(t.photo("plate.png"), h / "plate.png");
     },
     {},
     "would replace the photo",
     {"plate.png", "plate.png"}},
    {"ThePhotoSpelledWithDot",
     [](const TraceOutputs& t, const fs::path& h) {
         // Joining paths keeps the dot, so the two names differ as text although they lead to the
         // same file.
         return one(t.photo("plate.png"), h / "." / "plate.png");
     },
     {},
     "would replace the photo",
     {"./plate.png", "plate.png"}},
    {"ThePhotoReachedFromASubFolder",
     [](const TraceOutputs& t, const fs::path& h) {
         // The folder has to exist, or "x/.." would not resolve on a POSIX system.
         fs::create_directories(h / "x");
         return one(t.photo("plate.png"), h / "x" / ".." / "plate.png");
     },
     {},
     "would replace the photo",
     {"x/../plate.png", "plate.png"}},
    {"ALinkToThePhoto",
     [](const TraceOutputs& t, const fs::path& h) {
         const fs::path photo = t.photo("plate.png");
         // The link ends in .dxf, the default style's own extension, so the refusal can't be put
         // down to the extension.
         fs::create_symlink(photo, h / "drawing.dxf");
         return one(photo, h / "drawing.dxf");
     },
     {},
     "would replace the photo",
     {"drawing.dxf", "plate.png"}},
    {"APartDrawingOverThePhoto",
     [](const TraceOutputs& t, const fs::path& h) {
         // With --per-part the number goes before the extension: cut.png becomes cut_part1.png,
         // which is the photo. The name given to -o is itself free.
         return one(t.photo("cut_part1.png"), h / "cut.png");
     },
     {"--style", "svg", "--per-part"},
     "would replace the photo",
     {"cut_part1.png"}},
    {"ALaterPartDrawingLinkedToThePhoto",
     [](const TraceOutputs& t, const fs::path& h) {
         const fs::path photo = t.photo("plate.png");
         fs::create_directories(h / "out");
         // The photo shows a single plate, yet a link at the third part's name must still stop the
         // run, so the refusal can't wait for the number of parts found.
         fs::create_symlink(photo, h / "out" / "cut_part3.svg");
         return one(photo, h / "out" / "cut.svg");
     },
     {"--style", "svg", "--per-part"},
     "would replace the photo",
     {"out/cut_part3.svg", "plate.png"}},
    {"TheSettings",
     [](const TraceOutputs& t, const fs::path& h) {
         return one(t.photo("plate.png"), h / "config" / "user_settings.json");
     },
     {},
     "config folder",
     {"config/user_settings.json"}},
    {"PresetsSpelledWithDotDot",
     [](const TraceOutputs& t, const fs::path& h) {
         return one(t.photo("plate.png"), h / "config" / ".." / "config" / "presets.json");
     },
     {},
     "config folder",
     {"config/../config/presets.json", "config/presets.json"}},
    {"ALensRecordNotMadeYet",
     [](const TraceOutputs& t, const fs::path& h) {
         // Nothing has created this file, so the refusal can't depend on there being something to
         // replace.
         return one(t.photo("plate.png"), h / "config" / "camera_calibration.json");
     },
     {},
     "config folder",
     {"config/camera_calibration.json"}},
    {"TheGridMapInSvg",
     [](const TraceOutputs& t, const fs::path& h) {
         return one(t.photo("plate.png"), h / "config" / "spatial_calibration.npz");
     },
     {"--style", "svg"},
     "config folder",
     {"config/spatial_calibration.npz"}},
    {"ALinkToTheSettings",
     [](const TraceOutputs& t, const fs::path& h) {
         fs::create_symlink(h / "config" / "user_settings.json", h / "settings.dxf");
         return one(t.photo("plate.png"), h / "settings.dxf");
     },
     {},
     "config folder",
     {"settings.dxf", "config/user_settings.json"}},
    {"TheConfigFolderAsTheFolder",
     [](const TraceOutputs& t, const fs::path& h) {
         // An existing folder as -o takes the drawing's name from the photo, here
         // config/plate.dxf. No store has that name: the folder as a whole is closed to drawings.
         return one(t.photo("plate.png"), h / "config");
     },
     {},
     "config folder",
     {"config/plate.dxf"}},
    {"PartDrawingsIntoTheConfigFolder",
     [](const TraceOutputs& t, const fs::path& h) {
         return one(t.photo("plate.png"), h / "config" / "app_prefs.json");
     },
     {"--style", "outlines", "--per-part"},
     "config folder",
     {"config/app_prefs_part1.json"}},
    {"TwoDrawingsLinkedToOneFile",
     [](const TraceOutputs& t, const fs::path& h) {
         fs::create_directories(h / "out");
         write_text(h / "out" / "a.dxf", "an earlier drawing");
         // The link's target is relative to the folder holding the link, so out/b.dxf leads to
         // out/a.dxf. The photos a.png and b.png would then both be drawn into one file.
         fs::create_symlink("a.dxf", h / "out" / "b.dxf");
         return std::pair<QStringList, fs::path>{{q(t.photo("a.png")), q(t.photo("b.png"))},
                                                 h / "out"};
     },
     {},
     "would be the same file",
     {"out/a.dxf", "out/b.dxf"}},
    {"NoName",
     [](const TraceOutputs& t, const fs::path&) { return one(t.photo("plate.png"), ""); },
     {},
     "-o needs a file or folder name",
     {}},
};

INSTANTIATE_TEST_SUITE_P(Trace, ClashingOutputs, ::testing::ValuesIn(kClashes),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the extension of the other format ---

struct Extension {
    const char* name;
    QStringList style;
    const char* file;
    const char* refusal;  // nullptr: written, as the style's format
    bool svg;             // the format written
};
void PrintTo(const Extension& c, std::ostream* out) { *out << c.name; }

class Extensions : public TraceOutputs, public ::testing::WithParamInterface<Extension> {};

// A refused case returns early, so its `svg` value is not read. For a written case both markers
// are checked, "<svg" for SVG and "SECTION" for DXF, so the file must hold the one format and not
// the other.
TEST_P(Extensions, OfTheOtherFormatAreRefusedAndOthersKeepTheStylesFormat) {
    const Extension& c = GetParam();
    const fs::path drawing = home.path() / c.file;
    const CliRun run = trace({q(photo("plate.png"))}, q(drawing), c.style);
    if (c.refusal) {
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_NE(run.err.find(c.refusal), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(drawing.string()), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(drawing));
        return;
    }
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string written = read_file(drawing);
    EXPECT_EQ(written.find("<svg") != std::string::npos, c.svg) << written.substr(0, 200);
    EXPECT_EQ(written.find("SECTION") != std::string::npos, !c.svg) << written.substr(0, 200);
}

// The capital and mixed-case names show that the extension is compared without regard to case. An
// unrelated extension such as .txt, or none, is accepted and leaves the format to the style.
const Extension kExtensions[] = {
    {"SvgUnderDxf", {"--style", "svg"}, "cut.dxf", "--style svg writes .svg files, not .dxf", true},
    {"SvgUnderCapitalDxf", {"--style", "svg"}, "CUT.DXF", "--style svg writes .svg files", true},
    {"LinesUnderSvg", {}, "cut.svg", "--style lines writes .dxf files, not .svg", false},
    {"OutlinesUnderMixedCaseSvg",
     {"--style", "outlines"},
     "cut.Svg",
     "--style outlines writes .dxf files, not .svg",
     false},
    {"PartsUnderTheOtherFormat",
     {"--style", "outlines", "--per-part"},
     "cut.svg",
     "--style outlines writes .dxf",
     false},
    {"SvgUnderSvg", {"--style", "svg"}, "cut.SVG", nullptr, true},
    {"SvgWithoutExtension", {"--style", "svg"}, "cut", nullptr, true},
    {"LinesUnderAnotherExtension", {"--style", "lines"}, "cut.txt", nullptr, false},
    {"OutlinesUnderDxf", {"--style", "outlines"}, "cut.dxf", nullptr, false},
};

INSTANTIATE_TEST_SUITE_P(Trace, Extensions, ::testing::ValuesIn(kExtensions),
                         [](const auto& info) { return std::string(info.param.name); });

// --- what killed traces left behind ---

TEST_F(TraceOutputs, WritingIntoAFolderRemovesItsTemporariesOlderThanAMinute) {
    const fs::path out = home.path() / "out";
    fs::create_directories(out / "sub");
    // The time is set after the write, since writing would bring the file's modification time back
    // to now.
    const auto age = [](const fs::path& file, std::chrono::seconds seconds) {
        write_text(file, "half a drawing");
        fs::last_write_time(file, fs::file_time_type::clock::now() - seconds);
        return file;
    };
    const fs::path old = age(temporary_path_beside(out / "plate.dxf"), std::chrono::minutes(5));
    // This one stands beside a drawing the run doesn't write, so the clearing goes by folder and
    // not by drawing name. At 70 seconds it is just past the minute.
    const fs::path old_other = age(temporary_path_beside(out / "b.svg"), std::chrono::seconds(70));
    // Another run may be writing these right now.
    const fs::path fresh = age(temporary_path_beside(out / "c.dxf"), std::chrono::seconds(0));
    // The age keeps growing while the command runs: starting at 40 seconds leaves about 20 before
    // this file would count as old.
    const fs::path recent = age(temporary_path_beside(out / "d.dxf"), std::chrono::seconds(40));
    // Not ours, or not in the folder written into.
    const fs::path alike = age(out / "plate.dxf.orvelle-tmp-notours", std::chrono::minutes(5));
    // Well past the minute, but one folder down: the clearing does not descend into subfolders.
    const fs::path nested =
        age(temporary_path_beside(out / "sub" / "e.dxf"), std::chrono::hours(1));

    const CliRun run = trace({q(photo("plate.png"))}, q(out / "plate.dxf"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::is_regular_file(out / "plate.dxf"));
    EXPECT_FALSE(fs::exists(old));
    EXPECT_FALSE(fs::exists(old_other));
    for (const fs::path& kept : {fresh, recent, alike, nested})
        EXPECT_TRUE(fs::exists(kept)) << kept;

    // A refused run writes nothing, so it removes nothing either.
    const fs::path left = age(temporary_path_beside(out / "f.dxf"), std::chrono::minutes(5));
    // The default style refuses .svg. The leftover is five minutes old, enough for a writing run
    // to remove it, so its survival shows that the refusal comes before any clearing.
    EXPECT_EQ(trace({q(photo("plate.png"))}, q(out / "f.svg")).status, 2);
    EXPECT_TRUE(fs::exists(left));
}

}  // namespace
}  // namespace orvelle::testing
