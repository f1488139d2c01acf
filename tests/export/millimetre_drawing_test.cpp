// Drawings in millimetres: one traced photo written in inches and in
// millimetres in every drawing style, read back with ezdxf, LibreCAD,
// svgelements and rsvg-convert.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <regex>
#include <sstream>

#include "dxf_readers.h"
#include "export/drawing_export.h"
#include "export/dxf_document.h"
#include "fakes/temp_home.h"
#include "processing/board_photo.h"
#include "processing/part_extraction.h"
#include "support/clock.h"

namespace orvelle::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr double kMm = 25.4;

// The plate (4 x 2 in, a 1 in hole, a slot) tilted 1.5 degrees on a blurred,
// noisy board photo at 100 px/inch, traced with located edges.
SubpixelContourList traced_plate() {
    Placement placement;
    placement.origin_px = {180.3, 420.6};
    placement.tilt_degrees = 1.5;
    ImageProcessor processor;
    return extract_part(processor, board_photo({800, 600}, DrawnPlate::in_pixels(placement))).edges;
}

// The upright box of the tilted plate, in inches.
cv::Size2d plate_box() {
    const double a = 1.5 * CV_PI / 180;
    return {4 * std::cos(a) + 2 * std::sin(a), 2 * std::cos(a) + 4 * std::sin(a)};
}

// Same value to 1e-9 relative (a billionth of a millimetre near zero).
void expect_scaled(double mm, double in, const std::string& what) {
    EXPECT_NEAR(mm, in * kMm, 1e-9 * std::max(1.0, std::fabs(in * kMm))) << what;
}

void expect_point_scaled(const Json& mm, const Json& in, const std::string& what) {
    ASSERT_EQ(mm.size(), in.size()) << what;
    for (std::size_t i = 0; i < in.size(); ++i)
        expect_scaled(mm[i].get<double>(), in[i].get<double>(),
                      what + "[" + std::to_string(i) + "]");
}

// Every entity of the millimetre drawing is the inch drawing's, 25.4 times
// larger: lines, polyline vertices (bulges unchanged), circles and the
// description texts' places and heights.
void expect_same_drawing_in_millimetres(const Json& mm, const Json& in) {
    ASSERT_EQ(mm.at("entities").size(), in.at("entities").size());
    for (std::size_t i = 0; i < in.at("entities").size(); ++i) {
        const Json& a = mm["entities"][i];
        const Json& b = in["entities"][i];
        const std::string what = b.at("type").get<std::string>() + " " + std::to_string(i);
        SCOPED_TRACE(what);
        ASSERT_EQ(a.at("type"), b.at("type"));
        EXPECT_EQ(a.at("layer"), b.at("layer"));
        for (const char* key : {"start", "end", "center", "insert"}) {
            if (b.contains(key)) expect_point_scaled(a.at(key), b.at(key), key);
        }
        for (const char* key : {"radius", "height"}) {
            if (b.contains(key)) expect_scaled(a.at(key), b.at(key), key);
        }
        if (b.contains("text")) {
            // The same texts, but for the one that names the unit.
            if (b.at("text") == "Units: inches") {
                EXPECT_EQ(a.at("text"), "Units: millimetres");
            } else {
                EXPECT_EQ(a.at("text"), b.at("text"));
            }
        }
        if (b.contains("points")) {
            ASSERT_EQ(a.at("points").size(), b.at("points").size());
            for (std::size_t k = 0; k < b.at("points").size(); ++k) {
                const Json& p = a["points"][k];
                const Json& q = b["points"][k];
                expect_scaled(p[0], q[0], "x");
                expect_scaled(p[1], q[1], "y");
                EXPECT_EQ(p[2].get<double>(), q[2].get<double>()) << "bulge";
            }
        }
    }
}

