// Export of closed outlines through the application: the file types of the
// save chooser, the remembered choice, one drawing per part and the report.
#include <gtest/gtest.h>

#include <QLabel>
#include <fstream>

#include "dxf_readers.h"
#include "fakes/app_fixture.h"
#include "processing/board_photo.h"
#include "processing/part_extraction.h"
#include "support/json_store.h"

namespace orvelle::testing {
namespace {

namespace fs = std::filesystem;
using Kind = ScriptedPrompts::Kind;
using Json = nlohmann::json;

// Two plates side by side, each with a round hole and a slot, in one photo
// (noise, blur, a slight tilt), traced as the processing run traces them.
SubpixelContourList two_plates() {
    const Placement left{{60, 330}, 1.0};
    const Placement right{{560, 330}, -0.5};
    std::vector<PaintedRegion> regions;
    for (const Placement& p : {left, right}) {
        const auto pixels = DrawnPlate::in_pixels(p);
        for (std::size_t i = 0; i < pixels.size(); ++i) regions.push_back({pixels[i], i == 0});
    }
    ImageProcessor processor;
    return extract_part(processor, painted_board_photo({1040, 420}, regions)).edges;
}

class OutlineExportCommand : public AppFixture {
  protected:
    void SetUp() override {
        start();
        app->workspace().contours = plates;
        // Counted as measured: an export at the built-in scale says it is not.
        app->scale_source = ScaleSource::rectangle;
    }
    static void SetUpTestSuite() { plates = two_plates(); }
    fs::path in_dxf_dir(const std::string& name) const { return fs::path(app->dxf_dir) / name; }
    Json prefs() const { return read_json_store(app->get_app_prefs_file()); }
    void export_as(const std::string& name, int type, bool per_part) {
        prompts.answer_real(0.0);
        prompts.answer_save(QString::fromStdString(in_dxf_dir(name).string()), type, per_part);
        app->export_dxf();
    }
    // The export's report, held by its status line.
    QString report() const { return app->widgets().action_status->toolTip(); }
    static inline SubpixelContourList plates;
};

TEST_F(OutlineExportCommand, ClosedOutlinesAreWrittenPerPartAndReported) {
    export_as("plates.dxf", 1, false);
    // A measured export asks nothing after the chooser.
    ASSERT_EQ(prompts.shown().size(), 2u) << prompts.last().text.toStdString();
    const Json drawing = read_with_ezdxf(in_dxf_dir("plates.dxf"));
    EXPECT_TRUE(drawing.at("audit_errors").empty());
    std::map<std::string, int> per_layer;
    int circles = 0, polylines = 0;
    for (const Json& e : drawing.at("entities")) {
        if (e.at("layer") == "METADATA") continue;
        ++per_layer[e.at("layer")];
        circles += e.at("type") == "CIRCLE";
        polylines += e.at("type") == "LWPOLYLINE";
    }
    EXPECT_EQ(per_layer, (std::map<std::string, int>{{"PART_1", 1},
                                                     {"PART_1_HOLE_1", 1},
                                                     {"PART_1_HOLE_2", 1},
                                                     {"PART_2", 1},
                                                     {"PART_2_HOLE_1", 1},
                                                     {"PART_2_HOLE_2", 1}}));
    const std::string report = this->report().toStdString();
    EXPECT_EQ(status_line(*app), "Exported plates.dxf - Open Folder");
    EXPECT_NE(report.find("DXF exported successfully!\n\nFile: plates.dxf\n"), std::string::npos);
    EXPECT_NE(report.find("  • Parts: 2\n  • Contours: 6\n"), std::string::npos) << report;
    EXPECT_NE(report.find("  • LWPOLYLINE: " + std::to_string(polylines) + " ("), std::string::npos)
        << report;
    EXPECT_NE(report.find("  • CIRCLE: " + std::to_string(circles) + "\n"), std::string::npos)
        << report;
    EXPECT_NE(report.find("PART_#_HOLE_#"), std::string::npos);
    // The processor's scale is back as it was.
    EXPECT_EQ(app->workspace().processor->pixels_per_inch_x, 100.0);
}

TEST_F(OutlineExportCommand, TheChoiceIsRememberedAcrossRestarts) {
    export_as("tray.svg", 2, true);
    EXPECT_EQ(prefs().at("drawing_type"), "svg");
    EXPECT_EQ(prefs().at("per_part_drawings"), true);
    // One SVG per part, none for the whole tray.
    EXPECT_TRUE(fs::exists(in_dxf_dir("tray_part1.svg")));
    EXPECT_TRUE(fs::exists(in_dxf_dir("tray_part2.svg")));
    EXPECT_FALSE(fs::exists(in_dxf_dir("tray.svg")));
    EXPECT_NE(report().indexOf("Files: tray_part1.svg, tray_part2.svg\n"), -1)
        << report().toStdString();
    // The status bar names the files there are, not the name typed.
    EXPECT_EQ(status_line(*app), "Exported tray_part1.svg, tray_part2.svg - Open Folder");

    restart();
    app->workspace().contours = plates;
    prompts.clear();
    prompts.answer_real(0.0);
    prompts.answer_cancel();
    app->export_dxf();
    EXPECT_EQ(prompts.last_selected_type, 2);
    EXPECT_TRUE(prompts.last_checked);
    EXPECT_TRUE(prompts.last_proposed_name.endsWith(".svg"));
}

// The chooser's title names the type picked and a line says what will be
// written, so a tick kept from the last export is in sight.
TEST_F(OutlineExportCommand, TheChooserSaysWhatItWillWrite) {
    const struct {
        int type;
        bool per_part;
        const char* title;
        const char* summary;
    } cases[] = {
        {0, false, "Save DXF File",
         "Writes one drawing of all 2 parts, in inches. One drawing per part is written only "
         "with closed outlines."},
        {0, true, "Save DXF File",
         "Writes one drawing of all 2 parts, in inches. One drawing per part is written only "
         "with closed outlines."},
        {1, false, "Save DXF File",
         "Writes one drawing of all 2 parts, in inches. One drawing per part: off."},
        {2, true, "Save SVG File",
         "One drawing per part: ON - writes 2 files, NAME_part1.svg to NAME_part2.svg, each "
         "part at the origin, in inches."},
        {3, true, "Save DXF File",
         "One drawing per part: ON - writes 2 files, NAME_part1.dxf to NAME_part2.dxf, each "
         "part at the origin, in inches."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.summary);
        export_as("summary" + std::to_string(c.type), c.type, c.per_part);
        EXPECT_EQ(prompts.last_save_title, c.title);
        EXPECT_EQ(prompts.last_summary, c.summary);
        // The next chooser opens with that choice, and says so from the start.
        prompts.clear();
        prompts.answer_real(0.0);
        prompts.answer_cancel();
        app->export_dxf();
        EXPECT_EQ(prompts.last().title, c.title);
        EXPECT_EQ(prompts.offered_summary, c.summary);
    }
    app->units = LengthUnit::millimetres;
    prompts.answer_real(0.0);
    prompts.answer_cancel();
    app->export_dxf();
    EXPECT_TRUE(prompts.offered_summary.endsWith("in millimetres."))
        << prompts.offered_summary.toStdString();
}

TEST_F(OutlineExportCommand, ATypedExtensionWinsOverThePickedType) {
    const struct {
        const char* typed;
        int picked;
        const char* written;
        const char* report_head;
        const char* remembered;
    } cases[] = {
        // SVG typed with DXF lines picked: an SVG, and the report says so.
        {"part.svg", 0, "part.svg", "SVG exported successfully!", "svg"},
        // DXF typed with SVG picked: the same closed outlines as a DXF.
        {"named.dxf", 2, "named.dxf", "DXF exported successfully!", "outlines"},
        {"PLAIN.SVG", 1, "PLAIN.SVG", "SVG exported successfully!", "svg"},
        // No known extension: the picked type's is added.
        {"bare", 2, "bare.svg", "SVG exported successfully!", "svg"},
        {"plates.v2", 0, "plates.v2.dxf", "DXF exported successfully!", "lines"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        prompts.clear();
        export_as(c.typed, c.picked, false);
        ASSERT_TRUE(fs::exists(in_dxf_dir(c.written)));
        ASSERT_EQ(prompts.shown().size(), 2u);
        EXPECT_TRUE(report().startsWith(c.report_head)) << report().toStdString();
        EXPECT_EQ(prefs().at("drawing_type"), c.remembered);
        // What is inside matches the name: an SVG, or a DXF that ezdxf reads.
        if (QString(c.written).toLower().endsWith(".svg")) {
            std::ifstream file(in_dxf_dir(c.written));
            std::string first_line;
            std::getline(file, first_line);
            EXPECT_EQ(first_line.rfind("<?xml", 0), 0u) << first_line;
        } else {
            EXPECT_TRUE(read_with_ezdxf(in_dxf_dir(c.written)).at("audit_errors").empty());
        }
    }
    EXPECT_FALSE(fs::exists(in_dxf_dir("named.svg")));
    EXPECT_FALSE(fs::exists(in_dxf_dir("part.dxf")));
}

TEST_F(OutlineExportCommand, TheSaveChoosersOffsetGrowsTheR12DrawingAndIsReported) {
    export_as("plain.dxf", 3, false);
    const Json plain = read_profile(in_dxf_dir("plain.dxf"));
    EXPECT_EQ(plain.at("dxfversion"), "AC1009");
    EXPECT_EQ(prompts.last_offset.types, QList<int>({0, 1, 2, 3}));

    prompts.clear();
    prompts.answer_real(0.0);
    prompts.answer_save_with_offset(QString::fromStdString(in_dxf_dir("grown.dxf").string()), 3,
                                    "0.01", true);
    app->export_dxf();
    ASSERT_EQ(prompts.shown().size(), 2u) << prompts.last().text.toStdString();
    const QString report = this->report();
    EXPECT_NE(report.indexOf("\n\nOffset: +0.010 in (round corners; outlines outward, holes "
                             "inward)"),
              -1)
        << report.toStdString();
    EXPECT_NE(report.indexOf("  • LINE: "), -1) << report.toStdString();
    // Round corners: every box exactly the offset larger on each side, every
    // hole's smaller.
    const Json grown = read_profile(in_dxf_dir("grown.dxf"));
    for (const auto& [layer, shape] : plain.at("layers").items()) {
        SCOPED_TRACE(layer);
        const double d = layer.find("_HOLE_") == std::string::npos ? 0.01 : -0.01;
        const Json& a = grown.at("layers").at(layer).at("box");
        const Json& b = shape.at("box");
        EXPECT_NEAR(a[0].get<double>(), b[0].get<double>() - d, 1e-4);
        EXPECT_NEAR(a[3].get<double>(), b[3].get<double>() + d, 1e-4);
    }
    // The field opens with what was typed, for this session.
    prompts.answer_real(0.0);
    prompts.answer_cancel();
    app->export_dxf();
    EXPECT_EQ(prompts.last_offset.text, "0.01");
    EXPECT_TRUE(prompts.last_offset.round_corners);
    EXPECT_EQ(prompts.last_selected_type, 3);
}

TEST_F(OutlineExportCommand, AnOffsetInMillimetresOrThatClosesHolesIsSaid) {
    app->units = LengthUnit::millimetres;
    // Typed without a unit: the drawing's. 7 mm closes the 0.5 in slots.
    prompts.answer_real(0.0);
    prompts.answer_save_with_offset(QString::fromStdString(in_dxf_dir("closed.dxf").string()), 1,
                                    "7", false);
    app->export_dxf();
    ASSERT_EQ(prompts.count(Kind::Warning), 1);
    EXPECT_EQ(prompts.shown()[2].title, "Holes Closed");
    EXPECT_EQ(prompts.shown()[2].text,
              "The offset closes part 1, hole 2; part 2, hole 2. The drawing was written without "
              "them.");
    const QString report = this->report();
    EXPECT_NE(report.indexOf("Offset: +7.00 mm (sharp corners"), -1) << report.toStdString();
    EXPECT_NE(report.indexOf("  • The offset closes part 2, hole 2: left out"), -1);
    const Json drawn = read_profile(in_dxf_dir("closed.dxf"));
    EXPECT_TRUE(drawn.at("layers").contains("PART_1_HOLE_1"));
    EXPECT_FALSE(drawn.at("layers").contains("PART_1_HOLE_2"));

    // A length the field cannot take is refused before anything is written.
    for (const char* typed : {"0.5in of", "3in", "-60mm"}) {
        SCOPED_TRACE(typed);
        prompts.clear();
        prompts.answer_real(0.0);
        prompts.answer_save_with_offset(QString::fromStdString(in_dxf_dir("bad.dxf").string()), 1,
                                        typed, false);
        app->export_dxf();
        ASSERT_EQ(prompts.count(Kind::Warning), 1);
        EXPECT_EQ(prompts.last().title, "Offset");
        EXPECT_EQ(prompts.last().text.toStdString(),
                  std::string("The offset must be a length from -2 to 2 in (50.8 mm), such as "
                              "0.01 or -0.2mm, not \"") +
                      typed + "\". Nothing was exported.");
        EXPECT_FALSE(fs::exists(in_dxf_dir("bad.dxf")));
    }
}

TEST_F(OutlineExportCommand, TheStoredR12DefaultIsOffered) {
    write_json_store(app->get_app_prefs_file(), nlohmann::ordered_json{{"drawing_type", "r12"}});
    restart();
    app->workspace().contours = plates;
    prompts.answer_real(0.0);
    prompts.answer_cancel();
    app->export_dxf();
    EXPECT_EQ(prompts.last_selected_type, 3);
    EXPECT_EQ(prompts.last_filters.value(3), "DXF R12 (lines, arcs, circles) (*.dxf)");
}

TEST_F(OutlineExportCommand, ABadStoredTypeKeepsTheLineDrawing) {
    write_json_store(app->get_app_prefs_file(),
                     nlohmann::ordered_json{{"skip_dialogs", true}, {"drawing_type", "pdf"}});
    restart();
    EXPECT_TRUE(app->skip_dialogs.get());
    EXPECT_EQ(app->drawing_type, 0);
}

}  // namespace
}  // namespace orvelle::testing
