// orvelle-cli as a user runs it: exit statuses, messages, the stores it
// writes and the drawings it makes, checked against ezdxf and the window.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>
#include <fstream>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <sstream>

#include "../calibration/board_photos.h"
#include "../calibration/grid_photo.h"
#include "../calibration/lens_sets.h"
#include "../export/dxf_readers.h"
#include "../gui/picker_fixtures.h"
#include "../processing/board_photo.h"
#include "../processing/pattern_photo.h"
#include "../processing/tilted_plate.h"
#include "app/camera_view.h"
#include "calibration/calibration.h"
#include "calibration/grid_detection.h"
#include "calibration/map_verification.h"
#include "calibration/spatial_calibration.h"
#include "cli_run.h"
#include "export/dxf_document.h"
#include "fakes/app_fixture.h"
#include "gui/corner_picker.h"
#include "patterns/target_files.h"
#include "processing/camera_position.h"
#include "processing/dimensions_report.h"
#include "processing/reference_rectangle.h"
#include "settings/settings_record.h"
#include "shop_photos.h"
#include "support/clock.h"
#include "support/number_format.h"

namespace orvelle::testing {
namespace {

namespace fs = std::filesystem;

// The plate (4 x 2 in, a 1 in hole, a slot) at 100 px/inch, slightly
// tilted, on an 800 x 600 board photo with blur and noise.
cv::Mat plate_photo() {
    // The origin and the tilt put the plate's edges between whole pixels, so sizes measured on
    // this photo depend on how an edge is located within a pixel. Many tests below rest on this
    // one picture: a change here moves their expected numbers.
    Placement placement;
    placement.origin_px = {180.3, 420.6};
    placement.tilt_degrees = 1.5;
    return board_photo({800, 600}, DrawnPlate::in_pixels(placement));
}

// Width and height of an upright box, in the units of the drawing it was taken from.
struct Extent {
    double width = 0;
    double height = 0;
};

Extent outline_extent(const nlohmann::json& drawing) {
    double min_x = 1e9, max_x = -1e9, min_y = 1e9, max_y = -1e9;
    for (const auto& s : lines_on(drawing, "PART_1")) {
        min_x = std::min({min_x, s[0], s[2]});
        max_x = std::max({max_x, s[0], s[2]});
        min_y = std::min({min_y, s[1], s[3]});
        max_y = std::max({max_y, s[1], s[3]});
    }
    return {max_x - min_x, max_y - min_y};
}

// A home folder with an empty config folder for one test; GoogleTest builds a new fixture object
// for each, so no stored scale or calibration carries over. Tests pass config() with --config, or
// leave it out to have the program use its own folder under HOME.
class CommandLine : public ::testing::Test {
  protected:
    TempDir home;
    fs::path config() const { return home.path() / "config"; }
    // The folder has to exist before the command runs: a --config that names a missing folder is
    // refused, as the config_missing case below shows.
    void SetUp() override { fs::create_directories(config()); }
};

// Checks the drawing against the plate's known geometry first, reading it through ezdxf, and then
// the JSON figures against the drawing. An error shared by the drawing and the report is therefore
// still caught by the first step.
TEST_F(CommandLine, TraceWritesTheDrawingAndItsJsonFiguresAgreeWithIt) {
    const fs::path photo = home.path() / "plate.png";
    ASSERT_TRUE(cv::imwrite(photo.string(), plate_photo()));
    const fs::path drawing = home.path() / "plate.dxf";

    // Nothing is stored in the config folder, so the built-in scale of 100 px/inch applies. That
    // is the density the plate is drawn at, which is why the sizes come out in true inches without
    // any calibration.
    const CliRun run = run_cli({"--config", q(config()), "trace", q(photo), "-o", q(drawing),
                                "--json", "--threshold", "otsu"},
                               home.path());
    ASSERT_EQ(run.status, 0) << run.err;

    const nlohmann::json drawn = read_with_ezdxf(drawing);
    const Extent extent = outline_extent(drawn);
    // The tilt of 1.5 degrees widens the upright box a little.
    const double a = 1.5 * CV_PI / 180;
    // A rectangle w x h turned by a has an upright box of w cos a + h sin a by h cos a + w sin a.
    // Here that is 3.999 + 0.052 = 4.051 in wide and 1.999 + 0.105 = 2.104 in high; the tolerance
    // of 0.03 in is three pixels.
    EXPECT_NEAR(extent.width, 4 * std::cos(a) + 2 * std::sin(a), 0.03);
    EXPECT_NEAR(extent.height, 2 * std::cos(a) + 4 * std::sin(a), 0.03);

    const nlohmann::json report = nlohmann::json::parse(run.out);
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(report[0]["photo"], photo.string());
    // The three contours are the plate's outline, the round hole and the slot.
    EXPECT_EQ(report[0]["contours"], 3);
    const nlohmann::json& part = report[0]["dimensions"]["parts"].at(0);
    EXPECT_NEAR(part["outline"]["width"].get<double>(), extent.width, 0.02);
    EXPECT_NEAR(part["outline"]["height"].get<double>(), extent.height, 0.02);
    ASSERT_EQ(part["holes"].size(), 2u);
    // Holes in reading order: the round hole left of the slot.
    const nlohmann::json& round = part["holes"][0];
    EXPECT_NEAR(round["width"].get<double>(), DrawnPlate::kHoleDiameter, 0.02);
    EXPECT_NEAR(round["height"].get<double>(), DrawnPlate::kHoleDiameter, 0.02);
    // The round ends of the slot keep their 0.5 in whatever the tilt; just the 1.0 in between
    // their centres shrinks with the cosine, which gives 1.4997 in for 1.5 degrees.
    EXPECT_NEAR(part["holes"][1]["width"].get<double>(), 0.5 + 1.0 * std::cos(a), 0.05);
    // Traced through pixel centres, every boundary lies up to half a pixel
    // (0.005 in) inside the material: about 19 in of boundary in all.
    EXPECT_NEAR(part["net_area"].get<double>(), DrawnPlate::net_area(), 0.1);
}

// An opening too narrow to draw at the density is said on stderr and in the
// JSON, with the density that would draw it; one that can be drawn is drawn
// and not reported.
TEST_F(CommandLine, TraceReportsAnOpeningTooNarrowToDraw) {
    const Placement placement{{100, 450}, 1.0};
    const fs::path photo = home.path() / "fine.png";
    ASSERT_TRUE(cv::imwrite(
        photo.string(),
        board_photo({600, 500}, {placement.to_pixels(inch_rectangle(0, 0, 4, 3)),
                                 placement.to_pixels(inch_circle({1, 1.5}, 1.0 / 32)),
                                 placement.to_pixels(inch_circle({3, 1.5}, 1.0 / 16))})));
    const fs::path drawing = home.path() / "fine.dxf";
    const CliRun run = run_cli(
        {"--config", q(config()), "trace", q(photo), "-o", q(drawing), "--json"}, home.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json report = nlohmann::json::parse(run.out);
    const nlohmann::json& dimensions = report.at(0).at("dimensions");
    // The 1/16 in hole is drawn.
    ASSERT_EQ(dimensions.at("parts").at(0).at("holes").size(), 1u);
    const nlohmann::json& hole = dimensions["parts"][0]["holes"][0];
    // Its area is that of its drawn size (the rendering grows it a little).
    const double grown = 1.0 / 16 + 2 * kBoardPhotoGrowth / 100;
    EXPECT_NEAR(hole.at("area").get<double>(), CV_PI * grown * grown / 4, 0.0001) << hole;
    EXPECT_NEAR(hole.at("centre").at("x").get<double>(), 3.0, 0.05);
    // The 1/32 in one is reported where it is.
    ASSERT_EQ(dimensions.at("fine_openings").size(), 1u);
    const nlohmann::json& fine = dimensions["fine_openings"][0];
    EXPECT_EQ(fine.at("part"), 1);
    EXPECT_EQ(fine.at("drawn"), false);
    EXPECT_NEAR(fine.at("at").at("x").get<double>(), 1.0, 0.1);
    EXPECT_NEAR(fine.at("at").at("y").get<double>(), 1.5, 0.1);
    EXPECT_NEAR(fine.at("width").get<double>(), 1.0 / 32, 0.01);
    const double wanted = fine.at("drawing_pixels_per_inch").get<double>();
    EXPECT_GT(wanted, 100.0);
    EXPECT_NE(run.err.find(photo.string() + ": Part 1: an opening about "), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("is too narrow to show at 100 px/inch and is not drawn; " +
                           format_fixed(wanted, 0) + " px/inch would draw it"),
              std::string::npos)
        << run.err;
}

// Runs the same photo through the outlines style and the per-part SVG style, then through option
// sets that must be refused. The drawing's structure is judged by its layers and entity types; its
// sizes are left to the other tests.
TEST_F(CommandLine, TraceStylesWriteClosedOutlinesAndOneDrawingPerPart) {
    const fs::path photo = home.path() / "plate.png";
    ASSERT_TRUE(cv::imwrite(photo.string(), plate_photo()));

    const CliRun outlines = run_cli({"--config", q(config()), "trace", q(photo), "-o",
                                     q(home.path() / "plate.dxf"), "--style", "outlines", "--json"},
                                    home.path());
    ASSERT_EQ(outlines.status, 0) << outlines.err;
    const nlohmann::json drawn = read_with_ezdxf(home.path() / "plate.dxf");
    EXPECT_TRUE(drawn.at("audit_errors").empty());
    // Entity types are appended per layer, so a second entity on a layer shows up too: two
    // polylines on PART_1 would read "LWPOLYLINELWPOLYLINE" and fail the comparison below.
    // METADATA is skipped because it carries no contour.
    std::map<std::string, std::string> kinds;
    for (const auto& e : drawn.at("entities")) {
        if (e.at("layer") != "METADATA") kinds[e.at("layer")] += e.at("type").get<std::string>();
    }
    // One closed entity per contour; with located edges the round hole is
    // one circle.
    ASSERT_EQ(kinds.size(), 3u);
    // The number of layers is asserted before these lookups, because operator[] on a std::map adds
    // an absent key with an empty string and would change the count.
    EXPECT_EQ(kinds["PART_1"], "LWPOLYLINE");
    EXPECT_EQ(kinds["PART_1_HOLE_1"], "CIRCLE");
    EXPECT_EQ(kinds["PART_1_HOLE_2"], "LWPOLYLINE");
    for (const auto& e : drawn.at("entities")) {
        // Polylines alone are asked for their closed flag; at() throws when a key is absent, so
        // the circle must not reach that line.
        if (e.at("type") == "LWPOLYLINE") {
            EXPECT_TRUE(e.at("closed").get<bool>());
        }
    }
    const nlohmann::json report = nlohmann::json::parse(outlines.out);
    EXPECT_EQ(report[0]["style"], "outlines");
    EXPECT_EQ(report[0]["parts"], 1);
    EXPECT_EQ(report[0]["dimensions"]["parts"].size(), 1u);

    const CliRun svg = run_cli({"--config", q(config()), "trace", q(photo), "-o",
                                q(home.path() / "cut.svg"), "--style", "svg", "--per-part"},
                               home.path());
    ASSERT_EQ(svg.status, 0) << svg.err;
    // With --per-part the given name serves as a pattern: the part number goes in before the
    // extension, cut.svg becoming cut_part1.svg, and no file is written under the given name
    // itself.
    EXPECT_TRUE(fs::exists(home.path() / "cut_part1.svg"));
    EXPECT_FALSE(fs::exists(home.path() / "cut.svg"));

    // Styles the command does not know, and per-part drawings of lines, are
    // refused before anything is written.
    for (const QStringList& wrong :
         {QStringList{"--style", "pdf"}, QStringList{"--style", "lines", "--per-part"},
          QStringList{"--per-part"},
          QStringList{"--style", "outlines", "--outline-tolerance", "0"}}) {
        // The command is complete and valid before the wrong options are appended, so a refusal
        // can come from nothing but those options. The same output name serves every round, as
        // none of them may create it.
        QStringList arguments = {"--config", q(config()), "trace",
                                 q(photo),   "-o",        q(home.path() / "refused.dxf")};
        arguments += wrong;
        const CliRun refused = run_cli(arguments, home.path());
        EXPECT_NE(refused.status, 0) << wrong.join(" ").toStdString();
        EXPECT_FALSE(fs::exists(home.path() / "refused.dxf"));
    }
}

// Sides of the box of layer `layer` as read back: left, bottom, right, top.
std::array<double, 4> layer_box(const nlohmann::json& drawing, const std::string& layer) {
    const nlohmann::json& box = drawing.at("layers").at(layer).at("box");
    return {box[0].get<double>(), box[1].get<double>(), box[2].get<double>(), box[3].get<double>()};
}

TEST_F(CommandLine, TraceOffsetsOutlinesOutwardAndHolesInwardInEitherUnit) {
    const fs::path photo = home.path() / "plate.png";
    ASSERT_TRUE(cv::imwrite(photo.string(), plate_photo()));
    const auto trace = [&](const std::string& name, QStringList extra) {
        const fs::path out = home.path() / name;
        const CliRun run = run_cli(
            QStringList{"--config", q(config()), "trace", q(photo), "-o", q(out), "--json"} + extra,
            home.path());
        EXPECT_EQ(run.status, 0) << run.err;
        return std::pair{read_profile(out), run};
    };
    const auto [plain, plain_run] = trace("plain.dxf", {"--style", "r12"});
    const auto [plain_lines, lines_run] = trace("plain_lines.dxf", {});
    // The plate is tilted 1.5 degrees: a sharp corner moves out along its
    // diagonal, offset * (cos + sin) further in X and in Y.
    const double tilt = 1.5 * CV_PI / 180, corner = std::cos(tilt) + std::sin(tilt);
    struct Case {
        QStringList options;
        double offset;  // inches
        double outline_grows;
        bool lines = false;  // the line drawing, against the plain one
    };
    const Case cases[] = {
        {{"--style", "r12", "--offset", "0.01"}, 0.01, 0.01 * corner},
        {{"--style", "outlines", "--offset", "0.01", "--offset-corners", "round"}, 0.01, 0.01},
        // The line drawing, the default style, is offset too.
        {{"--offset", "0.01"}, 0.01, 0.01 * corner, true},
        // Shrunk, the sides cut each other: sharp either way.
        {{"--style", "r12", "--offset", "-0.2mm", "--offset-corners", "round"},
         -0.2 / 25.4,
         -0.2 / 25.4 * corner},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.join(" ").toStdString());
        const auto [drawn, run] = trace("offset.dxf", c.options);
        const nlohmann::json& before = c.lines ? plain_lines : plain;
        const auto a = layer_box(drawn, "PART_1"), b = layer_box(before, "PART_1");
        EXPECT_NEAR(a[0], b[0] - c.outline_grows, 1e-4);
        EXPECT_NEAR(a[1], b[1] - c.outline_grows, 1e-4);
        EXPECT_NEAR(a[2], b[2] + c.outline_grows, 1e-4);
        EXPECT_NEAR(a[3], b[3] + c.outline_grows, 1e-4);
        // The round hole is 2 x offset smaller across (as a polygon, each
        // corner of it mitred a hair further).
        const auto h = layer_box(drawn, "PART_1_HOLE_1"), g = layer_box(before, "PART_1_HOLE_1");
        EXPECT_NEAR(h[2] - h[0], g[2] - g[0] - 2 * c.offset, 1e-4);
        const nlohmann::json report = nlohmann::json::parse(run.out);
        EXPECT_NEAR(report[0]["offset"].get<double>(), c.offset, 1e-12);
    }

    // An offset past half the slot's width closes it: named, left out.
    const auto [closed, closed_run] = trace("closed.dxf", {"--style", "r12", "--offset", "0.3"});
    EXPECT_EQ(nlohmann::json::parse(closed_run.out)[0]["vanished_holes"],
              nlohmann::json({"part 1, hole 2"}));
    EXPECT_NE(
        closed_run.err.find(": the offset closes part 1, hole 2, which is left out of the drawing"),
        std::string::npos)
        << closed_run.err;
    EXPECT_TRUE(closed.at("layers").contains("PART_1_HOLE_1"));
    EXPECT_FALSE(closed.at("layers").contains("PART_1_HOLE_2"));
}

struct RefusedOffset {
    QStringList options;
    std::string error;
};

TEST_F(CommandLine, TraceRefusesAnOffsetItCannotDraw) {
    const fs::path photo = home.path() / "plate.png";
    ASSERT_TRUE(cv::imwrite(photo.string(), plate_photo()));
    const RefusedOffset cases[] = {
        {{"--style", "r12", "--offset", "3"},
         "--offset needs a length from -2 to 2 in (50.8 mm), not \"3\""},
        {{"--style", "r12", "--offset", "0.1ft"},
         "--offset needs a length from -2 to 2 in (50.8 mm), not \"0.1ft\""},
        {{"--style", "r12", "--offset", "0.01", "--offset-corners", "bevel"},
         "--offset-corners needs sharp or round, not \"bevel\""},
        {{"--style", "dxf12"}, "--style needs lines, outlines, svg or r12, not \"dxf12\""},
        {{"--keep-style"}, "--keep-style needs --style"},
    };
    for (const RefusedOffset& c : cases) {
        SCOPED_TRACE(c.error);
        const fs::path out = home.path() / "refused.dxf";
        const CliRun run = run_cli(
            QStringList{"--config", q(config()), "trace", q(photo), "-o", q(out)} + c.options,
            home.path());
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(CommandLine, AKeptStyleIsTheDefaultForLaterTraces) {
    const fs::path photo = home.path() / "plate.png";
    ASSERT_TRUE(cv::imwrite(photo.string(), plate_photo()));
    std::ofstream(config() / "app_prefs.json") << R"({"skip_dialogs": true})";
    const CliRun kept = run_cli({"--config", q(config()), "trace", q(photo), "-o",
                                 q(home.path() / "first.dxf"), "--style", "r12", "--keep-style"},
                                home.path());
    ASSERT_EQ(kept.status, 0) << kept.err;
    const nlohmann::json prefs = nlohmann::json::parse(read_file(config() / "app_prefs.json"));
    EXPECT_EQ(prefs.at("drawing_type"), "r12");
    EXPECT_EQ(prefs.at("skip_dialogs"), true);

    // Later traces without --style write R12; an .svg name gets the SVG.
    const CliRun later =
        run_cli({"--config", q(config()), "trace", q(photo), "-o", q(home.path() / "later.dxf")},
                home.path());
    ASSERT_EQ(later.status, 0) << later.err;
    EXPECT_EQ(read_profile(home.path() / "later.dxf").at("dxfversion"), "AC1009");
    const CliRun svg =
        run_cli({"--config", q(config()), "trace", q(photo), "-o", q(home.path() / "later.svg")},
                home.path());
    ASSERT_EQ(svg.status, 0) << svg.err;
    EXPECT_NE(read_file(home.path() / "later.svg").find("<svg"), std::string::npos);
    // An explicit style still wins.
    const CliRun lines = run_cli({"--config", q(config()), "trace", q(photo), "-o",
                                  q(home.path() / "lines.dxf"), "--style", "lines"},
                                 home.path());
    ASSERT_EQ(lines.status, 0) << lines.err;
    EXPECT_EQ(read_profile(home.path() / "lines.dxf").at("dxfversion"), "AC1024");
}

TEST_F(CommandLine, TraceOfSeveralPhotosNamesEachDrawingAndReportsTheFailedOne) {
    const fs::path photo = home.path() / "a.png";
    ASSERT_TRUE(cv::imwrite(photo.string(), plate_photo()));
    const fs::path out = home.path() / "drawings";

    const CliRun run = run_cli(
        {"--config", q(config()), "trace", q(photo), q(home.path() / "missing.png"), "-o", q(out)},
        home.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(fs::is_regular_file(out / "a.dxf"));
    // Standard error is no terminal here: no progress, only the failure.
    EXPECT_EQ(run.err.find("[2/2]"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("done in"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("missing.png"), std::string::npos) << run.err;
}

// One refused command line with what it must answer. The name doubles as the test's name, so it
// may hold letters, digits and underscores and must differ from the others in the table.
struct BadInput {
    const char* name;
    std::vector<std::string> arguments;  // {config} and {photo}, {text} stand for paths
    // The table follows one rule: 2 for a command line that is wrong in itself, such as a missing
    // corner or an unknown option, and 1 for a well-formed one that fails on its files, its folder
    // or its picture.
    int status;
    const char* message;
};
// GoogleTest finds this overload through the namespace of BadInput and prints the name; without it
// a failure would show the raw bytes of the struct. It has to stay in the same namespace as the
// type.
void PrintTo(const BadInput& c, std::ostream* out) { *out << c.name; }

class BadInputs : public CommandLine, public ::testing::WithParamInterface<BadInput> {};

// Traced through pixel centres an opening comes out a pixel (0.01 in) too
// large; located between pixels it has the drawn size.
TEST_F(CommandLine, TraceEdgesChoosesBetweenLocatedAndTracedEdges) {
    const fs::path photo = home.path() / "plate.png";
    ASSERT_TRUE(cv::imwrite(photo.string(), plate_photo()));
    // The rendering draws each opening a quarter pixel wider.
    const double drawn = DrawnPlate::kHoleDiameter + 2 * kBoardPhotoGrowth / 100;
    const struct {
        const char* edges;
        double expected;
    } cases[] = {{"subpixel", drawn}, {"pixel", drawn + 0.01}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edges);
        const fs::path drawing = home.path() / (std::string(c.edges) + ".dxf");
        const CliRun run = run_cli({"--config", q(config()), "trace", q(photo), "-o", q(drawing),
                                    "--json", "--edges", c.edges},
                                   home.path());
        ASSERT_EQ(run.status, 0) << run.err;
        const nlohmann::json report = nlohmann::json::parse(run.out);
        const nlohmann::json& round = report[0]["dimensions"]["parts"].at(0)["holes"].at(0);
        EXPECT_NEAR(round["width"].get<double>(), c.expected, 0.003);
        EXPECT_NEAR(round["height"].get<double>(), c.expected, 0.003);
        EXPECT_FALSE(lines_on(read_with_ezdxf(drawing), "PART_1_HOLE_1").empty());
    }
}

// Every number of a drawing read by ezdxf, in file order: line ends,
// polyline vertices, circle centres and radii, text places and heights.
std::vector<double> drawing_numbers(const nlohmann::json& drawing) {
    // The keys are visited in a fixed order within each entity, so two drawings with the same
    // entities in the same order give lists that can be compared index by index.
    std::vector<double> numbers;
    for (const auto& e : drawing.at("entities")) {
        for (const char* key : {"start", "end", "center", "insert"}) {
            if (e.contains(key))
                for (int k = 0; k < 3; ++k) numbers.push_back(e[key][k].get<double>());
        }
        for (const char* key : {"radius", "height"}) {
            if (e.contains(key)) numbers.push_back(e[key].get<double>());
        }
        if (e.contains("points")) {
            // Just x and y are taken from a vertex. They are lengths and scale with the unit,
            // which is what the caller checks; anything further a vertex holds is left out.
            for (const auto& p : e["points"]) {
                numbers.push_back(p[0].get<double>());
                numbers.push_back(p[1].get<double>());
            }
        }
    }
    return numbers;
}

// The same photo traced in both units: every coordinate of the millimetre
// drawing is 25.4 times the inch drawing's, the readers see the units, and
// the JSON figures follow. Without --units the stored unit is used.
TEST_F(CommandLine, TraceInMillimetresIsTheInchTraceScaled) {
    const fs::path photo = home.path() / "plate.png";
    ASSERT_TRUE(cv::imwrite(photo.string(), plate_photo()));
    // Traces the photo into the named file and returns the report of that single photo. It uses
    // EXPECT because GoogleTest's ASSERT macros need a function that returns void. After a run
    // without output the parse throws, which ends the test.
    const auto trace = [&](const char* name, const char* style, QStringList more) {
        QStringList arguments = {"--config", q(config()),           "trace",   q(photo),
                                 "-o",       q(home.path() / name), "--style", style,
                                 "--json",   "--fixed-metadata"};
        arguments += more;
        const CliRun run = run_cli(arguments, home.path());
        EXPECT_EQ(run.status, 0) << run.err;
        return nlohmann::json::parse(run.out)[0];
    };
    for (const char* style : {"lines", "outlines"}) {
        SCOPED_TRACE(style);
        // Both runs name their unit, so the stored one plays no part yet. Apart from the unit and
        // the file name the two command lines are the same.
        const nlohmann::json in = trace("in.dxf", style, {"--units", "in"});
        const nlohmann::json mm = trace("mm.dxf", style, {"--units", "mm"});
        const nlohmann::json inch_drawing = read_with_ezdxf(home.path() / "in.dxf");
        const nlohmann::json mm_drawing = read_with_ezdxf(home.path() / "mm.dxf");
        // In a DXF header $INSUNITS is 1 for inches and 4 for millimetres, and $MEASUREMENT is 1
        // for metric. Readers scale by these values, so right coordinates with a wrong header
        // would still open at the wrong size.
        EXPECT_EQ(inch_drawing["header"]["$INSUNITS"], 1);
        EXPECT_EQ(mm_drawing["header"]["$INSUNITS"], 4);
        EXPECT_EQ(mm_drawing["header"]["$MEASUREMENT"], 1);
        const std::vector<double> a = drawing_numbers(mm_drawing);
        const std::vector<double> b = drawing_numbers(inch_drawing);
        // Equal lengths are needed before the loop, which indexes one list by the size of the
        // other. The lower bound of 20 numbers keeps two nearly empty drawings from passing as
        // equal.
        ASSERT_EQ(a.size(), b.size());
        ASSERT_GT(a.size(), 20u);
        // The tolerance is relative above 1 mm and absolute below it: a coordinate of 101.6 mm may
        // be off by about 0.0001 mm, while one at 0 still has 0.000001 mm to spare.
        for (std::size_t i = 0; i < a.size(); ++i)
            EXPECT_NEAR(a[i], 25.4 * b[i], 1e-6 * std::max(1.0, std::fabs(25.4 * b[i]))) << i;

        EXPECT_EQ(in["dimensions"]["units"], "in");
        EXPECT_EQ(mm["dimensions"]["units"], "mm");
        const nlohmann::json& part_in = in["dimensions"]["parts"][0];
        const nlohmann::json& part_mm = mm["dimensions"]["parts"][0];
        EXPECT_NEAR(part_mm["outline"]["width"].get<double>(),
                    25.4 * part_in["outline"]["width"].get<double>(), 1e-9);
        // An area takes the factor twice: 25.4 x 25.4 = 645.16 square millimetres to the square
        // inch.
        EXPECT_NEAR(part_mm["net_area"].get<double>(),
                    25.4 * 25.4 * part_in["net_area"].get<double>(), 1e-6);
        // The plate is 4 in wide, tilted 1.5 degrees.
        EXPECT_NEAR(part_mm["outline"]["width"].get<double>(), 25.4 * 4.05, 25.4 * 0.03);
    }

    // From here the stored unit is millimetres. The first run gives no --units and must follow it;
    // the second asks for inches and must get them, so the option wins over the store.
    SettingsRecord stored = settings_defaults();
    stored.units = "mm";
    write_settings_record(config() / "user_settings.json", stored);
    EXPECT_EQ(trace("stored.dxf", "lines", {})["dimensions"]["units"], "mm");
    EXPECT_EQ(read_with_ezdxf(home.path() / "stored.dxf")["header"]["$INSUNITS"], 4);
    EXPECT_EQ(trace("asked.dxf", "lines", {"--units", "in"})["dimensions"]["units"], "in");
    EXPECT_EQ(read_with_ezdxf(home.path() / "asked.dxf")["header"]["$INSUNITS"], 1);
}

// A rectangle of 100 x 50 mm gives the scale of the same rectangle in inches;
// a size without a unit is inches whatever the stored unit, so a script
// keeps its meaning.
TEST_F(CommandLine, ScaleTakesTheRectangleInMillimetresWithASuffix) {
    const fs::path photo = home.path() / "plate.png";
    ASSERT_TRUE(cv::imwrite(photo.string(), plate_photo()));
    // Returns the scale the command stored, read back from the settings file and not from its
    // printed text. A record without a scale gives 0, which fails the comparisons below.
    // Successive calls write to the same file, each replacing the scale of the call before.
    const auto scale_of = [&](const char* size) {
        const CliRun run = run_cli({"--config", q(config()), "scale", "--corners",
                                    "200,200 600,200 600,400 200,400", "--size", size, q(photo)},
                                   home.path());
        EXPECT_EQ(run.status, 0) << size << ": " << run.err;
        SettingsRecord record = settings_defaults();
        load_settings_record(config() / "user_settings.json", record);
        return record.pixels_per_inch.value_or(0.0);
    };
    const double mm = scale_of("100x50mm");
    // The corners span 400 x 200 px and 100 mm is 3.937 in, so the scale is 400 / 3.937 = 101.6
    // px/inch. The height gives the same, 200 px over 1.9685 in.
    EXPECT_NEAR(mm, 400 / (100 / 25.4), 1e-9);
    // Exact equality is meant here: the suffix written once, written twice or set off by spaces
    // must lead to the very same number.
    EXPECT_EQ(scale_of("100mmx50mm"), mm);
    EXPECT_EQ(scale_of("100 x 50 mm"), mm);
    // Inches rounded to three decimals agree just to about 0.03 px/inch, hence the wide tolerance;
    // the next line gives all digits and asks for agreement to rounding error.
    EXPECT_NEAR(scale_of("3.937x1.969"), mm, 3e-4 * mm);
    EXPECT_NEAR(scale_of("3.937007874015748x1.968503937007874"), mm, 1e-12 * mm);

    SettingsRecord metric = settings_defaults();
    metric.units = "mm";
    write_settings_record(config() / "user_settings.json", metric);
    // With millimetres stored, a bare 4x2 still means inches: 400 px over 4 in is 100 px/inch.
    // Taken as millimetres it would give 2540.
    EXPECT_NEAR(scale_of("4x2"), 100.0, 1e-9);
}

TEST_P(BadInputs, FailWithAMessageAndLeaveTheStoresAlone) {
    const BadInput& c = GetParam();
    const fs::path photo = home.path() / "plate.png";
    ASSERT_TRUE(cv::imwrite(photo.string(), plate_photo()));
    const fs::path text = home.path() / "notes.png";
    std::ofstream(text) << "not a picture";
    SettingsRecord stored = settings_defaults();
    stored.pixels_per_inch = 123.5;
    write_settings_record(config() / "user_settings.json", stored);
    const std::string before = read_file(config() / "user_settings.json");

    QStringList arguments;
    for (const std::string& argument : c.arguments) {
        std::string value = argument;
        if (value == "{config}") value = config().string();
        if (value == "{photo}") value = photo.string();
        if (value == "{text}") value = text.string();
        if (value == "{nowhere}") value = (home.path() / "nowhere").string();
        // A folder no one can write to, not even root, who runs the CI.
        if (value == "{read_only}") value = "/proc/self";
        // A config folder on a full disk: its write test goes to /dev/full.
        if (value == "{full}") {
            const fs::path full = home.path() / "full_config";
            fs::create_directories(full);
            fs::create_symlink("/dev/full", full / ".orvelle-cli-write-test");
            value = full.string();
        }
        arguments << QString::fromStdString(value);
    }
    const CliRun run = run_cli(arguments, home.path());
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(read_file(config() / "user_settings.json"), before);
    EXPECT_FALSE(fs::exists(config() / "camera_calibration.json"));
    EXPECT_FALSE(fs::exists(config() / "spatial_calibration.npz"));
}

// Corners as x,y in photo pixels, from the top left clockwise. The shape is slightly skewed and
// fits the 800 x 600 photo. The density in the density_above_the_camera case follows from these
// points and the size 6x4, so it changes with them.
const char* const kCorners = "100,100 700,110 690,500 110,490";

INSTANTIATE_TEST_SUITE_P(
    CommandLine, BadInputs,
    ::testing::Values(
        BadInput{"missing_photo",
                 {"--config", "{config}", "perspective", "--corners", kCorners, "--size", "6x4",
                  "{nowhere}"},
                 1,
                 "Photo not found"},
        BadInput{
            "not_a_picture",
            {"--config", "{config}", "scale", "--corners", kCorners, "--size", "6x4", "{text}"},
            1,
            "Could not read image file"},
        BadInput{"lens_on_no_picture", {"--config", "{config}", "lens", "{text}"}, 1, "notes.png"},
        BadInput{"config_missing",
                 {"--config", "{nowhere}", "perspective", "--corners", kCorners, "--size", "6x4",
                  "{photo}"},
                 1,
                 "The config folder does not exist"},
        BadInput{"config_not_writable",
                 {"--config", "{read_only}", "perspective", "--corners", kCorners, "--size", "6x4",
                  "{photo}"},
                 1,
                 "The config folder cannot be written"},
        BadInput{"config_on_a_full_disk",
                 {"--config", "{full}", "lens", "{photo}"},
                 1,
                 "full_config: No space left on device"},
        BadInput{"three_corners",
                 {"--config", "{config}", "perspective", "--corners", "1,2 3,4 5,6", "--size",
                  "6x4", "{photo}"},
                 2,
                 "--corners needs four pairs of numbers"},
        BadInput{"corner_not_a_number",
                 {"--config", "{config}", "scale", "--corners", "1,2 3,4 5,6 7,x", "--size", "6x4",
                  "{photo}"},
                 2,
                 "--corners needs four pairs of numbers"},
        BadInput{"size_of_zero",
                 {"--config", "{config}", "perspective", "--corners", kCorners, "--size", "0x4",
                  "{photo}"},
                 2,
                 "--size needs two numbers above zero"},
        BadInput{"corners_on_one_point",
                 {"--config", "{config}", "scale", "--corners", "5,5 5,5 5,5 5,5", "--size", "6x4",
                  "{photo}"},
                 1,
                 "orvelle-cli: "},
        BadInput{"density_above_the_camera",
                 {"--config", "{config}", "perspective", "--corners", kCorners, "--size", "6x4",
                  "--ppi", "150", "{photo}"},
                 1,
                 "is above the camera's own density on this rectangle (97.9 px/inch)"},
        BadInput{"density_not_a_number",
                 {"--config", "{config}", "perspective", "--corners", kCorners, "--size", "6x4",
                  "--ppi", "dense", "{photo}"},
                 2,
                 "--ppi needs a number"},
        BadInput{
            "no_pattern_to_find",
            {"--config", "{config}", "perspective", "--find-corners", "--size", "16x10", "{photo}"},
            1,
            "Could not find the four corner crosshairs of the perspective pattern"},
        BadInput{"corners_given_and_found",
                 {"--config", "{config}", "scale", "--find-corners", "--corners", kCorners,
                  "--size", "6x4", "{photo}"},
                 2,
                 "--corners and --find-corners cannot be used together"},
        BadInput{"grid_spacing_zero",
                 {"--config", "{config}", "grid", "--spacing", "0", "{photo}"},
                 2,
                 "--spacing"},
        BadInput{"units_unknown",
                 {"--config", "{config}", "trace", "--units", "cm", "{photo}", "-o", "{nowhere}"},
                 2,
                 "--units needs in or mm, not \"cm\""},
        BadInput{
            "size_in_centimetres",
            {"--config", "{config}", "scale", "--corners", kCorners, "--size", "10x5cm", "{photo}"},
            2,
            "--size needs two numbers above zero"},
        BadInput{"edges_unknown",
                 {"--config", "{config}", "trace", "--edges", "fine", "{photo}", "-o", "{nowhere}"},
                 2,
                 "--edges needs subpixel or pixel, not \"fine\""},
        BadInput{"unknown_command", {"--config", "{config}", "draw"}, 2, "Unknown command draw"},
        BadInput{"unknown_option", {"--config", "{config}", "status", "--fast"}, 2, "fast"}),
    [](const auto& info) { return std::string(info.param.name); });

// Types the corners in and checks the stored correction by what it does to them: the matrix must
// carry each one to a corner of the output picture. A status run afterwards shows that the
// correction is found again.
TEST_F(CommandLine, PerspectiveStoresTheWarpOfTheCornersAndTheWindowUsesIt) {
    const fs::path photo = home.path() / "target.png";
    ASSERT_TRUE(cv::imwrite(photo.string(), plate_photo()));
    // The same points as kCorners, in the same order; the two must be changed together.
    const Corners corners{{100, 100}, {700, 110}, {690, 500}, {110, 490}};

    // No --config: the program's own working folder under HOME.
    const CliRun run =
        run_cli({"perspective", "--corners", kCorners, "--size", "6x4", q(photo)}, home.path());
    ASSERT_EQ(run.status, 0) << run.err;

    // The test creates none of these folders. With HOME pointing at the temporary folder the
    // command has to make its working folder itself.
    const fs::path settings =
        home.path() / "Documents" / "Orvelle" / "config" / "user_settings.json";
    SettingsRecord record = settings_defaults();
    // An empty answer from the loader means that it had nothing to complain about; the optional
    // fields are checked next, before they are dereferenced.
    ASSERT_TRUE(load_settings_record(settings, record).empty());
    ASSERT_TRUE(record.perspective_matrix && record.perspective_size);
    // 6 x 4 in at 100 px/inch gives 600 x 400 px, and the stored scale is the density of this
    // corrected picture.
    EXPECT_EQ(*record.perspective_size, cv::Size(600, 400));
    EXPECT_EQ(record.pixels_per_inch, 100.0);
    std::vector<cv::Point2d> warped;
    cv::perspectiveTransform(corners, warped, *record.perspective_matrix);
    const std::vector<cv::Point2d> expected{{0, 0}, {600, 0}, {600, 400}, {0, 400}};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_LT(cv::norm(warped[i] - expected[i]), 1e-6) << i;

    // Another process without --config, so it has to look in the same default folder and find what
    // the first run left there.
    const CliRun status = run_cli({"status"}, home.path());
    EXPECT_EQ(status.status, 0);
    EXPECT_NE(status.out.find("Perspective: CORRECTED ✓"), std::string::npos) << status.out;
}

// The line of a status report that starts with "Scale:".
std::string scale_line(const std::string& report) {
    // rfind with a start position of 0 matches at the beginning of the line and nowhere else, so
    // "Scale:" in the middle of another line is passed over. The placeholder for a missing line
    // makes that case readable in a failed comparison.
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Scale:", 0) == 0) return line;
    }
    return "(none)";
}

// `status` counts the built-in scale as not calibrated and names where a
// measured one came from, whether the command line or the window measured
// it; measuring keeps the window's other preferences.
class ScaleOrigin : public AppFixture {
  protected:
    // The default folder under HOME, shared by the window and by command lines without --config;
    // this is how one sees what the other measured.
    fs::path config() const { return home.path() / "Documents" / "Orvelle" / "config"; }
    // The status's scale line, and the JSON's calibrated flag and source.
    std::string status() const {
        // Asks for the report twice, as text and as JSON, and joins the parts about the scale into
        // one string, such as "Scale: SET ✓ (rectangle) | true rectangle". One comparison then
        // shows whether the two forms agree.
        const CliRun text = run_cli({"status"}, home.path());
        const CliRun json = run_cli({"status", "--json"}, home.path());
        EXPECT_EQ(text.status, 0) << text.err;
        EXPECT_EQ(json.status, 0) << json.err;
        const nlohmann::json scale = nlohmann::json::parse(json.out).at("scale");
        return scale_line(text.out) + " | " + scale.at("calibrated").dump() + " " +
               scale.at("source").get<std::string>();
    }
};

// Follows one scale through its sources: default, rectangle by the command line, perspective by
// the window, cleared, then perspective by the command line. After every change the report is read
// again by a new process or by the window.
TEST_F(ScaleOrigin, StatusNamesTheScalesSourceAsTheWindowDoes) {
    fs::create_directories(config());
    const fs::path photo = home.path() / "target.png";
    ASSERT_TRUE(cv::imwrite(photo.string(), plate_photo()));
    EXPECT_EQ(status(), "Scale: NOT calibrated ✗ (default) | false default");
    EXPECT_NE(run_cli({"status"}, home.path()).out.find("Set scale using a reference object."),
              std::string::npos);

    // Two window preferences are written by hand before the measurement, so the checks after it
    // can tell a file that was added to from one that was replaced.
    std::ofstream(config() / "app_prefs.json")
        << R"({"skip_dialogs": true, "drawing_type": "svg"})";
    const CliRun scale =
        run_cli({"scale", "--corners", kCorners, "--size", "6x4", q(photo)}, home.path());
    ASSERT_EQ(scale.status, 0) << scale.err;
    EXPECT_EQ(status(), "Scale: SET ✓ (rectangle) | true rectangle");
    const nlohmann::json prefs = nlohmann::json::parse(read_file(config() / "app_prefs.json"));
    EXPECT_EQ(prefs.at("skip_dialogs"), true);
    EXPECT_EQ(prefs.at("drawing_type"), "svg");

    // The window reads what the command line measured, and the other way round.
    start(false);
    // The window was started after the command line had stored its rectangle, so its report must
    // name that source without anything being measured in the window.
    app->show_calibration_status();
    EXPECT_EQ(scale_line(prompts.last().text.toStdString()), "Scale: SET ✓ (rectangle)");
    // The window's correction covers 500 x 300 px for 5 x 3 in. The status comes from a separate
    // process, so the window must have written the new source to disk by the time this call
    // returns.
    app->apply_perspective({{0, 0}, {500, 0}, {500, 300}, {0, 300}}, 5, 3);
    EXPECT_EQ(status(), "Scale: SET ✓ (perspective) | true perspective");
    // Clearing the perspective leads back to the built-in scale, not to the rectangle measured
    // earlier: the perspective had taken that scale's place.
    app->clear_perspective_correction();
    EXPECT_EQ(status(), "Scale: NOT calibrated ✗ (default) | false default");

    const CliRun perspective =
        run_cli({"perspective", "--corners", kCorners, "--size", "6x4", q(photo)}, home.path());
    ASSERT_EQ(perspective.status, 0) << perspective.err;
    EXPECT_EQ(status(), "Scale: SET ✓ (perspective) | true perspective");
    // The running window started before the command line's last change. Starting it again has it
    // take up the stores as they are now.
    restart();
    app->show_calibration_status();
    EXPECT_EQ(scale_line(prompts.last().text.toStdString()), "Scale: SET ✓ (perspective)");
}

// The printed target photographed tilted: the corners found by the command
// itself, the output at a chosen density, and the scale following it.
TEST_F(CommandLine, PerspectiveFindsTheTargetsCornersAndWarpsToTheChosenDensity) {
    // The shot knows where the target's true corners lie in the photo, so the corners the command
    // finds can be judged without trusting its own output.
    const PatternShot shot;
    const fs::path photo = home.path() / "target.png";
    ASSERT_TRUE(cv::imwrite(photo.string(), pattern_photo(shot)));
    const CliRun run = run_cli({"--config", q(config()), "perspective", "--find-corners", "--ppi",
                                "80", "--size", "16x10", q(photo)},
                               home.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Corners found: "), std::string::npos) << run.out;
    // 16 x 10 in at the chosen 80 px/inch is 1280 x 800 px. The text spans a line break, so the
    // scale has to be reported directly after the size.
    EXPECT_NE(run.out.find("1280 x 800 px\nScale set to 80.00 px/inch"), std::string::npos)
        << run.out;

    SettingsRecord record = settings_defaults();
    ASSERT_TRUE(load_settings_record(config() / "user_settings.json", record).empty());
    ASSERT_TRUE(record.perspective_matrix && record.perspective_size);
    EXPECT_EQ(*record.perspective_size, cv::Size(1280, 800));
    EXPECT_EQ(record.perspective_px_per_inch, 80.0);
    EXPECT_EQ(record.pixels_per_inch, 80.0);
    // The true corners land on the output's corners, to the finder's accuracy.
    const std::vector<cv::Point2d> truth(std::begin(shot.corners), std::end(shot.corners));
    std::vector<cv::Point2d> warped;
    // The true corners go through the matrix, not the ones the command found, so an error of the
    // finder appears as a distance at the output's corners. The limit of 0.2 px is 0.0025 in at 80
    // px/inch.
    cv::perspectiveTransform(truth, warped, *record.perspective_matrix);
    const std::vector<cv::Point2d> expected{{0, 0}, {1280, 0}, {1280, 800}, {0, 800}};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_LT(cv::norm(warped[i] - expected[i]), 0.2) << i;
}

// No corners are typed: the plate itself is the reference rectangle, and 4x2 is its drawn size in
// inches. Its tilt of 1.5 degrees means that the corners found have to be the plate's own and not
// those of an upright box.
TEST_F(CommandLine, ScaleFindsTheCornersOfADarkPlate) {
    const fs::path photo = home.path() / "plate.png";
    ASSERT_TRUE(cv::imwrite(photo.string(), plate_photo()));
    const CliRun run =
        run_cli({"--config", q(config()), "scale", "--find-corners", "--size", "4x2", q(photo)},
                home.path());
    ASSERT_EQ(run.status, 0) << run.err;
    SettingsRecord record = settings_defaults();
    ASSERT_TRUE(load_settings_record(config() / "user_settings.json", record).empty());
    ASSERT_TRUE(record.pixels_per_inch.has_value());
    // Drawn at 100 px/inch.
    EXPECT_NEAR(*record.pixels_per_inch, 100.0, 0.1);
}

// The printed target serves a scale too: the rectangle through its
// crosshair centres, as the window's Find Corners takes it.
TEST_F(CommandLine, ScaleFindsThePrintedTargetsCrosshairs) {
    const PatternShot shot;
    const fs::path photo = home.path() / "target.png";
    ASSERT_TRUE(cv::imwrite(photo.string(), pattern_photo(shot)));
    const CliRun run =
        run_cli({"--config", q(config()), "scale", "--find-corners", "--size", "16x10", q(photo)},
                home.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<cv::Point2d> truth(std::begin(shot.corners), std::end(shot.corners));
    // The expected scales come from the same measuring function, fed with the true corners. What
    // the test measures is therefore the finding of the crosshairs and not the formula.
    const RectangleMeasurement expected = measure_rectangle(truth, 16, 10);
    SettingsRecord record = settings_defaults();
    ASSERT_TRUE(load_settings_record(config() / "user_settings.json", record).empty());
    ASSERT_TRUE(record.pixels_per_inch.has_value());
    // The x scale is the one that is stored. The y scale appears in the printed text alone, which
    // is why it is cut out of the output below.
    EXPECT_NEAR(*record.pixels_per_inch, expected.pixels_per_inch_x, 0.02);
    const std::size_t y_line = run.out.find("Y-axis: ");
    ASSERT_NE(y_line, std::string::npos) << run.out;
    // "Y-axis: " is eight characters long, so the number starts at y_line + 8, and std::stod stops
    // at the first character that does not belong to it. A change of the label needs a change of
    // this offset.
    EXPECT_NEAR(std::stod(run.out.substr(y_line + 8)), expected.pixels_per_inch_y, 0.03);
}

TEST_F(CommandLine, LensCalibratesFromBoardPhotosAndReportsTheRun) {
    QStringList photos;
    for (const fs::path& path : write_five_centred_boards(home.path())) photos << q(path);
    const CliRun run = run_cli(QStringList{"--config", q(config()), "lens"} + photos, home.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Images used: 5 of 5"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("RMS error: "), std::string::npos) << run.out;
    EXPECT_TRUE(fs::is_regular_file(config() / "camera_calibration.json"));
    EXPECT_EQ(run.out.find("framed differently"), std::string::npos) << run.out;
    const CliRun status = run_cli({"--config", q(config()), "status", "--json"}, home.path());
    EXPECT_EQ(nlohmann::json::parse(status.out)["lens_calibrated"], true);

    // A record of the earlier framing replaced: the corrections made on it
    // are to be made again.
    {
        CameraCalibration earlier(config());
        earlier.framing = LensFraming::all_source_pixels;
        ASSERT_TRUE(earlier.save_calibration());
    }
    const CliRun again =
        run_cli(QStringList{"--config", q(config()), "lens"} + photos, home.path());
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find(framing_change_notice(LensFraming::all_source_pixels,
                                                   LensFraming::camera_density)),
              std::string::npos)
        << again.out;
    EXPECT_EQ(CameraCalibration(config()).framing, LensFraming::camera_density);
}

// Board photos named in Latin-1 calibrate the lens as any others, and the
// record that names them is still JSON (UTF-8).
TEST_F(CommandLine, LensCalibratesFromPhotosNamedInLatin1) {
    const double angles[] = {0, 12, -10, 20, -18};
    for (int i = 0; i < 5; ++i) {
        const BoardPhoto board =
            photograph_centred({800, 600}, PrintedBoard{7, 9}, 0.7 - 0.05 * i, angles[i], {});
        const fs::path path = home.path() / ("tabl\xe9_" + std::to_string(i) + ".png");
        ASSERT_TRUE(cv::imwrite(path.string(), board.image));
    }
    std::string output;
    // The shell passes the names' bytes as they are.
    const int status =
        run_command("HOME=" + home.path().string() + " " + ORVELLE_CLI + " --config " +
                        config().string() + " lens " + home.path().string() + "/tabl*.png",
                    &output);
    ASSERT_EQ(status, 0) << output;
    EXPECT_NE(output.find("Images used: 5 of 5"), std::string::npos) << output;
    const nlohmann::json record =
        nlohmann::json::parse(read_file(config() / "camera_calibration.json"));
    EXPECT_EQ(record.at("quality").at("views").size(), 5u);
}

// A noisy photo of the printed grid on paper that bulges by 16 px, at the
// default 100 px/inch: the lines lie 0.6 in apart.
class GridCommand : public CommandLine {
  protected:
    const cv::Size size{1200, 900};
    // 60 px at 100 px/inch is 0.6 in, the spacing the tests pass on the command line; the two have
    // to be changed together.
    const double pitch_px = 60.0;
    fs::path photo() const { return home.path() / "grid.png"; }
    fs::path archive() const { return config() / "spatial_calibration.npz"; }
    // A failed ASSERT in this helper ends the helper and not the test that called it; the failure
    // is recorded all the same.
    void write_photo(const cv::Mat& picture) const {
        ASSERT_TRUE(cv::imwrite(photo().string(), picture));
    }
    cv::Mat bulging_grid() const {
        return realistic_grid_photo(size, pitch_px, {45, 38}, bulge(size, 16.0));
    }
    // RMS distance of the photo's crossings from a perfect grid at the pitch.
    double residual_of(const cv::Mat& picture) const {
        // Catches what the detector prints while it works, up to the end of this function.
        StdoutCapture quiet;
        const auto crossings = detect_grid_intersections(picture, pitch_px);
        // At this pitch the picture has room for about 20 x 15 crossings. More than 100 are
        // demanded so that the residual speaks for the whole area and not for a flat patch. If
        // none are found the result is 1e9, which no upper limit accepts.
        EXPECT_TRUE(crossings && crossings->size() > 100);
        return crossings ? grid_residual(*crossings, pitch_px) : 1e9;
    }
};

// Checks the archive from two sides: numpy as an independent reader of the file format, then the
// program's own engine, which has to load the same file and straighten the photo with it.
TEST_F(GridCommand, WritesAMapThatNumpyReadsAndThatStraightensThePhoto) {
    const cv::Mat picture = bulging_grid();
    write_photo(picture);
    const CliRun run =
        run_cli({"--config", q(config()), "grid", "--spacing", "0.6", q(photo())}, home.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Spatial calibration complete!"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Grid spacing: 0.6 inches"), std::string::npos) << run.out;

    // numpy sees full-size float maps that move pixels by about the bulge.
    const fs::path script = home.path() / "check.py";
    // np.mgrid gives every pixel its own row and column, so map minus grid is how far the map
    // moves that pixel. One line is printed: shape and type of both maps, whether the perspective
    // entry exists, and the largest shift.
    std::ofstream(script) << "import sys, numpy as np\n"
                             "a = np.load(sys.argv[1])\n"
                             "x, y = a['map_x'], a['map_y']\n"
                             "r, c = np.mgrid[0:x.shape[0], 0:x.shape[1]]\n"
                             "shift = np.hypot(x - c, y - r)\n"
                             "print('%dx%d' % x.shape, x.dtype, '%dx%d' % y.shape, y.dtype, "
                             "'measured_after_perspective' in a.files, '%.0f' % shift.max())\n";
    std::string output;
    ASSERT_EQ(run_command(std::string(ORVELLE_SYSTEM_PYTHON) + " " + script.string() + " " +
                              archive().string(),
                          &output),
              0)
        << output;
    std::istringstream fields(output);
    std::string shape_x, dtype_x, shape_y, dtype_y, after_perspective;
    double largest_shift = 0;
    // Reads the fields in the order the script prints them; the two have to stay in step.
    // Splitting at spaces works because no field contains one.
    fields >> shape_x >> dtype_x >> shape_y >> dtype_y >> after_perspective >> largest_shift;
    // numpy puts rows first, so a picture 1200 wide and 900 high shows as 900x1200: the map covers
    // the photo pixel for pixel.
    EXPECT_EQ(shape_x + " " + dtype_x, "900x1200 float32") << output;
    EXPECT_EQ(shape_y + " " + dtype_y, "900x1200 float32") << output;
    // No perspective correction is stored in this config folder, and the archive must then not
    // claim that the grid was measured after one.
    EXPECT_EQ(after_perspective, "False") << output;
    // The bulge is 16 px, so the limits accept about half to two and a half times that. A map that
    // does nothing fails the lower limit, a runaway fit the upper one.
    EXPECT_GT(largest_shift, 8) << output;
    EXPECT_LT(largest_shift, 40) << output;

    // The window's engine loads the same file and straightens the photo.
    SpatialCalibration engine(config());
    {
        StdoutCapture quiet;
        ASSERT_TRUE(engine.load_calibration());
    }
    const double before = residual_of(picture);
    const double after = residual_of(engine.apply_correction(picture));
    // This shows first that the photo really is bent by more than a pixel; without it the small
    // residual after the correction would prove nothing.
    EXPECT_GT(before, 1.0);
    EXPECT_LT(after, 0.3);
}

// A grid photo the command must turn down: either a blank picture, or the real grid with a spacing
// that does not belong to it.
struct RefusedGrid {
    const char* name;
    const char* spacing;
    bool blank;
    const char* message;
};
void PrintTo(const RefusedGrid& c, std::ostream* out) { *out << c.name; }

class RefusedGrids : public GridCommand, public ::testing::WithParamInterface<RefusedGrid> {};

// Status 1 in both cases, because the command line itself is in order and it is the picture that
// fails. Neither the message of success nor the archive may appear.
TEST_P(RefusedGrids, FailWithTheReasonAndWriteNoMap) {
    const RefusedGrid& c = GetParam();
    // The blank picture has the same size as the grid photo and one even light grey, so nothing in
    // it can be taken for a line. The other case uses the 60 px grid with 0.45 in, which would be
    // 45 px.
    write_photo(c.blank ? cv::Mat(size, CV_8UC3, cv::Scalar::all(225)) : bulging_grid());
    const CliRun run =
        run_cli({"--config", q(config()), "grid", "--spacing", c.spacing, q(photo())}, home.path());
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("Spatial calibration complete!"), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(archive()));
}

INSTANTIATE_TEST_SUITE_P(
    GridCommand, RefusedGrids,
    ::testing::Values(RefusedGrid{"no_grid", "0.6", true, "Could not detect enough grid points"},
                      RefusedGrid{"other_pitch", "0.45", false, "orvelle-cli: "}),
    [](const auto& info) { return std::string(info.param.name); });

// The window's drawings, made as the command line's --fixed-metadata makes
// its own, to compare byte for byte.
class WindowAndCommandLine : public AppFixture {
  protected:
    // Header dates and GUIDs fixed, and the date text at 2000-01-01 00:00 UTC.
    void fix_metadata() {
        dxf::set_fixed_meta_data(true);
        pin_clock(std::chrono::system_clock::from_time_t(946684800));
    }
    // The window's export of its processed result, as thin as paper; the
    // metadata is free again afterwards.
    std::string window_drawing() {
        const fs::path drawing = home.path() / "window.dxf";
        prompts.answer_real(0.0);
        prompts.answer_file(q(drawing));
        app->export_dxf();
        dxf::set_fixed_meta_data(false);
        pin_clock(std::nullopt);
        return read_file(drawing);
    }
};

// The window and the command line, given the same photo and settings, write
// the same drawing byte for byte.
class SameDrawing : public WindowAndCommandLine {
  protected:
    void expect_same_drawing(LengthUnit units);
};

void SameDrawing::expect_same_drawing(LengthUnit units) {
    start();
    fix_metadata();
    app->units = units;
    const fs::path photo = home.path() / "plate.png";
    ASSERT_TRUE(cv::imwrite(photo.string(), plate_photo()));
    app->settings().scale_multiplier = 1.02;
    app->settings().y_multiplier = 0.98;
    app->workspace().processor->threshold_method = "otsu";
    ASSERT_TRUE(app->save_settings());
    app->skip_dialogs.set(true);
    app->workspace().picture = photo.string();
    app->process_image();
    ASSERT_TRUE(app->workspace().contours);
    const std::string expected = window_drawing();
    ASSERT_FALSE(expected.empty());

    const fs::path cli_drawing = home.path() / "cli.dxf";
    const CliRun run =
        run_cli({"trace", "--as-captured", "--fixed-metadata", q(photo), "-o", q(cli_drawing)},
                home.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string written = read_file(cli_drawing);
    const auto [differs, _] =
        std::mismatch(expected.begin(), expected.end(), written.begin(), written.end());
    const std::size_t at = static_cast<std::size_t>(differs - expected.begin());
    EXPECT_TRUE(written == expected)
        << "first difference at byte " << at << ": window \"" << expected.substr(at, 80)
        << "\" command line \"" << written.substr(at, 80) << "\"";
}

TEST_F(SameDrawing, AsTheWindowWritesIt) { expect_same_drawing(LengthUnit::inches); }

// The command line takes the stored unit, as the window does.
TEST_F(SameDrawing, InMillimetresAsTheWindowWritesIt) {
    expect_same_drawing(LengthUnit::millimetres);
}

// The window and the command line read the same lens record and frame its
// pictures alike: a photo captured by the window and the same photo traced by
// the command line give the same drawing, byte for byte, in either framing.
class SameLensFraming : public WindowAndCommandLine,
                        public ::testing::WithParamInterface<LensFraming> {};

TEST_P(SameLensFraming, CaptureInTheWindowAndTraceOnTheCommandLineAgree) {
    const cv::Mat photo = plate_photo();
    {
        CameraCalibration lens(home.path() / "Documents" / "Orvelle" / "config");
        lens.camera_matrix = cv::Mat(cv::Matx33d(760, 0, 402, 0, 765, 297, 0, 0, 1));
        lens.dist_coeffs = cv::Mat(cv::Matx<double, 1, 5>(-0.2, 0.06, 0.0, 0.0, 0.0));
        lens.framing = GetParam();
        ASSERT_TRUE(lens.save_calibration());
    }
    cameras.devices[0].frame = photo;
    start();
    ASSERT_TRUE(app->workspace().lens->is_calibrated());
    EXPECT_EQ(app->workspace().lens->framing, GetParam());
    fix_metadata();
    app->workspace().processor->threshold_method = "otsu";
    ASSERT_TRUE(app->save_settings());
    app->skip_dialogs.set(true);
    app->capture_image();
    ASSERT_TRUE(app->workspace().picture.has_value());
    const cv::Mat captured = cv::imread(*app->workspace().picture, cv::IMREAD_UNCHANGED);
    ASSERT_FALSE(captured.empty());
    EXPECT_EQ(captured.size(),
              app->workspace().lens->undistorted_geometry(photo.size()).crop.size());
    app->process_image();
    ASSERT_TRUE(app->workspace().contours);
    const std::string expected = window_drawing();
    ASSERT_FALSE(expected.empty());

    const fs::path photo_file = home.path() / "plate.png";
    ASSERT_TRUE(cv::imwrite(photo_file.string(), photo));
    const fs::path cli_drawing = home.path() / "cli.dxf";
    const CliRun run =
        run_cli({"trace", "--fixed-metadata", q(photo_file), "-o", q(cli_drawing)}, home.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(read_file(cli_drawing) == expected);
}

// The framing's own name becomes the test's name, so a failure tells which framing it belongs to.
INSTANTIATE_TEST_SUITE_P(Framings, SameLensFraming,
                         ::testing::Values(LensFraming::all_source_pixels,
                                           LensFraming::camera_density),
                         [](const auto& info) { return std::string(framing_name(info.param)); });

// Every number of two JSON values, compared within `tolerance`; texts, keys
// and nulls must be equal. Nothing for equal values, else the first path.
std::optional<std::string> json_difference(const nlohmann::json& a, const nlohmann::json& b,
                                           double tolerance, const std::string& at = "") {
    // Numbers come before the comparison of types because the library keeps integers and
    // floating-point numbers as different types: 4 and 4.0 count as equal here.
    if (a.is_number() && b.is_number()) {
        if (std::abs(a.get<double>() - b.get<double>()) <= tolerance) return std::nullopt;
        return at + ": " + a.dump() + " against " + b.dump();
    }
    // After this check both sides have the same number of elements, so indexing arrays together
    // stays within range, and for objects it is enough to look up the keys of one side in the
    // other.
    if (a.type() != b.type() || a.size() != b.size())
        return at + ": " + a.dump() + " against " + b.dump();
    if (a.is_object()) {
        for (auto it = a.begin(); it != a.end(); ++it) {
            if (!b.contains(it.key())) return at + "." + it.key() + " missing";
            // The path grows with each level, so a difference deep inside reads like
            // ".parts[0].outline.width: 4.0 against 4.1".
            if (auto d = json_difference(it.value(), b[it.key()], tolerance, at + "." + it.key()))
                return d;
        }
        return std::nullopt;
    }
    if (a.is_array()) {
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (auto d = json_difference(a[i], b[i], tolerance, at + "[" + std::to_string(i) + "]"))
                return d;
        }
        return std::nullopt;
    }
    // Texts, booleans and nulls end up here. A string counts as one element for size(), so strings
    // of different length are told apart by this line and not above.
    if (a == b) return std::nullopt;
    return at + ": " + a.dump() + " against " + b.dump();
}

// A photo of a plate under a tilted camera, with a perspective correction
// set in the window: imported, processed and exported there, and traced by
// the command line from the same photo and stores, it gives the same figures
// and the same drawings, and the figures are the plate's true sizes.
class ImportedPhoto : public WindowAndCommandLine, public ::testing::WithParamInterface<int> {};

TEST_P(ImportedPhoto, WindowAndCommandLineGiveTheSameFiguresAndDrawing) {
    const TiltedPlateScene scene;
    const fs::path photo = home.path() / "parts.png";
    ASSERT_TRUE(cv::imwrite(photo.string(), scene.photo()));
    start(false);
    app->workspace().processor->threshold_method = "otsu";
    app->settings().contrast = 1.1;
    app->settings().brightness = -8;
    app->apply_perspective(TiltedPlateScene::photo_rectangle(), TiltedPlateScene::kRectWidth,
                           TiltedPlateScene::kRectHeight);
    ASSERT_TRUE(app->save_settings());
    app->skip_dialogs.set(true);
    prompts.answer_file(q(photo));
    app->import_photo();
    app->process_image();
    ASSERT_TRUE(app->workspace().figures.has_value());
    ASSERT_TRUE(app->workspace().figures->calibrated);
    const auto& part = app->workspace().figures->dimensions.parts.at(0);
    EXPECT_NEAR(part.outline.width, DrawnPlate::kWidth, 0.005);
    EXPECT_NEAR(part.outline.height, DrawnPlate::kHeight, 0.005);
    ASSERT_EQ(part.holes.size(), 2u);
    ASSERT_TRUE(part.holes[0].figures.circle.has_value());
    EXPECT_NEAR(part.holes[0].figures.circle->diameter, DrawnPlate::kHoleDiameter, 0.005);

    const int type = GetParam();  // 0 lines, 2 SVG
    const std::string extension = type == 0 ? ".dxf" : ".svg";
    fix_metadata();
    const fs::path window_file = home.path() / ("window" + extension);
    prompts.answer_real(0.0);
    prompts.answer_save(q(window_file), type, false);
    app->export_dxf();
    dxf::set_fixed_meta_data(false);
    pin_clock(std::nullopt);
    const std::string window_drawing = read_file(window_file);
    ASSERT_FALSE(window_drawing.empty());

    const fs::path cli_file = home.path() / ("cli" + extension);
    const CliRun run = run_cli({"trace", "--fixed-metadata", "--json", "--style",
                                type == 0 ? "lines" : "svg", q(photo), "-o", q(cli_file)},
                               home.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json report = nlohmann::json::parse(run.out);
    const nlohmann::json window_figures =
        nlohmann::json::parse(dimensions_to_json(app->workspace().figures->dimensions).dump());
    const auto difference = json_difference(window_figures, report.at(0).at("dimensions"), 1e-4);
    EXPECT_FALSE(difference.has_value()) << *difference;
    EXPECT_TRUE(read_file(cli_file) == window_drawing);
}

// The parameter is the file type the save dialog is answered with: 0 for lines and 2 for SVG.
INSTANTIATE_TEST_SUITE_P(Styles, ImportedPhoto, ::testing::Values(0, 2),
                         [](const auto& info) { return info.param == 0 ? "Lines" : "Svg"; });

// A new user's whole job in the window, from the shop's photographs: the lens
// calibrated from board photos through a strong barrel lens, the perspective
// set by Find Corners on the printed target, the parts photo (uneven board,
// noise, blur, parts with holes) imported and processed. The window's figures
// are the parts' true sizes and the command line's, its drawing the command
// line's, and the raw photo opened as it is is never measured.
class ShopPhotosInTheWindow : public WindowAndCommandLine {
  protected:
    explicit ShopPhotosInTheWindow(const bench::ShopSettings& settings = {})
        : shop(bench::shop_photos(settings)) {}
    const bench::ShopPhotos shop;
    QString target;
    QString parts;

    fs::path photos() const { return home.path() / "photos"; }
    // Returns the path in the form the dialogs and the command line take. As it returns a value it
    // has to use EXPECT, so the test goes on after a failed write.
    QString write_photo(const std::string& name, const cv::Mat& image) const {
        fs::create_directories(photos());
        EXPECT_TRUE(cv::imwrite((photos() / name).string(), image));
        return q(photos() / name);
    }

    // The photos in a folder, the window started without a camera and the
    // lens calibrated from the board photos with Calibrate Lens from Photos.
    void start_with_lens() {
        ASSERT_FALSE(shop.target.empty()) << "poppler could not render the printed target";
        QStringList boards;
        for (std::size_t k = 0; k < shop.boards.size(); ++k)
            boards << write_photo("board_" + std::to_string(k) + ".png", shop.boards[k]);
        target = write_photo("target.png", shop.target);
        parts = write_photo("parts.png", shop.parts);
        start(false);
        prompts.answer_files(boards);
        app->calibrate_lens_from_photos();
        ASSERT_TRUE(wait_for_lens_run(*app));
        ASSERT_TRUE(app->workspace().lens->is_calibrated()) << prompts.last().text.toStdString();
    }

    // Setup Perspective Correction on the current picture: Find Corners on
    // the printed target, or right-clicks on `clicks` (picture pixels), the
    // output density typed (the camera's own when empty), Apply. The camera
    // density the picker offered is kept.
    QString offered_density;
    void set_perspective(const QString& density, const Corners& clicks = {}) {
        answer_dimensions({{"16", "10"}});
        app->setup_perspective_correction();
        CornerPicker* picker = app->persp_window.get();
        ASSERT_NE(picker, nullptr);
        if (clicks.empty()) picker->find_corners_button()->click();
        for (const cv::Point2d& click : clicks) {
            const std::optional<cv::Point2d> at = picker->original_to_display(click);
            ASSERT_TRUE(at.has_value());
            picker->on_right_click(cvRound(at->x), cvRound(at->y));
        }
        ASSERT_EQ(app->persp_points.size(), 4u) << prompts.last().text.toStdString();
        offered_density = picker->camera_density_label()->text();
        if (density.isEmpty()) {
            picker->camera_density_button()->click();
        } else {
            picker->density_entry()->setText(density);
        }
        picker->apply_button()->click();
        ASSERT_TRUE(app->settings().perspective_matrix.has_value())
            << prompts.last().text.toStdString();
    }
};

// The measured part whose net area is nearest the true one's.
const PartDimensions* matching_part(const MeasuredDimensions& measured,
                                    const bench::TruePart& truth) {
    // The window lists its parts in its own order, so each true part is looked up by net area.
    // This works while the areas lie further apart than the measuring error. No parts give a null
    // pointer; equal distances keep the first part.
    const PartDimensions* best = nullptr;
    for (const PartDimensions& part : measured.parts) {
        if (best == nullptr ||
            std::abs(part.net_area - truth.net_area) < std::abs(best->net_area - truth.net_area))
            best = &part;
    }
    return best;
}

// Every part's box and every hole's box and diameter within `tolerance` of
// the truth, no part or hole missing.
void expect_true_sizes(const MeasuredDimensions& measured,
                       const std::vector<bench::TruePart>& truths, double tolerance) {
    ASSERT_EQ(measured.parts.size(), truths.size());
    for (const bench::TruePart& truth : truths) {
        SCOPED_TRACE(truth.name);
        const PartDimensions* part = matching_part(measured, truth);
        EXPECT_NEAR(part->outline.width, truth.width, tolerance);
        EXPECT_NEAR(part->outline.height, truth.height, tolerance);
        ASSERT_EQ(part->holes.size(), truth.holes.size());
        for (const bench::TrueHole& hole : truth.holes) {
            const auto found = std::min_element(part->holes.begin(), part->holes.end(),
                                                [&](const auto& a, const auto& b) {
                                                    return std::abs(a.figures.width - hole.width) <
                                                           std::abs(b.figures.width - hole.width);
                                                });
            EXPECT_NEAR(found->figures.width, hole.width, tolerance);
            EXPECT_NEAR(found->figures.height, hole.height, tolerance);
            if (hole.diameter) {
                ASSERT_TRUE(found->figures.circle.has_value());
                EXPECT_NEAR(found->figures.circle->diameter, *hole.diameter, tolerance);
            }
        }
    }
}

TEST_F(ShopPhotosInTheWindow, GiveTheTrueSizesAndTheCommandLinesFiguresAndDrawing) {
    ASSERT_NO_FATAL_FAILURE(start_with_lens());
    prompts.answer_file(target);
    app->import_photo();
    ASSERT_NO_FATAL_FAILURE(set_perspective(""));

    app->skip_dialogs.set(true);
    prompts.answer_file(parts);
    app->import_photo();
    app->process_image();
    ASSERT_TRUE(app->workspace().figures.has_value());
    ASSERT_TRUE(app->workspace().figures->calibrated);
    const MeasuredDimensions& measured = app->workspace().figures->dimensions;
    expect_true_sizes(measured, shop.truth, 0.005);

    fix_metadata();
    const std::string window_file = window_drawing();
    ASSERT_FALSE(window_file.empty());
    const fs::path cli_file = home.path() / "cli.dxf";
    const CliRun run =
        run_cli({"trace", "--fixed-metadata", "--json", parts, "-o", q(cli_file)}, home.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json report = nlohmann::json::parse(run.out);
    const auto difference =
        json_difference(nlohmann::json::parse(dimensions_to_json(measured).dump()),
                        report.at(0).at("dimensions"), 1e-4);
    EXPECT_FALSE(difference.has_value()) << *difference;
    EXPECT_TRUE(read_file(cli_file) == window_file);

    // The R12 drawing of the shop photo measures as the closed outlines, part
    // by part and hole by hole, read back by ezdxf.
    for (const char* style : {"outlines", "r12"}) {
        const CliRun drawn =
            run_cli({"trace", "--fixed-metadata", parts, "-o",
                     q(home.path() / (std::string(style) + ".dxf")), "--style", style},
                    home.path());
        ASSERT_EQ(drawn.status, 0) << drawn.err;
    }
    const nlohmann::json closed = read_profile(home.path() / "outlines.dxf");
    const nlohmann::json r12 = read_profile(home.path() / "r12.dxf");
    EXPECT_EQ(r12.at("dxfversion"), "AC1009");
    ASSERT_EQ(r12.at("layers").size(), closed.at("layers").size());
    for (const auto& [layer, shape] : closed.at("layers").items()) {
        SCOPED_TRACE(layer);
        ASSERT_TRUE(r12.at("layers").contains(layer));
        const nlohmann::json& other = r12.at("layers").at(layer);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(other["box"][i], shape["box"][i], 1e-4);
        EXPECT_NEAR(other.at("length"), shape.at("length"), 1e-4);
    }

    // The raw photo opened as it is: the scale does not fit, nothing is measured.
    app->open_image_file(parts);
    prompts.answer_yes_no(false);
    app->process_image();
    EXPECT_EQ(prompts.last().title, "Scale Does Not Fit");
    EXPECT_FALSE(app->workspace().figures.has_value());
    EXPECT_TRUE(app->widgets().dimensions_text->toPlainText().isEmpty());
}

// The same shop with 1/8 in plates: the camera's place comes from the
// lens and perspective corrections, in the window and on the command line
// alike; with the thickness given both trace the footprint at its true size,
// with the same figures, and without a camera place neither traces at all.
class ThickShopPhotos : public ShopPhotosInTheWindow {
  protected:
    static bench::ShopSettings thick() {
        bench::ShopSettings settings;
        settings.thickness = 0.125;
        return settings;
    }
    ThickShopPhotos() : ShopPhotosInTheWindow(thick()) {}
};

TEST_F(ThickShopPhotos, AreTracedAtTheirFootprintByBothPrograms) {
    // Without a lens calibration the thickness cannot be used.
    fs::create_directories(photos());
    const QString early_parts = write_photo("parts.png", shop.parts);
    const CliRun refused = run_cli(
        {"trace", "--thickness", "0.125", early_parts, "-o", q(home.path() / "refused.dxf")},
        home.path());
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.err.find("no lens calibration"), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(home.path() / "refused.dxf"));

    ASSERT_NO_FATAL_FAILURE(start_with_lens());

    // A scale from the target's rectangle on the lens-corrected picture, with
    // no perspective correction, puts the camera at the same place, in the
    // rectangle's inches, and lets the command line trace thick parts.
    const fs::path rectangle_config = home.path() / "rectangle_config";
    fs::create_directories(rectangle_config);
    fs::copy_file(home.path() / "Documents" / "Orvelle" / "config" / "camera_calibration.json",
                  rectangle_config / "camera_calibration.json");
    const CliRun scale = run_cli(
        {"--config", q(rectangle_config), "scale", "--find-corners", "--size", "16x10", target},
        home.path());
    ASSERT_EQ(scale.status, 0) << scale.err;
    const CliRun by_rectangle =
        run_cli({"--config", q(rectangle_config), "status", "--json"}, home.path());
    const nlohmann::json rectangle_camera = nlohmann::json::parse(by_rectangle.out).at("camera");
    ASSERT_TRUE(rectangle_camera.contains("height")) << rectangle_camera.dump();
    EXPECT_NEAR(rectangle_camera.at("height").get<double>(), -shop.camera.z, 0.05);
    EXPECT_NEAR(rectangle_camera.at("nadir").at("x").get<double>(), shop.camera.x - 1.0, 0.05);
    EXPECT_NEAR(rectangle_camera.at("nadir").at("y").get<double>(), shop.camera.y - 1.0, 0.05);
    const CliRun rectangle_trace =
        run_cli({"--config", q(rectangle_config), "trace", "--json", "--thickness", "0.125",
                 early_parts, "-o", q(home.path() / "rectangle.dxf")},
                home.path());
    ASSERT_EQ(rectangle_trace.status, 0) << rectangle_trace.err;
    EXPECT_EQ(nlohmann::json::parse(rectangle_trace.out).at(0).at("dimensions").at("thickness"),
              0.125);

    prompts.answer_file(target);
    app->import_photo();
    ASSERT_NO_FATAL_FAILURE(set_perspective(""));

    // Where the camera stands, within 0.05 in: the nadir in the target's
    // frame, whose top-left corner lies 1 in from the board's.
    const CameraPlacement placement = app->camera_placement();
    ASSERT_TRUE(placement.position.has_value()) << placement.unknown;
    EXPECT_NEAR(placement.position->height, -shop.camera.z, 0.05);
    EXPECT_NEAR(placement.position->nadir.x, shop.camera.x - 1.0, 0.05);
    EXPECT_NEAR(placement.position->nadir.y, shop.camera.y - 1.0, 0.05);
    const CliRun status = run_cli({"status", "--json"}, home.path());
    ASSERT_EQ(status.status, 0) << status.err;
    const nlohmann::json stored = nlohmann::json::parse(status.out).at("camera");
    EXPECT_NEAR(stored.at("height").get<double>(), placement.position->height, 1e-9);
    EXPECT_NEAR(stored.at("nadir").at("x").get<double>(), placement.position->nadir.x, 1e-9);

    app->skip_dialogs.set(true);
    app->settings().part_thickness = 0.125;
    prompts.answer_file(parts);
    app->import_photo();
    app->process_image();
    ASSERT_TRUE(app->workspace().figures.has_value());
    const MeasuredDimensions& measured = app->workspace().figures->dimensions;
    EXPECT_EQ(measured.thickness, 0.125);
    expect_true_sizes(measured, shop.truth, 0.003);
    EXPECT_NE(app->widgets().dimensions_text->toPlainText().toStdString().find(
                  "(measured 0.125 in thick: the footprint, not the shadow)"),
              std::string::npos);
    // The window as the user sees it, written to $ORVELLE_SHOT_DIR when set.
    if (const char* folder = std::getenv("ORVELLE_SHOT_DIR")) {
        app->root->resize(1400, 900);
        QApplication::processEvents();
        EXPECT_TRUE(app->root->grab().save(QString(folder) + "/thick_parts_window.png"));
    }

    // The command line gives the same figures, the thickness in inches or in
    // millimetres.
    for (const char* thickness : {"0.125", "3.175mm"}) {
        SCOPED_TRACE(thickness);
        const CliRun run = run_cli(
            {"trace", "--json", "--thickness", thickness, parts, "-o", q(home.path() / "cli.dxf")},
            home.path());
        ASSERT_EQ(run.status, 0) << run.err;
        const nlohmann::json report = nlohmann::json::parse(run.out);
        const auto difference =
            json_difference(nlohmann::json::parse(dimensions_to_json(measured).dump()),
                            report.at(0).at("dimensions"), 1e-4);
        EXPECT_FALSE(difference.has_value()) << *difference;
        EXPECT_NEAR(report.at(0).at("camera").at("height").get<double>(),
                    placement.position->height, 1e-9);
        EXPECT_NE(run.err.find("would not show at this thickness"), std::string::npos);
    }
    // The closed outlines, read with ezdxf: every round hole and the washer
    // drawn as a circle of its true diameter.
    const fs::path outlines = home.path() / "thick_outlines.dxf";
    const CliRun drawn =
        run_cli({"trace", "--style", "outlines", "--thickness", "0.125", parts, "-o", q(outlines)},
                home.path());
    ASSERT_EQ(drawn.status, 0) << drawn.err;
    const nlohmann::json read = read_with_ezdxf(outlines);
    EXPECT_TRUE(read.at("audit_errors").empty());
    std::vector<double> diameters;
    for (const auto& entity : read.at("entities"))
        if (entity.at("type") == "CIRCLE")
            diameters.push_back(2 * entity.at("radius").get<double>());
    for (const double truth : {2.0, 1.5, 1.0, 0.75, 0.5}) {
        SCOPED_TRACE(truth);
        const auto nearest = std::min_element(
            diameters.begin(), diameters.end(),
            [&](double a, double b) { return std::abs(a - truth) < std::abs(b - truth); });
        ASSERT_NE(nearest, diameters.end());
        EXPECT_NEAR(*nearest, truth, 0.003);
    }
    const CliRun too_thick = run_cli(
        {"trace", "--thickness", "3in", parts, "-o", q(home.path() / "cli.dxf")}, home.path());
    EXPECT_NE(too_thick.status, 0);
    EXPECT_NE(too_thick.err.find("--thickness needs a length from 0 to 2 in"), std::string::npos)
        << too_thick.err;

    // Exported at another thickness, the contours are measured again.
    const fs::path drawing = home.path() / "thin.dxf";
    prompts.answer_real(0.0);
    prompts.answer_file(q(drawing));
    app->export_dxf();
    EXPECT_TRUE(fs::exists(drawing));
    EXPECT_EQ(app->settings().part_thickness, 0.0);
    EXPECT_EQ(app->workspace().figures->dimensions.thickness, 0.0);
    const PartDimensions* square =
        matching_part(app->workspace().figures->dimensions, shop.truth[3]);
    EXPECT_GT(square->outline.width, shop.truth[3].width + 0.01);
}

// The perspective set again on the target imported while the first one is in
// force (so warped by it: the user clicks the frame's corners, which lie at
// the picture's), or on the raw target photo opened as it is with Apply Lens
// Correction to Loaded Images off, is the same correction: the corners are
// carried to the lens-corrected picture that captures are warped from.
TEST_F(ShopPhotosInTheWindow, PerspectiveSetAgainOnAWarpedOrARawTargetIsTheSame) {
    ASSERT_NO_FATAL_FAILURE(start_with_lens());
    prompts.answer_file(target);
    app->import_photo();
    ASSERT_NO_FATAL_FAILURE(set_perspective("60"));
    const QString camera_density = offered_density;
    const cv::Mat first = app->settings().perspective_matrix->clone();
    const cv::Size size = *app->settings().perspective_size;
    // The target's corners on a lens-corrected capture, and where the first
    // correction puts them.
    const Corners corners = app->persp_points;
    Corners expected;
    cv::perspectiveTransform(corners, expected, first);

    // Output pixels: clicks land on whole canvas pixels.
    const auto expect_same_correction = [&](const char* how, double within) {
        SCOPED_TRACE(how);
        EXPECT_EQ(offered_density.toStdString(), camera_density.toStdString());
        ASSERT_EQ(*app->settings().perspective_size, size);
        Corners mapped;
        cv::perspectiveTransform(corners, mapped, *app->settings().perspective_matrix);
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_LT(cv::norm(mapped[i] - expected[i]), within) << i;
    };
    prompts.answer_file(target);
    app->import_photo();
    ASSERT_EQ(app->widgets().canvas->caption(), "Picture: lens, perspective");
    // Offered the target again without the old warp, the user keeps this one.
    prompts.answer_yes_no(false);
    ASSERT_NO_FATAL_FAILURE(set_perspective("60", expected));
    expect_same_correction("imported through the first correction", 1.5);

    // Taking the offer, the target comes in again without the warp and its
    // corners are found where the camera saw them.
    prompts.answer_file(target);
    app->import_photo();
    prompts.answer_yes_no(true);
    ASSERT_NO_FATAL_FAILURE(set_perspective("60"));
    expect_same_correction("imported again without the old warp", 0.5);

    ASSERT_FALSE(app->apply_lens_correction_to_loaded.get());
    app->open_image_file(target);
    ASSERT_NO_FATAL_FAILURE(set_perspective("60"));
    expect_same_correction("opened as the camera took it", 0.5);

    // A scale set on that raw photo is measured on it lens-corrected, so the
    // raw photo itself is not measured with it.
    app->clear_perspective_correction();
    // Apply left the corrected target in view; the raw photo again.
    app->open_image_file(target);
    answer_dimensions({{"16", "10"}});
    app->set_scale();
    ASSERT_NE(app->scale_window.get(), nullptr);
    app->scale_window->find_corners_button()->click();
    app->scale_window->apply_button()->click();
    ASSERT_EQ(app->scale_source, ScaleSource::rectangle);
    prompts.answer_yes_no(false);
    app->process_image();
    EXPECT_EQ(prompts.last().title, "Scale Does Not Fit");
    EXPECT_TRUE(prompts.last().text.contains("was measured on a lens-corrected picture"))
        << prompts.last().text.toStdString();
    EXPECT_FALSE(app->workspace().figures.has_value());
}

}  // namespace
}  // namespace orvelle::testing

namespace orvelle::testing {
namespace {

// The page as poppler draws it, grey, at a low resolution.
cv::Mat rendered_page(const fs::path& pdf) {
    // pdftoppm adds the extension itself: x.pdf is drawn to x_page.pgm next to it. At 20 dots per
    // inch a letter page is 170 x 220 px, enough to compare layout quickly. If the tool fails,
    // imread returns an empty picture, which the caller checks.
    const fs::path stem = pdf.parent_path() / (pdf.stem().string() + "_page");
    EXPECT_EQ(run_command("pdftoppm -r 20 -gray -singlefile '" + pdf.string() + "' '" +
                          stem.string() + "'"),
              0);
    return cv::imread(stem.string() + ".pgm", cv::IMREAD_GRAYSCALE);
}

TEST_F(CommandLine, PatternWritesTheTargetsOfTheCalibrationMenu) {
    const struct {
        const char* kind;
        const char* paper;
        TargetKind target;
    } targets[] = {
        {"checkerboard", "letter", TargetKind::checkerboard},
        {"checkerboard", "tabloid", TargetKind::checkerboard},
        {"charuco", "letter", TargetKind::charuco},
        {"charuco", "tabloid", TargetKind::charuco},
        {"perspective", "tabloid", TargetKind::perspective},
    };
    for (const auto& target : targets) {
        SCOPED_TRACE(std::string(target.kind) + " " + target.paper);
        const fs::path written =
            home.path() / (std::string(target.kind) + "_" + target.paper + ".pdf");
        const CliRun run = run_cli(
            {"pattern", target.kind, "--paper", target.paper, "-o", q(written)}, home.path());
        ASSERT_EQ(run.status, 0) << run.err;
        // The whole output is compared, so nothing else may be printed on success.
        EXPECT_EQ(run.out, "Pattern saved: " + written.string() + "\n");
        // The window's menu writes its file with the same function.
        const fs::path window = home.path() / target_file_name(target.target, target.paper);
        write_target(target.target, target.paper, window);
        const cv::Mat ours = rendered_page(written);
        const cv::Mat theirs = rendered_page(window);
        ASSERT_FALSE(ours.empty());
        ASSERT_EQ(ours.size(), theirs.size());
        // The largest difference of any pixel has to be zero. The sizes are asserted equal before
        // it, since cv::norm needs pictures of the same size.
        EXPECT_EQ(cv::norm(ours, theirs, cv::NORM_INF), 0.0);
        // Some ink on the page, and paper around it.
        double darkest = 0, lightest = 0;
        cv::minMaxLoc(ours, &darkest, &lightest);
        // Two blank pages would also match each other. Something darker than 60 and something
        // lighter than 250 show that there is a drawing on white paper.
        EXPECT_LT(darkest, 60);
        EXPECT_GT(lightest, 250);
    }
    // In turn: a target not offered on that paper, an unknown kind, an unknown paper and no output
    // file. All are faults of the command line itself and give status 2.
    const QStringList wrong[] = {
        {"pattern", "perspective", "--paper", "letter", "-o", "p.pdf"},
        {"pattern", "dots", "-o", "p.pdf"},
        {"pattern", "charuco", "--paper", "a4", "-o", "p.pdf"},
        {"pattern", "charuco"},
    };
    for (const QStringList& arguments : wrong) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const CliRun run = run_cli(arguments, home.path());
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_FALSE(fs::exists(home.path() / "p.pdf"));
    }
}

// The photos are made with a lens whose values are known, so the test can work out the true
// remaining error and hold the program's own estimate against it.
TEST_F(CommandLine, LensCalibratesFromPartlyVisibleCharucoBoards) {
    const TestLens lens;
    QStringList photos;
    for (std::size_t i = 0; i < charuco_reaching_poses().size(); ++i) {
        const fs::path path = home.path() / ("charuco" + std::to_string(i) + ".png");
        // The last argument differs from view to view, running from 1 upwards, while the lens
        // stays the same for all of them.
        ASSERT_TRUE(cv::imwrite(path.string(),
                                charuco_view(lens, charuco_reaching_poses()[i], int(i) + 1).image));
        photos << q(path);
    }
    const CliRun run = run_cli(QStringList{"--config", q(config()), "lens"} + photos, home.path());
    ASSERT_EQ(run.status, 0) << run.err;
    // Every view has to be used although the boards are partly out of the picture. The text fixes
    // the number of poses at 12, so it changes with that list.
    EXPECT_NE(run.out.find("Images used: 12 of 12"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Remaining error estimate: "), std::string::npos) << run.out;

    std::ifstream file(config() / "camera_calibration.json");
    const nlohmann::json record = nlohmann::json::parse(file);
    // The file is parsed directly here to check the kind of target it records; the numbers are
    // then read through the program's own class.
    EXPECT_EQ(record.at("target"), "charuco");
    CameraCalibration stored(config());
    ASSERT_TRUE(stored.is_calibrated());
    // Compares the stored calibration with the lens that made the photos, which no real camera
    // would allow.
    const double truth = true_remaining_error(lens, *stored.camera_matrix, *stored.dist_coeffs);
    EXPECT_LT(truth, 0.3);
    ASSERT_TRUE(stored.quality && stored.quality->remaining_error);
    // The estimate may be at most twice the true error, with a floor of 0.02 so that a nearly
    // perfect result does not set an impossible limit: a truth of 0.1 allows 0.2, a truth of 0.005
    // allows 0.04.
    EXPECT_LE(*stored.quality->remaining_error, 2.0 * std::max(truth, 0.02));
}

}  // namespace
}  // namespace orvelle::testing
