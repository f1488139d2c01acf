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
        app->detected_contours = plates;
        // Counted as measured: an export at the built-in scale says it is not.
        app->scale_source = ScaleSource::rectangle;
    }
    static void SetUpTestSuite() { plates = two_plates(); }
    fs::path in_dxf_dir(const std::string& name) const { return fs::path(app->dxf_dir) / name; }
    Json prefs() const { return read_json_store(app->get_app_prefs_file()); }
    void export_as(const std::string& name, int type, bool per_part) {
        prompts.answer_real(0.0);
        prompts.answer_save(QString::fromStdString(in_dxf_dir(name).string()), type, per_part);
        prompts.answer_yes_no(false);  // no folder
        app->export_dxf();
    }
    static inline SubpixelContourList plates;
};

TEST_F(OutlineExportCommand, ClosedOutlinesAreWrittenPerPartAndReported) {
    export_as("plates.dxf", 1, false);
    ASSERT_EQ(prompts.count(Kind::Info), 1) << prompts.last().text.toStdString();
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
    const std::string report = prompts.shown()[2].text.toStdString();
    EXPECT_EQ(prompts.shown()[2].title, "Export Complete");
    EXPECT_NE(report.find("DXF exported successfully!\n\nFile: plates.dxf\n"), std::string::npos);
    EXPECT_NE(report.find("  • Parts: 2\n  • Contours: 6\n"), std::string::npos) << report;
    EXPECT_NE(report.find("  • LWPOLYLINE: " + std::to_string(polylines) + " ("), std::string::npos)
        << report;
    EXPECT_NE(report.find("  • CIRCLE: " + std::to_string(circles) + "\n"), std::string::npos)
        << report;
    EXPECT_NE(report.find("PART_#_HOLE_#"), std::string::npos);
    // The processor's scale is back as it was.
    EXPECT_EQ(app->processor->pixels_per_inch_x, 100.0);
}

TEST_F(OutlineExportCommand, TheChoiceIsRememberedAcrossRestarts) {
    export_as("tray.svg", 2, true);
    EXPECT_EQ(prefs().at("drawing_type"), "svg");
    EXPECT_EQ(prefs().at("per_part_drawings"), true);
    // One SVG per part, none for the whole tray.
    EXPECT_TRUE(fs::exists(in_dxf_dir("tray_part1.svg")));
    EXPECT_TRUE(fs::exists(in_dxf_dir("tray_part2.svg")));
    EXPECT_FALSE(fs::exists(in_dxf_dir("tray.svg")));
    EXPECT_NE(prompts.shown()[2].text.indexOf("Files: tray_part1.svg, tray_part2.svg\n"), -1)
        << prompts.shown()[2].text.toStdString();
    // The status bar names the files there are, not the name typed.
    EXPECT_EQ(app->action_status->text(), "Exported tray_part1.svg, tray_part2.svg");

    restart();
    app->detected_contours = plates;
    prompts.clear();
    prompts.answer_real(0.0);
    prompts.answer_cancel();
    app->export_dxf();
    EXPECT_EQ(prompts.last_selected_type, 2);
    EXPECT_TRUE(prompts.last_checked);
    EXPECT_TRUE(prompts.last_proposed_name.endsWith(".svg"));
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
        ASSERT_EQ(prompts.count(Kind::Info), 1);
        EXPECT_TRUE(prompts.shown()[2].text.startsWith(c.report_head))
            << prompts.shown()[2].text.toStdString();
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

TEST_F(OutlineExportCommand, ABadStoredTypeKeepsTheLineDrawing) {
    write_json_store(app->get_app_prefs_file(),
                     nlohmann::ordered_json{{"skip_dialogs", true}, {"drawing_type", "pdf"}});
    restart();
    EXPECT_TRUE(app->skip_dialogs.get());
    EXPECT_EQ(app->drawing_type, 0);
}

}  // namespace
}  // namespace orvelle::testing