// Box of the part's outline layer as ezdxf reads it (lines, flattened
// polyline or circle).
cv::Rect2d outline_box(const Json& drawing, const std::string& layer) {
    double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
    const auto take = [&](double x, double y) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    };
    for (const Json& e : drawing.at("entities")) {
        if (e.at("layer") != layer) continue;
        if (e.at("type") == "LINE") {
            take(e["start"][0], e["start"][1]);
            take(e["end"][0], e["end"][1]);
        } else if (e.at("type") == "LWPOLYLINE") {
            for (const Json& p : e.at("flat")) take(p[0], p[1]);
        }
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

// The drawing printed by LibreCAD at 1:1 on its own sheet (beside it, as
// PDF), rasterised at `dpi`: the box of its red (outline) pixels. LibreCAD
// prints a drawing in its own unit, so a part at its true size prints the
// same in either unit.
cv::Rect red_box_printed_true_size(const fs::path& dxf, int dpi) {
    fs::path pdf = dxf;
    pdf.replace_extension(".pdf");
    std::string output;
    if (run_command("QT_QPA_PLATFORM=offscreen librecad dxf2pdf -s 1 -c '" + dxf.string() + "'",
                    &output) != 0 ||
        !fs::exists(pdf)) {
        ADD_FAILURE() << "librecad dxf2pdf failed:\n" << output;
        return {};
    }
    fs::path base = dxf;
    base.replace_extension("");
    if (run_command("pdftoppm -r " + std::to_string(dpi) + " -singlefile -png '" + pdf.string() +
                        "' '" + base.string() + "'",
                    &output) != 0) {
        ADD_FAILURE() << "pdftoppm failed:\n" << output;
        return {};
    }
    const cv::Mat page = cv::imread(base.string() + ".png", cv::IMREAD_COLOR);
    std::vector<cv::Point> red;
    for (int y = 0; y < page.rows; ++y) {
        for (int x = 0; x < page.cols; ++x) {
            const cv::Vec3b bgr = page.at<cv::Vec3b>(y, x);
            if (bgr[2] > 150 && bgr[1] < 100 && bgr[0] < 100) red.emplace_back(x, y);
        }
    }
    return red.empty() ? cv::Rect() : cv::boundingRect(red);
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The numbers of the SVG's size, view box and every "x,y" pair of its paths
// (points and arc radii; the arc flags stand alone and are left out).
std::vector<double> svg_lengths(const std::string& svg) {
    std::vector<double> numbers;
    const std::regex size(R"re((width|height)="([0-9.]+)[a-z]+")re");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), size); it != std::sregex_iterator();
         ++it)
        numbers.push_back(std::stod((*it)[2]));
    const std::smatch box = [&] {
        std::smatch m;
        std::regex_search(svg, m, std::regex(R"re(viewBox="0 0 ([0-9.]+) ([0-9.]+)")re"));
        return m;
    }();
    numbers.push_back(std::stod(box[1]));
    numbers.push_back(std::stod(box[2]));
    const std::regex pair(R"re((-?[0-9.]+),(-?[0-9.]+))re");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), pair); it != std::sregex_iterator();
         ++it) {
        numbers.push_back(std::stod((*it)[1]));
        numbers.push_back(std::stod((*it)[2]));
    }
    return numbers;
}

class MillimetreDrawing : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { traced = new SubpixelContourList(traced_plate()); }
    static void TearDownTestSuite() {
        delete traced;
        traced = nullptr;
    }
    // Fixed header dates and the same date text in both drawings.
    void SetUp() override {
        dxf::set_fixed_meta_data(true);
        pin_clock(std::chrono::system_clock::from_time_t(946684800));
        ASSERT_EQ(traced->size(), 3u);
    }
    void TearDown() override {
        dxf::set_fixed_meta_data(false);
        pin_clock(std::nullopt);
    }

    // Writes the traced plate in `unit`, returning the files written.
    std::vector<std::string> write(const std::string& name, DrawingStyle style, LengthUnit unit,
                                   bool per_part = false) {
        DrawingOptions options;
        options.units = unit;
        options.per_part = per_part;
        // Not the defaults, so that a limit read in the wrong unit shows: a
        // 0.3 in maximum splits every side, a 0.05 in minimum drops none.
        options.max_line = 0.3;
        options.min_line = 0.05;
        const std::string path = (dir.path() / name).string();
        if (style == DrawingStyle::lines) {
            export_drawing(processor, *traced, path, options);
            return {path};
        }
        return export_outline_drawing(processor, *traced, path, options, style).files;
    }

    static inline SubpixelContourList* traced = nullptr;
    TempDir dir;
    ImageProcessor processor;
};

