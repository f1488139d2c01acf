// Drawing profiles of one traced photo with several parts (a tilted plate
// with a hole and a slot, a disc, a plate with rounded corners and a square
// hole), read back with ezdxf, a strict check of what an R12 file may
// hold, and LibreCAD; and offsets of the traced parts against closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <set>

#include "dxf_readers.h"
#include "export/drawing_export.h"
#include "export/drawing_formats.h"
#include "export/dxf_document.h"
#include "fakes/temp_home.h"
#include "processing/board_photo.h"
#include "processing/part_extraction.h"
#include "support/clock.h"

namespace orvelle::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// A w x h rectangle with corners rounded to radius r, from (x, y).
InchPolygon rounded_rectangle(double x, double y, double w, double h, double r) {
    InchPolygon out;
    const cv::Point2d centres[] = {
        {x + w - r, y + r}, {x + w - r, y + h - r}, {x + r, y + h - r}, {x + r, y + r}};
    for (int corner = 0; corner < 4; ++corner) {
        for (int i = 0; i <= 90; ++i) {
            const double a = (corner * 90 - 90 + i) * CV_PI / 180;
            out.push_back(centres[corner] + cv::Point2d(std::cos(a), std::sin(a)) * r);
        }
    }
    return out;
}

constexpr double kFilletW = 3.0, kFilletH = 1.5, kFillet = 0.25;
constexpr double kSquareHole = 0.6;
constexpr double kDisc = 1.25;

// Three parts at 100 px/inch on a blurred, noisy board.
SubpixelContourList traced_parts() {
    const Placement plate{{60.4, 300.7}, 1.5};
    const Placement board{{0, 560}, 0};
    const cv::Mat photo = painted_board_photo(
        {1000, 560},
        {{plate.to_pixels(DrawnPlate::outline()), true},
         {plate.to_pixels(DrawnPlate::hole()), false},
         {plate.to_pixels(DrawnPlate::slot()), false},
         {board.to_pixels(inch_circle({7.5, 4.0}, kDisc)), true},
         {board.to_pixels(rounded_rectangle(5.5, 0.6, kFilletW, kFilletH, kFillet)), true},
         {board.to_pixels(inch_rectangle(6.0, 1.05, kSquareHole, kSquareHole)), false}});
    ImageProcessor processor;
    return extract_part(processor, photo).edges;
}

class DrawingProfile : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { traced = new SubpixelContourList(traced_parts()); }
    static void TearDownTestSuite() {
        delete traced;
        traced = nullptr;
    }
    void SetUp() override {
        processor.set_scale(100.0, 100.0);
        dxf::set_fixed_meta_data(true);
        pin_clock(std::chrono::system_clock::from_time_t(946684800));
    }
    void TearDown() override {
        dxf::set_fixed_meta_data(false);
        pin_clock(std::nullopt);
    }
    OutlineStatistics write(const std::string& name, DrawingStyle style,
                            DrawingOptions options = {}) {
        return export_outline_drawing(processor, *traced, (dir.path() / name).string(), options,
                                      style);
    }

    static inline SubpixelContourList* traced = nullptr;
    TempDir dir;
    ImageProcessor processor;
};

