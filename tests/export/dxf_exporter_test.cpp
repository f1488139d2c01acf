// The contour export, checked by reading the drawings back with ezdxf and
// rendering them with LibreCAD.
#include "export/dxf_exporter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <map>
#include <opencv2/imgproc.hpp>

#include "dxf_readers.h"
#include "export/dxf_document.h"
#include "fakes/temp_home.h"
#include "processing/image_processor.h"
#include "support/clock.h"
#include "support/number_format.h"

namespace orvelle::testing {
namespace {

namespace fs = std::filesystem;
using Contour = std::vector<cv::Point>;
using Segment = std::array<double, 4>;

// Reads the arguments as local time. The tm structure counts years from 1900 and months from 0,
// and a daylight saving flag of -1 lets mktime work out whether it applies on that date.
std::chrono::system_clock::time_point local_time(int year, int month, int day, int hour, int minute,
                                                 int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

// Compares start x, start y, end x and end y in drawing order, so a reversed line or a changed
// order fails too. The size check guards the indexing below; it leaves only this function, and the
// calling test carries on.
void expect_segments(const std::vector<Segment>& actual, const std::vector<Segment>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(actual[i][k], expected[i][k], 1e-12) << "line " << i << " value " << k;
        }
    }
}

// A drawing that a reader accepts as it is: no audit errors or repairs,
// unique handles, owners that exist and a handle seed above them all.
void expect_sound_file(const nlohmann::json& d) {
    EXPECT_EQ(d.at("dxfversion"), "AC1024");
    EXPECT_TRUE(d.at("audit_errors").empty()) << d.at("audit_errors").dump();
    EXPECT_TRUE(d.at("audit_fixes").empty()) << d.at("audit_fixes").dump();
    const auto& raw = d.at("raw");
    EXPECT_EQ(raw.at("duplicate_handles"), 0);
    EXPECT_TRUE(raw.at("dangling_owners").empty()) << raw.at("dangling_owners").dump();
    // Handles are hexadecimal text, hence base 16. The seed is the next handle a program will give
    // out, so a seed at or below an existing handle would lead to duplicates.
    const long long seed =
        std::stoll(d.at("header").at("$HANDSEED").get<std::string>(), nullptr, 16);
    EXPECT_GT(seed, raw.at("max_file_handle").get<long long>());
}

// Each test gets a fresh folder, processor and exporter. The exporter is built from the processor,
// so the processor has to be declared first. It also follows later changes to the processor's
// scale, which the tests use by setting the scale after construction.
class DxfExporterTest : public ::testing::Test {
  protected:
    TempDir dir;
    ImageProcessor processor;
    DXFExporter exporter{processor};

