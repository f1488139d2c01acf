// Export to DXF through the application: prompts, multipliers, the scale
// restore, the report and the folder.
#include <gtest/gtest.h>

#include <QLabel>
#include <cmath>
#include <ctime>

#include "dxf_readers.h"
#include "fakes/app_fixture.h"
#include "support/clock.h"

namespace orvelle::testing {
namespace {

namespace fs = std::filesystem;
using Kind = ScriptedPrompts::Kind;

// 10.70 x 2.00 inches at the default 100 px/inch.
const std::vector<cv::Point> kPlate = {{100, 100}, {1170, 100}, {1170, 300}, {100, 300}};

const char* const kThicknessText =
    "Enter part thickness in inches:\n\n(Enter 0 if unknown or not needed)\nExample: 0.125 for "
    "1/8\" sheet";

// Expected report for a drawing of kPlate alone. The statistics are fixed to its one contour with
// four corners, so a test that exports another shape cannot use this text.
QString report(const QString& file, const QString& scale_line, const QString& multipliers) {
    return "DXF exported successfully!\n\nFile: " + file + "\n\n" + scale_line + "\n" +
           multipliers +
           "\n\nStatistics:\n  • Contours: 1\n  • Line segments: 4\n  • Total points: 4\n\n"
           "Layers:\n  • PART_# - part outline (red)\n  • PART_#_HOLE_# - its holes (green)\n"
           "  • METADATA - export info\n\nOpen in CAD software to verify!";
}

// Width and height of the outline as ezdxf reads it.
std::pair<double, double> outline_size(const nlohmann::json& d) {
    // The limits start beyond any real drawing, so the first line replaces them. Without a line on
    // PART_1 the result is -2e9 in both directions, which fails the size checks instead of passing
    // for an empty outline.
    double min_x = 1e9, max_x = -1e9, min_y = 1e9, max_y = -1e9;
    for (const auto& s : lines_on(d, "PART_1")) {
        // Both ends of a line count: s holds x1, y1, x2, y2, so the even indices are x and the odd
        // ones y.
        min_x = std::min({min_x, s[0], s[2]});
        max_x = std::max({max_x, s[0], s[2]});
        min_y = std::min({min_y, s[1], s[3]});
        max_y = std::max({max_y, s[1], s[3]});
    }
    return {max_x - min_x, max_y - min_y};
}

// Counts each place where the text occurs, at a line start or not. The search goes on one
// character after the last hit.
int count_lines_with(const std::string& text, const std::string& start) {
    int n = 0;
    for (std::size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1))
        ++n;
    return n;
}

// Starts the application with one finished contour in its workspace, so an export needs no picture
// to be processed first. The dialogs are answered by the scripted prompts, whose answers a test
// queues before it calls export_dxf().
class ExportCommand : public AppFixture {
  protected:
    void SetUp() override {
        start();
        app->workspace().contours = to_subpixel({kPlate});
        // Measured, as a scale set on a rectangle is; an export at the
        // built-in scale has a test of its own.
        app->scale_source = ScaleSource::rectangle;
    }
    // The clock is reset here and not at the end of the test that pins it, because TearDown still
    // runs when a failed ASSERT has ended the test body early.
    void TearDown() override {
        pin_clock(std::nullopt);
        AppFixture::TearDown();
    }
    fs::path in_dxf_dir(const std::string& name) const { return fs::path(app->dxf_dir) / name; }
    // Compares exactly, without a tolerance: a restore that multiplied the scale back and left a
    // rounding error would fail. An unset X or Y scale fails as well, since an empty optional
    // never equals a number.
    void expect_scale(double x, double y) const {
        EXPECT_EQ(app->workspace().processor->pixels_per_inch_x, x);
        EXPECT_EQ(app->workspace().processor->pixels_per_inch_y, y);
        // The single scale value has to follow X, also when X and Y differ.
        EXPECT_EQ(app->workspace().processor->pixels_per_inch, x);
    }
};

// Covers both forms of having nothing to export: no contour list at all, and a list with no
// contours in it. The single prompt shows that the warning comes before the thickness question.
TEST_F(ExportCommand, WithoutContoursOnlyWarns) {
    for (const auto& contours : {std::optional<SubpixelContourList>{},
                                 std::optional<SubpixelContourList>{SubpixelContourList{}}}) {
        prompts.clear();
        app->workspace().contours = contours;
        app->export_dxf();
        ASSERT_EQ(prompts.shown().size(), 1u);
        EXPECT_EQ(prompts.last().kind, Kind::Warning);
        EXPECT_EQ(prompts.last().title, "No Data");
        EXPECT_EQ(prompts.last().text, "Process an image first!");
    }
}

TEST_F(ExportCommand, AsksForThicknessThenOffersATimestampedName) {
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so 124 and 2 mean March 2024. With
    // tm_isdst at -1, mktime works out daylight saving itself. It reads the fields as local time,
    // so the expected name is the same in every time zone as long as the name is built from local
    // time.
    t.tm_year = 124, t.tm_mon = 2, t.tm_mday = 5, t.tm_hour = 14, t.tm_min = 7, t.tm_sec = 9,
    t.tm_isdst = -1;
    pin_clock(std::chrono::system_clock::from_time_t(std::mktime(&t)));
    // Answers are used in the order they are queued: 0 for the thickness, then a cancel for the
    // file chooser.
    prompts.answer_real(0.0);
    prompts.answer_cancel();
    StdoutCapture out;
    app->export_dxf();

    ASSERT_EQ(prompts.shown().size(), 2u);
    EXPECT_EQ(prompts.shown()[0].kind, Kind::Real);
    EXPECT_EQ(prompts.shown()[0].title, "Part Thickness");
    EXPECT_EQ(prompts.shown()[0].text, kThicknessText);
    EXPECT_EQ(prompts.shown()[0].parent, window.get());
    EXPECT_EQ(prompts.last_initial, 0.0);
    EXPECT_EQ(prompts.last_minimum, 0.0);
    EXPECT_EQ(prompts.last_maximum, 2.0);
    EXPECT_EQ(prompts.shown()[1].kind, Kind::SaveFile);
    EXPECT_EQ(prompts.shown()[1].title, "Save DXF File");
    EXPECT_EQ(prompts.last_start_folder, QString::fromStdString(app->dxf_dir));
    EXPECT_EQ(prompts.last_proposed_name, "part_20240305_140709.dxf");
    // The drawing styles are the file types; the line drawing comes first.
    EXPECT_EQ(
        prompts.last_filters,
        QStringList({"DXF - lines (R2010) (*.dxf)", "DXF - closed outlines (R2010) (*.dxf)",
                     "SVG - closed outlines (*.svg)", "DXF R12 (lines, arcs, circles) (*.dxf)"}));
    // An index into the file types above, so 0 is the line drawing.
    EXPECT_EQ(prompts.last_selected_type, 0);
    EXPECT_FALSE(prompts.last_checked);
    // Cancelled: nothing written, the scale never touched.
    EXPECT_TRUE(fs::is_empty(app->dxf_dir));
    EXPECT_EQ(out.take().find("Scale set"), std::string::npos);
}

// Cancelling is not the same as entering 0: a 0 leads on to the file chooser, while a cancel stops
// after this one prompt.
TEST_F(ExportCommand, CancelledThicknessEndsTheCommand) {
    prompts.answer_cancel();
    app->export_dxf();
    EXPECT_EQ(prompts.shown().size(), 1u);
    EXPECT_TRUE(fs::is_empty(app->dxf_dir));
}

// One pair of multipliers with the texts and sizes it must give. A multiplier enlarges the
// drawing, so it divides the scale: 100 / 0.935 = 106.95 px/inch, and the plate becomes 10.7 *
// 0.935 = 10.0045 by 2.0 * 0.935 = 1.87 inches. The Y multiplier acts on Y only: 100 / 1.02 =
// 98.04 px/inch and 2.0 * 1.02 = 2.04 inches.
struct MultiplierCase {
    const char* name;
    double scale_multiplier;
    double y_multiplier;
    const char* report_scale;
    const char* report_multipliers;
    const char* drawing_scale;
    const char* export_scale_printed;
    double width;
    double height;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name in failure messages;
// without it the struct would be shown as raw bytes.
void PrintTo(const MultiplierCase& c, std::ostream* out) { *out << c.name; }

class Multipliers : public ExportCommand, public ::testing::WithParamInterface<MultiplierCase> {};

// Follows the multipliers through one export: into the printed scale, the report, the text in the
// drawing and the measured outline, and then out again when the scale is restored.
TEST_P(Multipliers, HoldForOneExportAndAreReported) {
    const MultiplierCase& c = GetParam();
    app->settings().scale_multiplier = c.scale_multiplier;
    app->settings().y_multiplier = c.y_multiplier;
    const fs::path path = in_dxf_dir("plate.dxf");
    prompts.answer_real(0.0);
    prompts.answer_file(QString::fromStdString(path.string()));
    StdoutCapture out;
    app->export_dxf();
    const std::string printed = out.take();

    // Success asks nothing: the status line says it and holds the report.
    EXPECT_EQ(prompts.shown().size(), 2u);
    EXPECT_EQ(status_line(*app), "Exported plate.dxf - Open Folder");
    EXPECT_EQ(app->widgets().action_status->toolTip(),
              report("plate.dxf", c.report_scale, c.report_multipliers));
    EXPECT_TRUE(desktop.opened.empty());

    // One scale line for the export, one for the restore.
    EXPECT_EQ(count_lines_with(printed, "Scale set: "), 2);
    EXPECT_NE(printed.find(c.export_scale_printed), std::string::npos) << printed;
    EXPECT_NE(printed.find("Scale set: 100.00 px/inch (X), 100.00 px/inch (Y)"), std::string::npos);
    // The multipliers may not stay in the workspace scale, or the next export would apply them a
    // second time.
    expect_scale(100.0, 100.0);

    const nlohmann::json d = read_with_ezdxf(path);
    EXPECT_TRUE(d.at("audit_errors").empty());
    // The scale text is expected as the last entity, so a writer that adds anything after it
    // breaks this check.
    EXPECT_EQ(d.at("entities").back().at("text"), c.drawing_scale);
    const auto [width, height] = outline_size(d);
    // The tolerance only absorbs floating-point rounding; it is far below any real difference in
    // size.
    EXPECT_NEAR(width, c.width, 1e-9);
    EXPECT_NEAR(height, c.height, 1e-9);
    // Only the drawing in the folder: no temporary file left beside it.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(app->dxf_dir)) ++files;
    EXPECT_EQ(files, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Multipliers,
    ::testing::Values(
        MultiplierCase{"SizeMultiplier", 0.935, 1.0, "Scale used: X=106.95, Y=106.95 px/inch",
                       "  (Multiplier: 0.9350, Y Multiplier: 1.0000)", "Scale: 106.95 px/inch",
                       "Scale set: 106.95 px/inch (X), 106.95 px/inch (Y)", 10.0045, 1.87},
        // The report shows Y without its own multiplier; the drawing uses both.
        MultiplierCase{"YMultiplier", 1.0, 1.02, "Scale used: X=100.00, Y=100.00 px/inch",
                       "  (Multiplier: 1.0000, Y Multiplier: 1.0200)",
                       "Scale: X=100.00, Y=98.04 px/inch",
                       "Scale set: 100.00 px/inch (X), 98.04 px/inch (Y)", 10.7, 2.04}),
    [](const ::testing::TestParamInfo<MultiplierCase>& info) {
        // The name becomes part of the test name, so it has to be unique within the suite and may
        // hold only letters and digits, with no spaces.
        return std::string(info.param.name);
    });

// A drawing at a scale nobody measured is written, and says plainly that its
// sizes are not measured: in the box, and in the status line without one.
// Every scale the program counts as measured is reported as before.
TEST_F(ExportCommand, AnExportAtAnUnmeasuredScaleSaysItsSizesAreNotMeasured) {
    // Lists each source with whether it counts as measured. Only the built-in scale does not, so a
    // new source needs a row here to be covered.
    const struct {
        ScaleSource source;
        bool measured;
    } cases[] = {{ScaleSource::built_in, false}, {ScaleSource::saved, true},
                 {ScaleSource::rectangle, true}, {ScaleSource::perspective, true},
                 {ScaleSource::preset, true},    {ScaleSource::adjusted, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(scale_source_text(c.source));
        app->scale_source = c.source;
        // The second half of each pass turns this on, so it has to be switched off again before
        // the next source is tried.
        app->skip_dialogs.set(false);
        prompts.clear();
        prompts.answer_real(0.0);
        prompts.answer_file(QString::fromStdString(in_dxf_dir("plate.dxf").string()));
        app->export_dxf();
        // A measured drawing needs no box; the unmeasured one warns.
        ASSERT_EQ(prompts.shown().size(), c.measured ? 2u : 3u);
        const QString plain = report("plate.dxf", "Scale used: X=100.00, Y=100.00 px/inch",
                                     "  (Multiplier: 1.0000, Y Multiplier: 1.0000)");
        // The tooltip holds the plain report even for an unmeasured scale; the warning is put in
        // front of it only in the box.
        EXPECT_EQ(app->widgets().action_status->toolTip(), plain);
        if (!c.measured) {
            // Index 2 is the box, after the thickness prompt and the file chooser.
            const auto& box = prompts.shown()[2];
            EXPECT_EQ(box.title, "Export Complete");
            EXPECT_EQ(box.kind, Kind::Warning);
            EXPECT_EQ(box.text,
                      "The sizes in this drawing are NOT measured: the scale of 100.00 px/inch "
                      "was never calibrated. Set the scale (Calibration > Set Scale) or set up "
                      "perspective correction, process the picture again and export again "
                      "before cutting from it.\n\n" +
                          plain);
        }

        // The same export with dialogs skipped. No box appears even for the unmeasured scale, so
        // the status line has to carry the warning itself.
        app->skip_dialogs.set(true);
        prompts.clear();
        prompts.answer_real(0.0);
        prompts.answer_file(QString::fromStdString(in_dxf_dir("quiet.dxf").string()));
        app->export_dxf();
        EXPECT_EQ(prompts.shown().size(), 2u);
        EXPECT_EQ(status_line(*app),
                  c.measured ? QString("Exported quiet.dxf - Open Folder")
                             : QString("Exported quiet.dxf (sizes NOT measured: the scale is not "
                                       "calibrated) - Open Folder"));
    }
}

// The folder in the path does not exist, so the write fails after the multipliers have been
// applied. Two scale lines show that the restore also runs on this error path. The second export
// would reveal a missed restore: the scale would be divided twice, to about 114.39 px/inch, and
// the width would shrink to about 9.354 inches instead of 10.0045.
TEST_F(ExportCommand, FailedWriteRestoresTheScaleAndTheNextExportAppliesMultipliersOnce) {
    app->settings().scale_multiplier = 0.935;
    prompts.answer_real(0.0);
    prompts.answer_file(QString::fromStdString((in_dxf_dir("missing") / "plate.dxf").string()));
    StdoutCapture out;
    app->export_dxf();
    ASSERT_EQ(prompts.last().kind, Kind::Error);
    EXPECT_EQ(prompts.last().title, "Export Error");
    EXPECT_TRUE(prompts.last().text.startsWith("Error exporting DXF:\n\n"));
    // The message has to go on after the fixed heading, so that the user also gets a reason.
    EXPECT_GT(prompts.last().text.size(), QString("Error exporting DXF:\n\n").size());
    EXPECT_EQ(prompts.count(Kind::Info), 0);
    EXPECT_EQ(count_lines_with(out.take(), "Scale set: "), 2);
    expect_scale(100.0, 100.0);
    // Also shows that the export does not create the absent folder.
    EXPECT_TRUE(fs::is_empty(app->dxf_dir));

    const fs::path path = in_dxf_dir("second.dxf");
    prompts.answer_real(0.0);
    prompts.answer_file(QString::fromStdString(path.string()));
    app->export_dxf();
    const nlohmann::json d = read_with_ezdxf(path);
    EXPECT_EQ(d.at("entities").back().at("text"), "Scale: 106.95 px/inch");
    EXPECT_NEAR(outline_size(d).first, 10.0045, 1e-9);
    expect_scale(100.0, 100.0);
}

TEST_F(ExportCommand, UnusableMultipliersOrScaleAreReportedWithoutTouchingTheScale) {
    struct Case {
        double multiplier;
        double y_multiplier;
        bool scale_set;
    };
    // The case without a scale has to stay last: it clears the scale in the workspace, and nothing
    // in the loop sets it again for a later case.
    for (const Case& c : {Case{0.0, 1.0, true}, Case{1.0, 0.0, true}, Case{-1.0, 1.0, true},
                          Case{1.0, 1.0, false}}) {
        prompts.clear();
        app->settings().scale_multiplier = c.multiplier;
        app->settings().y_multiplier = c.y_multiplier;
        if (!c.scale_set)
            app->workspace().processor->pixels_per_inch_x =
                app->workspace().processor->pixels_per_inch_y = std::nullopt;
        prompts.answer_real(0.0);
        prompts.answer_file(QString::fromStdString(in_dxf_dir("bad.dxf").string()));
        StdoutCapture out;
        app->export_dxf();
        EXPECT_EQ(prompts.last().kind, Kind::Error);
        EXPECT_EQ(prompts.last().title, "Export Error");
        EXPECT_TRUE(prompts.last().text.startsWith("Error exporting DXF:\n\n"));
        // With no scale line printed, the values were refused before the scale was changed, so
        // there was nothing to restore. A failed write, in contrast, prints two.
        EXPECT_EQ(out.take().find("Scale set"), std::string::npos);
        EXPECT_FALSE(fs::exists(in_dxf_dir("bad.dxf")));
    }
}

// The outline is 2 * (10.7 + 2.0) = 25.4 inches long, which at this maximum line length is far
// over the cap of a million. The message names both settings that could cause this, and the scale
// and the folder must be left as they were.
TEST_F(ExportCommand, ADrawingOverTheLineCapIsReportedAndNothingIsWritten) {
    app->settings().max_line = 1e-9;  // the 25-inch plate outline would take 25 billion lines
    prompts.answer_real(0.0);
    prompts.answer_file(QString::fromStdString(in_dxf_dir("huge.dxf").string()));
    app->export_dxf();
    ASSERT_EQ(prompts.last().kind, Kind::Error);
    EXPECT_EQ(prompts.last().title, "Export Error");
    EXPECT_EQ(prompts.last().text,
              "Error exporting DXF:\n\nThe drawing would need more than 1,000,000 lines. Check "
              "the pixel scale and the maximum line length (1e-09 in).");
    EXPECT_EQ(prompts.count(Kind::Info), 0);
    expect_scale(100.0, 100.0);
    EXPECT_TRUE(fs::is_empty(app->dxf_dir));
}

TEST_F(ExportCommand, SkipDialogsOpensTheFolderSilently) {
    app->skip_dialogs.set(true);
    const fs::path path = in_dxf_dir("quiet.dxf");
    prompts.answer_real(0.0);
    prompts.answer_file(QString::fromStdString(path.string()));
    app->export_dxf();
    EXPECT_EQ(prompts.shown().size(), 2u);  // the two prompts, no box
    // Here the export opens the folder itself, while with dialogs on it waits for a click on the
    // status link.
    ASSERT_EQ(desktop.opened.size(), 1u);
    EXPECT_EQ(fs::path(desktop.opened[0].toStdString()),
              fs::absolute(app->dxf_dir).lexically_normal());
    EXPECT_TRUE(fs::exists(path));
}

TEST_F(ExportCommand, TheStatusLinkOpensTheFolderOfTheNewFileWhateverItsName) {
    TempDir elsewhere;
    // The characters &, < and > have a meaning in markup, and Ø lies outside ASCII. The status
    // line holds a link, so the name has to come through it and the tooltip unchanged.
    const fs::path path = elsewhere.path() / fs::path(u8"Blech Ø 3 & 4 <mm>.dxf");
    prompts.answer_real(0.0);
    prompts.answer_file(QString::fromStdString(path.string()));
    app->export_dxf();
    EXPECT_TRUE(fs::exists(path));
    EXPECT_TRUE(app->widgets().action_status->toolTip().contains(
        QString::fromUtf8(u8"File: Blech Ø 3 & 4 <mm>.dxf")));
    EXPECT_EQ(status_line(*app),
              QString::fromUtf8(u8"Exported Blech Ø 3 & 4 <mm>.dxf - Open Folder"));
    EXPECT_TRUE(desktop.opened.empty());
    ASSERT_TRUE(click_status_link(*app));
    ASSERT_EQ(desktop.opened.size(), 1u);
    // The link leads to the folder of the written file, not to the default drawings folder.
    EXPECT_EQ(fs::path(desktop.opened[0].toStdString()), elsewhere.path());
}

// Goes through both ways of opening the folder: by the export itself when dialogs are skipped, and
// by the status link otherwise. In either case the file is already written, so the failure may
// only give a warning and never an export error.
TEST_F(ExportCommand, AFolderThatCannotBeOpenedIsANoteAfterTheWrittenDrawing) {
    desktop.fails = true;
    for (const bool skip : {true, false}) {
        SCOPED_TRACE(skip ? "skip dialogs" : "link clicked");
        app->skip_dialogs.set(skip);
        const fs::path path = in_dxf_dir(skip ? "quiet.dxf" : "asked.dxf");
        prompts.clear();
        prompts.answer_real(0.0);
        prompts.answer_file(QString::fromStdString(path.string()));
        app->export_dxf();
        // The status line said the drawing was written first.
        EXPECT_TRUE(status_line(*app).startsWith("Exported"));
        // With dialogs skipped the export has already tried the folder, so only the other pass
        // needs the click.
        if (!skip) {
            ASSERT_TRUE(click_status_link(*app));
        }
        EXPECT_TRUE(fs::exists(path));
        EXPECT_EQ(prompts.count(Kind::Error), 0);
        EXPECT_EQ(prompts.count(Kind::Info), 0);
        ASSERT_EQ(prompts.last().kind, Kind::Warning);
        EXPECT_EQ(prompts.last().title, "Open Folder");
        EXPECT_EQ(
            prompts.last().text,
            "The drawing was written, but the folder could not be opened:\n\n" +
                QString::fromStdString(fs::absolute(app->dxf_dir).lexically_normal().string()));
        expect_scale(100.0, 100.0);
    }
}

TEST_F(ExportCommand, TheStatusNamesTheFileWritten) {
    const fs::path path = in_dxf_dir("plate.dxf");
    prompts.answer_real(0.0);
    // One drawing per part asked for with lines: one drawing, and the report says why.
    prompts.answer_save(QString::fromStdString(path.string()), 0, true);
    app->export_dxf();
    EXPECT_TRUE(fs::exists(path));
    // The drawing was not split, so no file with a part number may appear beside it.
    EXPECT_FALSE(fs::exists(in_dxf_dir("plate_part1.dxf")));
    EXPECT_EQ(status_line(*app), "Exported plate.dxf - Open Folder");
    EXPECT_TRUE(app->widgets().action_status->toolTip().endsWith(
        "\n\nOne drawing per part is written only with closed outlines; this is one drawing of "
        "all parts."))
        << app->widgets().action_status->toolTip().toStdString();
    // The chooser offers the tick with the closed-outline types only.
    EXPECT_EQ(prompts.last_check_types, QList<int>({1, 2, 3}));
    // The offset field with every type.
    EXPECT_EQ(prompts.last_offset.types, QList<int>({0, 1, 2, 3}));
}

TEST_F(ExportCommand, TheChooserReopensTheFolderLastSavedTo) {
    TempDir elsewhere;
    prompts.answer_real(0.0);
    prompts.answer_file(QString::fromStdString((elsewhere.path() / "first.dxf").string()));
    app->export_dxf();
    ASSERT_TRUE(fs::exists(elsewhere.path() / "first.dxf"));

    // Remembered across a restart too.
    restart();
    // The restart gives a new application, so the contour that SetUp placed in the old one has to
    // be set again.
    app->workspace().contours = to_subpixel({kPlate});
    prompts.clear();
    prompts.answer_real(0.0);
    // Cancelling is enough here, because the start folder is recorded as soon as the chooser is
    // shown.
    prompts.answer_cancel();
    app->export_dxf();
    EXPECT_EQ(fs::path(prompts.last_start_folder.toStdString()), elsewhere.path());

    // A folder that is gone gives way to the drawings folder.
    const fs::path gone = elsewhere.path();
    fs::remove_all(gone);
    prompts.clear();
    prompts.answer_real(0.0);
    prompts.answer_cancel();
    app->export_dxf();
    EXPECT_EQ(prompts.last_start_folder, QString::fromStdString(app->dxf_dir));
}

// The error carries the title of the thickness prompt, not "Export Error", and no file answer is
// queued because the command has to stop before the chooser.
TEST_F(ExportCommand, AThicknessWithoutTheCameraPlaceIsRefusedAndNothingIsWritten) {
    // No lens calibration and no perspective correction: where the camera
    // stands is not known, so a part height cannot be taken out.
    const fs::path path = in_dxf_dir("thick.dxf");
    prompts.answer_real(2.5);  // refused by the prompt's range
    prompts.answer_real(0.5);
    app->export_dxf();
    // Both numbers must have been taken: 2.5 lies above the maximum of 2.0, so the prompt goes on
    // to 0.5, which is in range.
    EXPECT_TRUE(prompts.all_answers_used());
    EXPECT_EQ(prompts.last().kind, ScriptedPrompts::Kind::Error);
    EXPECT_EQ(prompts.last().title, "Part Thickness");
    EXPECT_NE(prompts.last().text.toStdString().find(": no lens calibration."), std::string::npos)
        << prompts.last().text.toStdString();
    EXPECT_FALSE(fs::exists(path));
    // A refused thickness is not stored, so it cannot affect a later export.
    EXPECT_EQ(app->settings().part_thickness, 0.0);

    // The prompt starts at the stored thickness.
    app->settings().part_thickness = 0.25;
    prompts.answer_cancel();
    app->export_dxf();
    EXPECT_EQ(prompts.last_initial, 0.25);
}

}  // namespace
}  // namespace orvelle::testing