TEST_F(DrawingProfile, R12HoldsOnlyWhatR12KnowsAndMeasuresAsTheClosedOutlines) {
    const OutlineStatistics r12 = write("parts_r12.dxf", DrawingStyle::r12);
    write("parts.dxf", DrawingStyle::outlines);
    const Json old = read_profile(dir.path() / "parts_r12.dxf");
    const Json now = read_profile(dir.path() / "parts.dxf");
    ASSERT_FALSE(old.empty());
    ASSERT_FALSE(now.empty());

    EXPECT_EQ(old.at("dxfversion"), "AC1009");
    EXPECT_TRUE(old.at("audit_errors").empty()) << old.at("audit_errors");
    // Strict R12: its four sections, no handles, owners or subclass markers
    // (newer codes an R12 reader stops at), only LINE, ARC, CIRCLE and TEXT.
    EXPECT_EQ(old.at("sections"), Json({"HEADER", "TABLES", "BLOCKS", "ENTITIES"}));
    for (const int code : old.at("group_codes")) {
        EXPECT_TRUE(code < 100 || code == 999) << "group code " << code;
    }
    std::set<std::string> kinds;
    for (const auto& [kind, count] : old.at("entity_kinds").items()) kinds.insert(kind);
    EXPECT_EQ(kinds, (std::set<std::string>{"LINE", "ARC", "CIRCLE", "TEXT"}));
    EXPECT_EQ(old["entity_kinds"]["LINE"], r12.lines);
    EXPECT_EQ(old["entity_kinds"]["ARC"], r12.arcs);
    EXPECT_EQ(old["entity_kinds"]["CIRCLE"], r12.circles);
    // The unit, which R12 has no variable for, in the comment and the texts;
    // the R2010 drawing has both the variable and the text.
    EXPECT_EQ(old.at("comments"), Json({"Orvelle drawing. Units: inches"}));
    EXPECT_EQ(old.at("texts").back(), "Units: inches");
    EXPECT_EQ(now.at("insunits"), 1);
    EXPECT_EQ(now.at("texts").back(), "Units: inches");

    // Three parts, four holes, on the same layers with the same colours.
    EXPECT_EQ(old.at("layer_colours"), now.at("layer_colours"));
    std::set<std::string> layers;
    for (const auto& [name, layer] : now.at("layers").items()) layers.insert(name);
    EXPECT_EQ(layers, (std::set<std::string>{"PART_1", "PART_1_HOLE_1", "PART_1_HOLE_2", "PART_2",
                                             "PART_3", "PART_3_HOLE_1"}));
    // Every layer the same size and length, read by ezdxf from both files.
    for (const std::string& name : layers) {
        SCOPED_TRACE(name);
        const Json& a = old.at("layers").at(name);
        const Json& b = now.at("layers").at(name);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(a["box"][i], b["box"][i], 1e-4);
        EXPECT_NEAR(a.at("length"), b.at("length"), 1e-4);
    }
    // And the parts their true size: the disc, the plate with fillets.
    const auto width = [&](const char* layer) {
        const Json& box = old.at("layers").at(layer).at("box");
        return box[2].get<double>() - box[0].get<double>();
    };
    const auto height = [&](const char* layer) {
        const Json& box = old.at("layers").at(layer).at("box");
        return box[3].get<double>() - box[1].get<double>();
    };
    EXPECT_NEAR(width("PART_2"), kDisc, 0.01);
    EXPECT_NEAR(width("PART_3"), kFilletW, 0.01);
    EXPECT_NEAR(height("PART_3"), kFilletH, 0.01);
    EXPECT_NEAR(width("PART_3_HOLE_1"), kSquareHole, 0.01);
}

// LibreCAD's drawing of a file on a landscape letter page, fitted to it, as
// a picture; empty when LibreCAD or poppler failed.
cv::Mat librecad_page(const fs::path& dxf) {
    fs::path pdf = dxf;
    pdf.replace_extension(".pdf");
    std::string output;
    if (run_command("QT_QPA_PLATFORM=offscreen librecad dxf2pdf -a -f 10,10,10,10 -o '" +
                        pdf.string() + "' '" + dxf.string() + "'",
                    &output) != 0 ||
        !fs::exists(pdf)) {
        ADD_FAILURE() << "librecad dxf2pdf failed:\n" << output;
        return {};
    }
    fs::path png = dxf;
    png.replace_extension("");
    if (run_command("pdftoppm -scale-to 1200 -singlefile -png '" + pdf.string() + "' '" +
                        png.string() + "'",
                    &output) != 0) {
        ADD_FAILURE() << "pdftoppm failed:\n" << output;
        return {};
    }
    return cv::imread(png.string() + ".png", cv::IMREAD_COLOR);
}

// The parts drawn on a page (red outlines, green holes; the black texts
// left out), within their box, as a black and white picture.
cv::Mat inked(const cv::Mat& page) {
    cv::Mat red, green;
    cv::inRange(page, cv::Scalar(0, 0, 150), cv::Scalar(100, 100, 255), red);
    cv::inRange(page, cv::Scalar(0, 150, 0), cv::Scalar(100, 255, 100), green);
    const cv::Mat ink = red | green;
    return ink(cv::boundingRect(ink)).clone();
}