    fs::path file(const std::string& name) const { return dir.path() / name; }
    // The pinned clock and the fixed metadata switch outlive a test, so they are reset here, even
    // after a failed assertion, to keep them from leaking into the next one.
    void TearDown() override {
        pin_clock(std::nullopt);
        dxf::set_fixed_meta_data(false);
    }
};

// Image coordinates with y growing downwards. At 100 pixels per inch this is 4 x 2 inches, and the
// export turns y over from the lowest point: y = 100 becomes (300 - 100) / 100 = 2 and y = 300
// becomes 0. x is only divided, so the left side stays at 1.
const Contour kRectangle = {{100, 100}, {500, 100}, {500, 300}, {100, 300}};

TEST_F(DxfExporterTest, RectangleBecomesFourInchLinesWithTextsAndFittedView) {
    // The export writes the current time into one of its texts, so the clock has to stand still
    // for the exact comparison below.
    pin_clock(local_time(2024, 3, 5, 14, 7, 9));
    const fs::path path = file("rect.dxf");
    const ExportStatistics stats = exporter.contours_to_dxf({kRectangle}, path.string());
    EXPECT_EQ(stats.contours, 1);
    EXPECT_EQ(stats.lines, 4);
    EXPECT_EQ(stats.points, 4);
    EXPECT_EQ(stats.filename, path.string());

    const nlohmann::json d = read_with_ezdxf(path);
    expect_sound_file(d);
    const auto& header = d.at("header");
    EXPECT_EQ(header.at("$INSUNITS"), 1);
    EXPECT_EQ(header.at("$LUNITS"), 2);
    EXPECT_EQ(header.at("$MEASUREMENT"), 0);
    EXPECT_EQ(header.at("$DIMSCALE"), 1.0);
    EXPECT_EQ(header.at("$DIMLFAC"), 1.0);

    // Layer 0 comes with every new drawing; the export adds the part first and the layer for its
    // texts last.
    EXPECT_EQ(d.at("raw").at("file_layers"), nlohmann::json({"0", "PART_1", "METADATA"}));
    std::map<std::string, int> colours;
    for (const auto& layer : d.at("layers")) colours[layer.at("name")] = layer.at("color");
    EXPECT_EQ(colours["PART_1"], 1);
    EXPECT_EQ(colours["METADATA"], 7);

    // The lines follow the contour's vertices, starting with the top edge, and the fourth closes
    // the polygon back to the first vertex.
    expect_segments(lines_on(d, "PART_1"),
                    {{1, 2, 5, 2}, {5, 2, 5, 0}, {5, 0, 1, 0}, {1, 0, 1, 2}});
    const auto& entities = d.at("entities");
    // Four lines, then five texts. The size is asserted because the loops below index into the
    // list.
    ASSERT_EQ(entities.size(), 9u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(entities[i].at("type"), "LINE");
        // Colour 256 means the entity takes the colour of its layer, so recolouring a layer
        // recolours its lines.
        EXPECT_EQ(entities[i].at("color"), 256);  // by layer
        EXPECT_EQ(entities[i].at("linetype"), "BYLAYER");
        EXPECT_EQ(entities[i].at("start")[2], 0.0);
        EXPECT_EQ(entities[i].at("end")[2], 0.0);
    }
    const char* texts[] = {"Orvelle Export", "Date: 2024-03-05 14:07:09", "Contours: 1", "Lines: 4",
                           "Scale: 100.00 px/inch"};
    // The texts run downwards from y = -1 to about -2.2. They are compared exactly, so y is
    // lowered by repeated subtraction; computing -1 - 0.3 * i could differ in the last bit.
    double y = -1.0;
    for (int i = 0; i < 5; ++i) {
        const auto& t = entities[4 + i];
        EXPECT_EQ(t.at("type"), "TEXT");
        EXPECT_EQ(t.at("layer"), "METADATA");
        EXPECT_EQ(t.at("text"), texts[i]);
        EXPECT_EQ(t.at("insert")[0], -3.0);
        EXPECT_EQ(t.at("insert")[1], y);
        EXPECT_EQ(t.at("height"), 0.2);
        EXPECT_EQ(t.at("style"), "Standard");
        EXPECT_EQ(t.at("rotation"), 0.0);
        EXPECT_EQ(t.at("halign"), 0);
        EXPECT_EQ(t.at("valign"), 0);
        y -= 0.3;
    }

    const auto& view = d.at("active_view");
    // The texts count toward the view. x runs from -3 to 5 and y from -2.2 to 2, so the centre is
    // (1, -0.1), the height 0.7 x 8 = 5.6 and the ratio 8 / 4.2.
    EXPECT_NEAR(view.at("center")[0].get<double>(), 1.0, 1e-12);
    EXPECT_NEAR(view.at("center")[1].get<double>(), -0.1, 1e-12);
    EXPECT_NEAR(view.at("height").get<double>(), 5.6, 1e-12);
    EXPECT_NEAR(view.at("aspect_ratio").get<double>(), 8 / 4.2, 1e-12);
}

// Names the instances of a parameterised test after the case's name member instead of a number.
// GoogleTest needs these names to be unique and free of spaces and punctuation.
template <typename Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

// One closed contour in pixels with the length limits in inches, and the lines expected in the
// file. The points member counts polygon vertices, so it stays the same when edges are split or
// dropped: a rectangle split into eight lines still has 4.
struct EdgeCase {
    const char* name;
    Contour contour;
    double pixels_per_inch;
    double min_line_length;
    double max_line_length;
    std::vector<Segment> lines;
    int points;
};
// GoogleTest finds this overload through the argument's namespace and uses it in failure messages;
// without it the structure would be printed as raw bytes.
void PrintTo(const EdgeCase& c, std::ostream* out) { *out << c.name; }

class EdgeRules : public DxfExporterTest, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(EdgeRules, LinesAreSplitKeptOrDroppedByLength) {
    const EdgeCase& c = GetParam();
    processor.set_scale(c.pixels_per_inch);
    const fs::path path = file("edges.dxf");
    // The 0.0 turns simplification off, so the short edges in these polygons reach the length
    // rules instead of being smoothed away first.
    const ExportStatistics stats = exporter.contours_to_dxf({c.contour}, path.string(), 0.0,
                                                            c.min_line_length, c.max_line_length);
    EXPECT_EQ(stats.lines, static_cast<int>(c.lines.size()));
    EXPECT_EQ(stats.points, c.points);
    const nlohmann::json d = read_with_ezdxf(path);
    expect_sound_file(d);
    expect_segments(lines_on(d, "PART_1"), c.lines);
}

// The step polygon has two short edges at its lower left corner.
const Contour kStep = {{100, 100}, {500, 100}, {500, 300}, {150, 300}, {150, 350}, {100, 350}};
// The corner edges are one pixel long. At 200 pixels per inch that is 0.005 inch, half the minimum
// of 0.01.
const Contour kPixelStep = {{100, 100}, {500, 100}, {500, 300}, {101, 300}, {101, 301}, {100, 301}};

// An edge is cut into the fewest equal pieces that fit the maximum: 30 / 12 needs three of 10, 12
// / 12 stays one, 12.01 / 12 needs two of 6.005. Both limits are inclusive, so an edge of exactly
// 0.5 inch is written at a minimum of 0.5. A dropped edge is not bridged: its neighbours keep
// their own ends, and a gap remains between them.
INSTANTIATE_TEST_SUITE_P(
    Lengths, EdgeRules,
    ::testing::Values(EdgeCase{"ThirtyInchEdgesBecomeThreeTenInchLines",
                               {{0, 0}, {3000, 0}, {3000, 100}, {0, 100}},
                               100,
                               0.01,
                               12.0,
                               {{0, 1, 10, 1},
                                {10, 1, 20, 1},
                                {20, 1, 30, 1},
                                {30, 1, 30, 0},
                                {30, 0, 20, 0},
                                {20, 0, 10, 0},
                                {10, 0, 0, 0},
                                {0, 0, 0, 1}},
                               4},
                      EdgeCase{"EdgeOfExactlyTheMaximumStaysWhole",
                               {{0, 0}, {1200, 0}, {1200, 100}, {0, 100}},
                               100,
                               0.01,
                               12.0,
                               {{0, 1, 12, 1}, {12, 1, 12, 0}, {12, 0, 0, 0}, {0, 0, 0, 1}},
                               4},
                      EdgeCase{"EdgeJustAboveTheMaximumIsHalved",
                               {{0, 0}, {1201, 0}, {1201, 100}, {0, 100}},
                               100,
                               0.01,
                               12.0,
                               {{0, 1, 6.005, 1},
                                {6.005, 1, 12.01, 1},
                                {12.01, 1, 12.01, 0},
                                {12.01, 0, 6.005, 0},
                                {6.005, 0, 0, 0},
                                {0, 0, 0, 1}},
                               4},
                      EdgeCase{"EdgesOfExactlyTheMinimumAreWritten",
                               kStep,
                               100,
                               0.5,
                               12.0,
                               {{1, 2.5, 5, 2.5},
                                {5, 2.5, 5, 0.5},
                                {5, 0.5, 1.5, 0.5},
                                {1.5, 0.5, 1.5, 0},
                                {1.5, 0, 1, 0},
                                {1, 0, 1, 2.5}},
                               6},
                      EdgeCase{
                          "EdgesJustBelowTheMinimumLeaveGaps",
                          kStep,
                          100,
                          0.5000001,
                          12.0,
                          {{1, 2.5, 5, 2.5}, {5, 2.5, 5, 0.5}, {5, 0.5, 1.5, 0.5}, {1, 0, 1, 2.5}},
                          6},
                      EdgeCase{"HalfHundredthEdgesLeaveGapsWithTheDefaultMinimum",
                               kPixelStep,
                               200,
                               0.01,
                               12.0,
                               {{0.5, 1.005, 2.5, 1.005},
                                {2.5, 1.005, 2.5, 0.005},
                                {2.5, 0.005, 0.505, 0.005},
                                {0.5, 0, 0.5, 1.005}},
                               6}),
    case_name<EdgeCase>);

TEST_F(DxfExporterTest, EveryFurtherContourGetsItsOwnHoleLayerInOrder) {
    // Position decides the role: the first contour is the part's outline and those after it are
    // holes, numbered from 1.
    const std::vector<Contour> contours = {kRectangle,
                                           {{150, 150}, {200, 150}, {200, 200}, {150, 200}},
                                           {{300, 150}, {400, 150}, {400, 250}, {300, 250}}};
    const fs::path path = file("holes.dxf");
    const ExportStatistics stats = exporter.contours_to_dxf(contours, path.string());
    EXPECT_EQ(stats.contours, 3);
    EXPECT_EQ(stats.lines, 12);
    const nlohmann::json d = read_with_ezdxf(path);
    expect_sound_file(d);
    EXPECT_EQ(d.at("raw").at("file_layers"),
              nlohmann::json({"0", "PART_1", "PART_1_HOLE_1", "PART_1_HOLE_2", "METADATA"}));
    std::map<std::string, int> colours;
    for (const auto& layer : d.at("layers")) colours[layer.at("name")] = layer.at("color");
    EXPECT_EQ(colours["PART_1"], 1);
    EXPECT_EQ(colours["PART_1_HOLE_1"], 3);
    EXPECT_EQ(colours["PART_1_HOLE_2"], 3);
    EXPECT_EQ(colours["METADATA"], 7);
    // Entities must come out layer by layer in contour order, with the texts last. Looking at one
    // layer at a time would not show lines of two contours mixed together.
    std::vector<std::string> order;
    for (const auto& e : d.at("entities")) order.push_back(e.at("layer"));
    const std::vector<std::string> expected = {
        "PART_1",        "PART_1",        "PART_1",        "PART_1",        "PART_1_HOLE_1",
        "PART_1_HOLE_1", "PART_1_HOLE_1", "PART_1_HOLE_1", "PART_1_HOLE_2", "PART_1_HOLE_2",
        "PART_1_HOLE_2", "PART_1_HOLE_2", "METADATA",      "METADATA",      "METADATA",
        "METADATA",      "METADATA"};
    EXPECT_EQ(order, expected);
    // Holes are turned over with the outline's lowest point, 300, not their own: y = 150 becomes
    // 1.5 and y = 200 becomes 1. Using each contour's own lowest point would move this hole down
    // to y = 0.
    expect_segments(lines_on(d, "PART_1_HOLE_1"),
                    {{1.5, 1.5, 2, 1.5}, {2, 1.5, 2, 1}, {2, 1, 1.5, 1}, {1.5, 1, 1.5, 1.5}});
}

// Scales for the two axes, either of which may be missing, with the text that should describe them
// and the top edge they should produce.
struct ScaleCase {
    const char* name;
    std::optional<double> x;
    std::optional<double> y;
    std::string line;
    Segment first_edge;
};
void PrintTo(const ScaleCase& c, std::ostream* out) { *out << c.name; }

class ScaleLine : public DxfExporterTest, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(ScaleLine, ConvertsWithTheScaleInForceAndDescribesIt) {
    const ScaleCase& c = GetParam();
    // The members are set one by one because the two axes must differ or be missing here. The
    // general value follows X.
    processor.pixels_per_inch = c.x;
    processor.pixels_per_inch_x = c.x;
    processor.pixels_per_inch_y = c.y;
    const fs::path path = file("scale.dxf");
    // Long enough lines that pixel-sized edges are not split.
    exporter.contours_to_dxf({kRectangle}, path.string(), 0.001, 0.01, 1000.0);
    const nlohmann::json d = read_with_ezdxf(path);
    expect_sound_file(d);
    // The scale is the last text written and so the last entity of the drawing.
    EXPECT_EQ(d.at("entities").back().at("text"), c.line);
    ASSERT_FALSE(lines_on(d, "PART_1").empty());
    expect_segments({lines_on(d, "PART_1").front()}, {c.first_edge});
}

// Scales that agree to within rounding are described by one number, yet each axis is still divided
// by its own value. With 101 for Y the top edge lies at 200 / 101, about 1.98. A missing or zero X
// scale leaves the coordinates in pixels on both axes, so the top edge is at 300 - 100 = 200.
INSTANTIATE_TEST_SUITE_P(
    Variants, ScaleLine,
    ::testing::Values(
        ScaleCase{"NearlyEqual",
                  100.004,
                  100.0,
                  "Scale: 100.00 px/inch",
                  {100 / 100.004, 2, 500 / 100.004, 2}},
        ScaleCase{"Different",
                  100.0,
                  101.0,
                  "Scale: X=100.00, Y=101.00 px/inch",
                  {1, 300 / 101.0 - 100 / 101.0, 5, 300 / 101.0 - 100 / 101.0}},
        ScaleCase{"Absent", std::nullopt, std::nullopt, "Scale: Not set", {100, 200, 500, 200}},
        ScaleCase{"Zero", 0.0, 0.0, "Scale: Not set", {100, 200, 500, 200}},
        // Pixels throughout, the flip included, when only Y is usable.
        ScaleCase{"OnlyY", std::nullopt, 100.0, "Scale: Not set", {100, 200, 500, 200}}),
    case_name<ScaleCase>);

TEST_F(DxfExporterTest, DrawnPartWithAHoleKeepsItsSizeAndShape) {
    // A 4 x 2 inch plate with a 1-inch round hole at 100 px/inch, found the
    // way the processing run finds it.
    cv::Mat binary = cv::Mat::zeros(400, 700, CV_8UC1);
    // Both corners belong to the filled rectangle, so it covers 400 x 200 pixels. A contour runs
    // through pixel centres and measures 399 x 199, or 3.99 x 1.99 inches, which is why the size
    // checks allow 0.02.
    cv::rectangle(binary, {100, 100}, {499, 299}, 255, cv::FILLED);
    cv::circle(binary, {200, 200}, 50, 0, cv::FILLED);
    std::vector<Contour> found;
    std::vector<cv::Vec4i> hierarchy;
    // Every boundary pixel is kept, so any simplification comes from the export. The tree mode
    // supplies the parent links used below.
    cv::findContours(binary, found, hierarchy, cv::RETR_TREE, cv::CHAIN_APPROX_NONE);
    ASSERT_EQ(found.size(), 2u);
    // The fourth hierarchy value is the parent's index, -1 for an outer contour. The order in
    // which OpenCV returns contours is not relied on; the outline is moved to the front because
    // the exporter treats the first contour as the part.
    if (hierarchy[0][3] != -1) std::swap(found[0], found[1]);

    // No minimum length, so that the closure check below sees every edge.
    const ExportStatistics stats =
        exporter.contours_to_dxf(found, file("plate.dxf").string(), 0.001, 0.0);
    const nlohmann::json d = read_with_ezdxf(file("plate.dxf"));
    expect_sound_file(d);
    double min_x = 1e9, max_x = -1e9, min_y = 1e9, max_y = -1e9;
    for (const Segment& s : lines_on(d, "PART_1")) {
        min_x = std::min({min_x, s[0], s[2]});
        max_x = std::max({max_x, s[0], s[2]});
        min_y = std::min({min_y, s[1], s[3]});
        max_y = std::max({max_y, s[1], s[3]});
    }
    EXPECT_NEAR(max_x - min_x, 4.0, 0.02);
    EXPECT_NEAR(max_y - min_y, 2.0, 0.02);
    EXPECT_NEAR(min_y, 0.0, 1e-12);
    const auto hole = lines_on(d, "PART_1_HOLE_1");
    // Guards against simplification turning the circle into a coarse polygon.
    EXPECT_GT(hole.size(), 8u);
    EXPECT_EQ(stats.lines, static_cast<int>(lines_on(d, "PART_1").size() + hole.size()));
    // The hole's centre lies 1 inch from the left and 1 inch below the top.
    for (const Segment& s : hole) {
        // Measures the distance of each line's start from the expected centre, which should be the
        // radius of 0.5 inch. The ends need no check of their own, since the loop below shows that
        // each one is the next line's start.
        EXPECT_NEAR(std::hypot(s[0] - (min_x + 1.0), s[1] - (max_y - 1.0)), 0.5, 0.02);
    }
    // Closed: each line starts where the previous one ended.
    for (std::size_t i = 0; i < hole.size(); ++i) {
        // The remainder wraps the last line round to the first, so the closing joint is checked as
        // well.
        const Segment& next = hole[(i + 1) % hole.size()];
        EXPECT_EQ(hole[i][2], next[0]);
        EXPECT_EQ(hole[i][3], next[1]);
    }
}

// A photograph of the light board at 100 px/inch: a 4 x 2.5 inch plate turned
// by 2 degrees with a 1-inch round hole, blurred, with sensor noise.
cv::Mat photo_of_plate_with_round_hole() {
    cv::Mat photo(450, 650, CV_8UC3, cv::Scalar(235, 235, 235));
    // Centre, size in pixels and angle in degrees; 400 x 250 pixels are 4 x 2.5 inches at the
    // intended scale.
    const cv::RotatedRect plate({325, 225}, {400, 250}, 2.0);
    cv::Point2f corners[4];
    plate.points(corners);
    std::vector<cv::Point> polygon(corners, corners + 4);
    cv::fillConvexPoly(photo, polygon, cv::Scalar(40, 40, 40), cv::LINE_AA);
    cv::circle(photo, {240, 225}, 50, cv::Scalar(235, 235, 235), cv::FILLED, cv::LINE_AA);
    cv::GaussianBlur(photo, photo, {0, 0}, 0.9);
    // Noise goes below zero, which 8-bit pixels cannot hold, so the sum is made in signed 16-bit
    // values. Converting back to 8 bits then clamps to 0 to 255 instead of wrapping round.
    cv::Mat noise(photo.size(), CV_16SC3);
    // The fixed seed gives the same noise in each run, so the contour found, and with it the edge
    // counts in the test, stays repeatable.
    cv::RNG rng(11);
    rng.fill(noise, cv::RNG::NORMAL, 0, 2.5);
    cv::Mat noisy;
    photo.convertTo(noisy, CV_16SC3);
    noisy += noise;
    noisy.convertTo(photo, CV_8UC3);
    return photo;
}

TEST_F(DxfExporterTest, PixelEdgesOfARoundHoleAreKeptWithTheDefaultMinimum) {
    const cv::Mat binary =
        processor.threshold_image(photo_of_plate_with_round_hole(), "otsu", 127, 5, 256).binary;
    const ContourList contours = processor.find_contours(binary);
    // The outline and the hole and nothing else: a speck of noise found as a contour would get a
    // hole layer of its own and spoil the line counts.
    ASSERT_EQ(contours.size(), 2u);

    // Default epsilon and minimum: a one-pixel edge is the minimum, 0.01 inch.
    const ExportStatistics stats = exporter.contours_to_dxf(contours, file("hole.dxf").string());
    const nlohmann::json d = read_with_ezdxf(file("hole.dxf"));
    expect_sound_file(d);
    const auto hole = lines_on(d, "PART_1_HOLE_1");
    // Some one-pixel edges come out a hair below 0.01 after the division.
    int pixel_edges = 0, below_minimum = 0;
    for (const Segment& s : hole) {
        const double length = std::hypot(s[2] - s[0], s[3] - s[1]);
        // The tolerance catches one-pixel edges on either side of 0.01, while the next test is
        // strict and counts those that rounding has pushed below it.
        if (std::abs(length - 0.01) < 1e-9) ++pixel_edges;
        if (length < 0.01) ++below_minimum;
    }
    // These two checks make sure the photograph really contains the critical edges. Without them
    // the closure check could pass on a hole that never meets the minimum.
    ASSERT_GT(pixel_edges, 4) << "the hole should have one-pixel edges";
    ASSERT_GT(below_minimum, 0) << "no edge shows the rounding";
    // Closed: each line starts where the previous one ended, with no gap.
    for (std::size_t i = 0; i < hole.size(); ++i) {
        // Exact comparison is right here: neighbouring lines share a vertex converted in the same
        // way. An edge dropped for falling just short of the minimum would show as a mismatch at
        // its place.
        const Segment& next = hole[(i + 1) % hole.size()];
        EXPECT_EQ(hole[i][2], next[0]) << "gap after line " << i;
        EXPECT_EQ(hole[i][3], next[1]) << "gap after line " << i;
    }
    // Every edge of both polygons became exactly one line.
    EXPECT_EQ(stats.lines, stats.points);
    EXPECT_EQ(stats.lines, static_cast<int>(lines_on(d, "PART_1").size() + hole.size()));
}

TEST_F(DxfExporterTest, APlateWithEightThousandHolesExportsQuickly) {
    // A 100 x 80 grid of 0.05-inch square holes inside a 21 x 17 inch plate.
    std::vector<Contour> contours = {{{0, 0}, {2100, 0}, {2100, 1700}, {0, 1700}}};
    for (int row = 0; row < 80; ++row) {
        for (int column = 0; column < 100; ++column) {
            // The squares are 5 pixels wide at a spacing of 20, so they never touch. The last
            // starts at (2030, 1630), still inside the 2100 x 1700 plate.
            const int x = 50 + column * 20, y = 50 + row * 20;
            contours.push_back({{x, y}, {x + 5, y}, {x + 5, y + 5}, {x, y + 5}});
        }
    }
    // The same vertices as one contour on one layer: as many lines, so the
    // time per line is the same when layers are looked up in constant time.
    Contour one_layer;
    for (const Contour& c : contours) one_layer.insert(one_layer.end(), c.begin(), c.end());
    // Times one whole export, file writing included. The steady clock cannot jump with the system
    // time. A maximum of 24 inches keeps the plate's 21-inch edges whole, so each contour gives
    // exactly four lines.
    const auto timed = [&](const std::vector<Contour>& drawing, const std::string& name) {
        const auto start = std::chrono::steady_clock::now();
        const ExportStatistics stats =
            exporter.contours_to_dxf(drawing, file(name).string(), 0.0, 0.01, 24.0);
        return std::pair(
            stats, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    };
    // Measuring a baseline on the same machine makes the limit relative, so a slow machine does
    // not fail the test by itself.
    const auto [one_stats, one_layer_seconds] = timed({one_layer}, "one.dxf");
    const auto [stats, seconds] = timed(contours, "plate.dxf");
    EXPECT_EQ(stats.lines, 4 * 8001);
    // Makes sure the baseline is a drawing of similar size; if most of its edges were lost, the
    // time comparison would mean nothing. The exact count is left open because the edges joining
    // one square to the next have varying lengths.
    EXPECT_GT(one_stats.lines, 3 * 8001);
    // A lookup over all layers for every line took many times longer; the
    // margin leaves room for a busy machine.
    EXPECT_LT(seconds, 4 * one_layer_seconds + 0.5)
        << seconds << " s against " << one_layer_seconds;

    // The counts are taken from the text itself, which needs no reader for a file this large.
    const std::string text = read_file(file("plate.dxf"));
    int layers = 0, last_hole_lines = 0;
    // Group code 0 opens a record, so this counts the layer entries. The table's own name is also
    // LAYER but stands under another code and does not match.
    for (std::size_t at = text.find("  0\nLAYER\n"); at != std::string::npos;
         at = text.find("  0\nLAYER\n", at + 1))
        ++layers;
    for (std::size_t at = text.find("\nPART_1_HOLE_8000\n"); at != std::string::npos;
         at = text.find("\nPART_1_HOLE_8000\n", at + 1))
        ++last_hole_lines;
    EXPECT_EQ(layers, 8003);            // 0, PART_1, 8000 holes, METADATA
    EXPECT_EQ(last_hole_lines, 1 + 4);  // its table entry and its four lines
}

TEST_F(DxfExporterTest, LibreCadDrawsEveryKindOfDrawingWithItsLayerColours) {
    const Contour hole = {{150, 150}, {250, 150}, {250, 250}, {150, 250}};
    struct Kind {
        const char* name;
        std::vector<Contour> contours;
        bool scaled;
        bool has_hole;
    };
    // The drawing in pixels has to stay last: its turn clears the scale of the shared processor,
    // and nothing in the loop sets it again.
    const Kind kinds[] = {{"outline", {kRectangle}, true, false},
                          {"holes", {kRectangle, hole}, true, true},
                          {"split", {{{0, 0}, {3000, 0}, {3000, 100}, {0, 100}}}, true, false},
                          {"pixels", {kRectangle, hole}, false, true}};
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        if (!kind.scaled)
            processor.pixels_per_inch = processor.pixels_per_inch_x = processor.pixels_per_inch_y =
                std::nullopt;
        const fs::path path = file(std::string(kind.name) + ".dxf");
        // Without a scale the rectangle is 400 units wide, so the maximum is raised to keep its
        // edges whole.
        exporter.contours_to_dxf(kind.contours, path.string(), 0.001, 0.01,
                                 kind.scaled ? 12.0 : 1000.0);
        const RenderedColours colours = render_with_librecad(path);
        // Colours identify the layers: red is the part, green the holes and dark the texts.
        // Comparing the green result with has_hole also fails when green appears in a drawing
        // without holes.
        EXPECT_GT(colours.red, 50);
        EXPECT_EQ(colours.green > 20, kind.has_hole);
        // The texts; tiny beside a drawing measured in pixels.
        EXPECT_GT(colours.dark, kind.scaled ? 50 : 0);
    }
}

TEST_F(DxfExporterTest, FailedWriteLeavesNoFileBehind) {
    // The export must not create a missing folder; the entry count at the end would reveal one.
    EXPECT_ANY_THROW(
        exporter.contours_to_dxf({kRectangle}, (dir.path() / "missing" / "a.dxf").string()));
    // A folder in the way of the file name: the write fails, the folder stays.
    fs::create_directory(file("taken.dxf"));
    EXPECT_ANY_THROW(exporter.contours_to_dxf({kRectangle}, file("taken.dxf").string()));
    EXPECT_TRUE(fs::is_directory(file("taken.dxf")));
    int entries = 0;
    // Counts all that is left in the folder. One entry means just the directory made above, with
    // no partial or temporary file from either failed write.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST_F(DxfExporterTest, OverwritesAnExistingFile) {
    { std::ofstream(file("old.dxf")) << "not a drawing"; }
    exporter.contours_to_dxf({kRectangle}, file("old.dxf").string());
    // Remains of the old content before or after the new drawing would show up here as a file that
    // cannot be read or needs repairs.
    expect_sound_file(read_with_ezdxf(file("old.dxf")));
}

TEST_F(DxfExporterTest, RefusesANonPositiveMaximumLineLength) {
    // A maximum of zero would mean dividing an edge's length by zero to get its number of pieces,
    // and a negative one has no meaning. The refusal has to come before any file is created.
    for (double maximum : {0.0, -1.0}) {
        EXPECT_THROW(
            exporter.contours_to_dxf({kRectangle}, file("m.dxf").string(), 0.001, 0.01, maximum),
            std::invalid_argument);
    }
    EXPECT_FALSE(fs::exists(file("m.dxf")));
}

TEST_F(DxfExporterTest, DrawingsOfMoreThanAMillionLinesAreRefusedBeforeWriting) {
    // The first case needs 1,000,002 lines, two over the limit. A maximum of 1e-12 asks for 4e12
    // pieces on a single edge, more than a 32-bit integer holds. At 1e-6 pixels per inch the
    // 400-pixel edge becomes 4e8 inches, or over 33 million pieces of 12.
    struct Case {
        const char* name;
        double pixels_per_inch;
        double max_line_length;
    };
    // The 4 x 2 inch rectangle: 2 x (333,334 + 166,667) pieces at 1.2e-5,
    // just over the cap; the tiny values used to overflow the piece count.
    for (const Case& c : {Case{"just over the cap", 100, 1.2e-5}, Case{"tiny maximum", 100, 1e-12},
                          Case{"tiny scale", 1e-6, 12.0}}) {
        SCOPED_TRACE(c.name);
        // Set anew for each case, since they share one processor.
        processor.set_scale(c.pixels_per_inch);
        { std::ofstream(file("keep.dxf")) << "the previous drawing"; }
        // Caught by hand because the message is compared too. Returning normally is reported as a
        // failure, and an exception of another type would escape and fail the test.
        try {
            exporter.contours_to_dxf({kRectangle}, file("keep.dxf").string(), 0.001, 0.01,
                                     c.max_line_length);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()),
                      "The drawing would need more than 1,000,000 lines. Check the pixel scale "
                      "and the maximum line length (" +
                          format_shortest(c.max_line_length) + " in).");
        }
        // The old drawing must survive unchanged, so the lines have to be counted before the
        // target is opened or replaced.
        EXPECT_EQ(read_file(file("keep.dxf")), "the previous drawing");
        int entries = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++entries;
        EXPECT_EQ(entries, 1);
    }
}

TEST_F(DxfExporterTest, FixedMetaDataMakesWholeFilesComparable) {
    // With the clock pinned the date text is the same in all four files, so the first two can
    // differ only in what is generated afresh for each drawing.
    pin_clock(local_time(2024, 1, 2, 3, 4, 5));
    exporter.contours_to_dxf({kRectangle}, file("a.dxf").string());
    exporter.contours_to_dxf({kRectangle}, file("b.dxf").string());
    // Fresh GUIDs make every drawing distinct...
    EXPECT_NE(read_file(file("a.dxf")), read_file(file("b.dxf")));
    // Applies to the whole process rather than to this exporter, and stays on until TearDown
    // switches it off.
    dxf::set_fixed_meta_data(true);
    exporter.contours_to_dxf({kRectangle}, file("c.dxf").string());
    exporter.contours_to_dxf({kRectangle}, file("d.dxf").string());
    // ...unless the switch pins them with the dates.
    EXPECT_EQ(read_file(file("c.dxf")), read_file(file("d.dxf")));
    // Fixed values must still make a valid drawing, not just a repeatable one.
    expect_sound_file(read_with_ezdxf(file("c.dxf")));
}

}  // namespace
}  // namespace orvelle::testing