struct StyleCase {
    const char* name;
    DrawingStyle style;
    bool per_part;
    const char* outline_layer;
};

class MillimetreDxf : public MillimetreDrawing, public ::testing::WithParamInterface<StyleCase> {};

TEST_P(MillimetreDxf, IsTheInchDrawingTimes25Point4WithMetricUnits) {
    const StyleCase c = GetParam();
    const std::vector<std::string> in = write("in.dxf", c.style, LengthUnit::inches, c.per_part);
    const std::vector<std::string> mm =
        write("mm.dxf", c.style, LengthUnit::millimetres, c.per_part);
    ASSERT_EQ(in.size(), mm.size());
    for (std::size_t f = 0; f < in.size(); ++f) {
        SCOPED_TRACE(mm[f]);
        const Json inch_drawing = read_with_ezdxf(in[f]);
        const Json mm_drawing = read_with_ezdxf(mm[f]);
        EXPECT_TRUE(mm_drawing.at("audit_errors").empty());
        EXPECT_EQ(inch_drawing["header"]["$INSUNITS"], 1);
        EXPECT_EQ(inch_drawing["header"]["$MEASUREMENT"], 0);
        EXPECT_EQ(mm_drawing["header"]["$INSUNITS"], 4);
        EXPECT_EQ(mm_drawing["header"]["$MEASUREMENT"], 1);
        EXPECT_EQ(mm_drawing["header"]["$LUNITS"], 2);
        expect_same_drawing_in_millimetres(mm_drawing, inch_drawing);

        // The part at its true size, to the tracing's accuracy.
        const cv::Rect2d box = outline_box(mm_drawing, c.outline_layer);
        EXPECT_NEAR(box.width, plate_box().width * kMm, 0.03 * kMm);
        EXPECT_NEAR(box.height, plate_box().height * kMm, 0.03 * kMm);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Styles, MillimetreDxf,
    ::testing::Values(StyleCase{"lines", DrawingStyle::lines, false, "PART_1"},
                      StyleCase{"outlines", DrawingStyle::outlines, false, "PART_1"},
                      StyleCase{"per_part", DrawingStyle::outlines, true, "PART_1"}),
    [](const auto& info) { return std::string(info.param.name); });

// The line limits keep their length: a 0.3 in maximum splits each 4 in side
// into 14 pieces in either unit, so both drawings have as many lines.
TEST_F(MillimetreDrawing, LineLimitsAreConvertedNotReadAsMillimetres) {
    write("in.dxf", DrawingStyle::lines, LengthUnit::inches);
    write("mm.dxf", DrawingStyle::lines, LengthUnit::millimetres);
    const auto in = lines_on(read_with_ezdxf(dir.path() / "in.dxf"), "PART_1");
    const auto mm = lines_on(read_with_ezdxf(dir.path() / "mm.dxf"), "PART_1");
    EXPECT_GE(in.size(), 4u * 7u);
    EXPECT_EQ(mm.size(), in.size());
    double longest = 0;
    for (const auto& l : mm) longest = std::max(longest, std::hypot(l[2] - l[0], l[3] - l[1]));
    EXPECT_LE(longest, 0.3 * kMm + 1e-9);
    EXPECT_GT(longest, 0.2 * kMm);
}

TEST_F(MillimetreDrawing, LibreCadPrintsThePartAtItsTrueSizeInBothUnits) {
    write("in.dxf", DrawingStyle::outlines, LengthUnit::inches);
    write("mm.dxf", DrawingStyle::outlines, LengthUnit::millimetres);
    constexpr int kDpi = 50;
    const cv::Rect in = red_box_printed_true_size(dir.path() / "in.dxf", kDpi);
    const cv::Rect mm = red_box_printed_true_size(dir.path() / "mm.dxf", kDpi);
    // On paper the plate's box is 4.14 x 2.10 in: 207 x 105 pixels at 50 dpi.
    EXPECT_NEAR(mm.width, plate_box().width * kDpi, 3);
    EXPECT_NEAR(mm.height, plate_box().height * kDpi, 3);
    EXPECT_NEAR(in.width, mm.width, 2);
    EXPECT_NEAR(in.height, mm.height, 2);
}

TEST_F(MillimetreDrawing, SvgSizesAndViewBoxAreInMillimetres) {
    write("in.svg", DrawingStyle::svg, LengthUnit::inches);
    write("mm.svg", DrawingStyle::svg, LengthUnit::millimetres);
    const std::string in = read_text(dir.path() / "in.svg");
    const std::string mm = read_text(dir.path() / "mm.svg");
    EXPECT_NE(mm.find("mm\" height=\""), std::string::npos);
    EXPECT_NE(in.find("in\" height=\""), std::string::npos);
    const std::vector<double> a = svg_lengths(mm);
    const std::vector<double> b = svg_lengths(in);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_GT(a.size(), 10u);
    // Both are written to a millionth of their unit.
    for (std::size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR(a[i], b[i] * kMm, 5e-7 * kMm + 5e-7) << i;
    EXPECT_NEAR(a[0], plate_box().width * kMm, 0.03 * kMm);

    // svgelements and rsvg-convert see the same physical size in both.
    std::string output;
    for (const char* name : {"in", "mm"}) {
        const fs::path svg = dir.path() / (std::string(name) + ".svg");
        ASSERT_EQ(run_command(std::string(ORVELLE_SYSTEM_PYTHON) + " '" + ORVELLE_SOURCE_DIR +
                                  "/tests/export/read_svg.py' '" + svg.string() + "' > '" +
                                  svg.string() + ".json'",
                              &output),
                  0)
            << output;
        ASSERT_EQ(run_command("rsvg-convert -d 100 -p 100 -b white '" + svg.string() + "' -o '" +
                                  svg.string() + ".png'",
                              &output),
                  0)
            << output;
    }
    const Json read_in = Json::parse(read_text(dir.path() / "in.svg.json"));
    const Json read_mm = Json::parse(read_text(dir.path() / "mm.svg.json"));
    // CSS pixels, 96 to the inch.
    EXPECT_NEAR(read_mm["width"].get<double>(), plate_box().width * 96, 0.03 * 96);
    EXPECT_NEAR(read_mm["width"].get<double>(), read_in["width"].get<double>(), 1e-3);
    EXPECT_NEAR(read_mm["height"].get<double>(), read_in["height"].get<double>(), 1e-3);
    ASSERT_EQ(read_mm["groups"].size(), read_in["groups"].size());
    for (std::size_t g = 0; g < read_in["groups"].size(); ++g) {
        const Json& box_mm = read_mm["groups"][g]["paths"][0]["box"];
        const Json& box_in = read_in["groups"][g]["paths"][0]["box"];
        // svgelements estimates the boxes of arcs, to about a tenth of a pixel.
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(box_mm[k].get<double>(), box_in[k].get<double>(), 0.1);
    }
    const cv::Mat page_in = cv::imread((dir.path() / "in.svg.png").string());
    const cv::Mat page_mm = cv::imread((dir.path() / "mm.svg.png").string());
    EXPECT_NEAR(page_mm.cols, plate_box().width * 100, 3);
    EXPECT_NEAR(page_mm.cols, page_in.cols, 1);
    EXPECT_NEAR(page_mm.rows, page_in.rows, 1);
}

}  // namespace
}  // namespace orvelle::testing