TEST_F(DrawingProfile, LibreCadDrawsTheR12DrawingAsTheClosedOutlines) {
    write("r12.dxf", DrawingStyle::r12);
    write("r2010.dxf", DrawingStyle::outlines);
    const cv::Mat old_page = librecad_page(dir.path() / "r12.dxf");
    const cv::Mat now_page = librecad_page(dir.path() / "r2010.dxf");
    ASSERT_FALSE(old_page.empty());
    ASSERT_FALSE(now_page.empty());
    // R12 names no unit, so LibreCAD picks its own paper; fitted to it, the
    // drawing is the same, once brought to the same size.
    const cv::Mat now = inked(now_page);
    cv::Mat old;
    cv::resize(inked(old_page), old, now.size(), 0, 0, cv::INTER_AREA);
    old = old > 20;
    const int strokes = cv::countNonZero(now);
    ASSERT_GT(strokes, 1000);
    cv::Mat near_now, near_old;
    const cv::Mat square = cv::getStructuringElement(cv::MORPH_RECT, {5, 5});
    cv::dilate(now, near_now, square);
    cv::dilate(old, near_old, square);
    // Every stroke of one lies within two pixels of a stroke of the other.
    EXPECT_LT(cv::countNonZero(old & ~near_now), 0.01 * strokes);
    EXPECT_LT(cv::countNonZero(now & ~near_old), 0.01 * strokes);
}

TEST_F(DrawingProfile, MillimetreR12NamesItsUnit) {
    DrawingOptions options;
    options.units = LengthUnit::millimetres;
    write("mm.dxf", DrawingStyle::r12, options);
    write("in.dxf", DrawingStyle::r12);
    const Json mm = read_profile(dir.path() / "mm.dxf");
    const Json in = read_profile(dir.path() / "in.dxf");
    EXPECT_EQ(mm.at("comments"), Json({"Orvelle drawing. Units: millimetres"}));
    EXPECT_EQ(mm.at("texts").back(), "Units: millimetres");
    const Json& a = mm.at("layers").at("PART_2").at("box");
    const Json& b = in.at("layers").at("PART_2").at("box");
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(a[i].get<double>(), b[i].get<double>() * 25.4, 1e-6);
}

// The offset drawing against the drawing without offset: every box grows by
// the offset on each side (holes shrink), exactly: the fitted geometry is
// offset, not traced again. Only the tilted plate's sharp corners move
// further, offset * (cos + sin) of its tilt.
TEST_F(DrawingProfile, OffsetsOfTracedPartsAreTheClosedFormOfTheirFittedShapes) {
    write("plain.dxf", DrawingStyle::r12);
    const Json plain = read_profile(dir.path() / "plain.dxf");
    for (const double offset : {0.01, -0.02}) {
        for (const OffsetCorners corners : {OffsetCorners::sharp, OffsetCorners::round}) {
            SCOPED_TRACE(std::to_string(offset) +
                         (corners == OffsetCorners::sharp ? " sharp" : " round"));
            DrawingOptions options;
            options.offset = offset;
            options.offset_corners = corners;
            for (const DrawingStyle style : {DrawingStyle::r12, DrawingStyle::outlines}) {
                const std::string name =
                    std::string("offset_") + drawing_format(style).key + ".dxf";
                const OutlineStatistics stats = write(name, style, options);
                EXPECT_TRUE(stats.vanished_holes.empty());
                const Json drawn = read_profile(dir.path() / name);
                for (const auto& [layer, shape] : plain.at("layers").items()) {
                    SCOPED_TRACE(layer);
                    const bool hole = layer.find("_HOLE_") != std::string::npos;
                    const double tilt = 1.5 * CV_PI / 180;
                    // Sharp when mitred, and when shrunk (the sides cut each other).
                    const double corner =
                        layer == "PART_1" && (corners == OffsetCorners::sharp || offset < 0)
                            ? std::cos(tilt) + std::sin(tilt)
                            : 1.0;
                    const double grow = (hole ? -offset : offset) * corner;
                    const Json& a = drawn.at("layers").at(layer).at("box");
                    const Json& b = shape.at("box");
                    EXPECT_NEAR(a[0].get<double>(), b[0].get<double>() - grow, 1e-4);
                    EXPECT_NEAR(a[1].get<double>(), b[1].get<double>() - grow, 1e-4);
                    EXPECT_NEAR(a[2].get<double>(), b[2].get<double>() + grow, 1e-4);
                    EXPECT_NEAR(a[3].get<double>(), b[3].get<double>() + grow, 1e-4);
                }
                // The disc is a circle 2 x offset larger across.
                const Json& disc = drawn.at("layers").at("PART_2").at("box");
                EXPECT_NEAR(disc[2].get<double>() - disc[0].get<double>(),
                            plain["layers"]["PART_2"]["box"][2].get<double>() -
                                plain["layers"]["PART_2"]["box"][0].get<double>() + 2 * offset,
                            1e-4);
            }
        }
    }
}

TEST_F(DrawingProfile, AHoleTheOffsetClosesIsReportedAndLeftOut) {
    DrawingOptions options;
    // More than half across the square hole (0.6 in), the round one (1 in)
    // and the slot (0.5 in wide).
    options.offset = 0.55;
    options.offset_corners = OffsetCorners::round;
    const OutlineStatistics stats = write("closed.dxf", DrawingStyle::r12, options);
    EXPECT_EQ(stats.vanished_holes,
              (std::vector<std::string>{"part 1, hole 1", "part 1, hole 2", "part 3, hole 1"}));
    const Json drawn = read_profile(dir.path() / "closed.dxf");
    EXPECT_FALSE(drawn.at("layers").contains("PART_3_HOLE_1"));
    EXPECT_TRUE(drawn.at("layers").contains("PART_3"));
}

TEST_F(DrawingProfile, TheLineDrawingIsOffsetToo) {
    ImageProcessor scaled;
    const auto lines = [&](const std::string& name, double offset, OffsetCorners corners) {
        DrawingOptions options;
        options.offset = offset;
        options.offset_corners = corners;
        options.max_line = 100;
        processor.set_scale(100.0, 100.0);
        const ExportStatistics stats =
            export_drawing(processor, *traced, (dir.path() / name).string(), options);
        return std::pair{read_profile(dir.path() / name), stats};
    };
    const auto [plain, plain_stats] = lines("plain.dxf", 0.0, OffsetCorners::sharp);
    const double tilt = 1.5 * CV_PI / 180;
    for (const OffsetCorners corners : {OffsetCorners::sharp, OffsetCorners::round}) {
        SCOPED_TRACE(corners == OffsetCorners::sharp ? "sharp" : "round");
        const auto [grown, stats] = lines("grown.dxf", 0.02, corners);
        EXPECT_TRUE(stats.vanished_holes.empty());
        for (const auto& [layer, shape] : plain.at("layers").items()) {
            SCOPED_TRACE(layer);
            const bool hole = layer.find("_HOLE_") != std::string::npos;
            // Rounded corners are drawn as lines within 0.0005 in of the arc.
            const double corner = layer == "PART_1" && corners == OffsetCorners::sharp
                                      ? std::cos(tilt) + std::sin(tilt)
                                      : 1.0;
            const double grow = (hole ? -0.02 : 0.02) * corner;
            const Json& a = grown.at("layers").at(layer).at("box");
            const Json& b = shape.at("box");
            EXPECT_NEAR(a[0].get<double>(), b[0].get<double>() - grow, 6e-4);
            EXPECT_NEAR(a[2].get<double>(), b[2].get<double>() + grow, 6e-4);
            EXPECT_NEAR(a[3].get<double>(), b[3].get<double>() + grow, 6e-4);
        }
    }
    const auto [closed, closed_stats] = lines("closed.dxf", 0.55, OffsetCorners::sharp);
    EXPECT_EQ(closed_stats.vanished_holes,
              (std::vector<std::string>{"part 1, hole 1", "part 1, hole 2", "part 3, hole 1"}));
    EXPECT_FALSE(closed.at("layers").contains("PART_1_HOLE_1"));
    EXPECT_TRUE(closed.at("layers").contains("PART_3"));
}

}  // namespace
}  // namespace orvelle::testing
