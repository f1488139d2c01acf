// Closed-outline drawings (DXF and SVG) of a rendered photo with several
// parts, read back with ezdxf, svgelements and rsvg-convert.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <set>

#include "dxf_readers.h"
#include "export/drawing_export.h"
#include "export/dxf_document.h"
#include "export/outline_svg.h"
#include "fakes/temp_home.h"
#include "processing/board_photo.h"
#include "processing/part_extraction.h"

namespace orvelle::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Checks the closed-outline export from end to end. A painted photo is traced into sub-pixel
// contours, which are exported as DXF or SVG and read back by independent programs, so the
// expected values come from the drawn sizes and not from the exporter's own code. The tracing is
// kept in one static list that each fixture test copies before it runs. Tests then compare layers,
// shapes, boxes and distances in inches, with contours at 100 pixels per inch. The last two tests
// stand apart: one traces a photo of its own to compare with the line drawing, the other needs no
// fixture.
constexpr double kTolerance = 0.005;

// Left: a 4 x 2 inch plate (1 inch hole, slot), tilted 1.5 degrees. Right:
// a ring 3.4 inches across with a 2.4 inch opening, and a 1 inch disc
// lying loose in that opening. All at 100 px/inch.
struct ThreeParts {
    // These are diameters, not radii, since the tests compare them with twice the radius of the
    // circles read back.
    static constexpr double kRingOuter = 3.4;
    static constexpr double kRingInner = 2.4;
    static constexpr double kDisc = 1.0;
    static cv::Mat photo() {
        const Placement plate{{120, 430}, 1.5};
        const Placement board{{0, 900}, 0};
        const cv::Point2d ring_centre(8.0, 5.4);  // inches from the picture's lower left
        // Regions go from the outside in, each hole after its part and the disc after the opening
        // that surrounds it. The disc's centre is 0.5 inch from the ring's (0.3 across, 0.4 down),
        // so with its radius of 0.5 it reaches 1.0 inch out. The opening has a radius of 1.2,
        // which leaves at least 0.2 inch, or 20 pixels, of board between the two edges and keeps
        // them separate contours.
        return painted_board_photo(
            {1150, 900},
            {{plate.to_pixels(DrawnPlate::outline()), true},
             {plate.to_pixels(DrawnPlate::hole()), false},
             {plate.to_pixels(DrawnPlate::slot()), false},
             {board.to_pixels(inch_circle(ring_centre, kRingOuter)), true},
             {board.to_pixels(inch_circle(ring_centre, kRingInner)), false},
             {board.to_pixels(inch_circle(ring_centre + cv::Point2d(0.3, -0.4), kDisc)), true}});
    }
};

// The sub-pixel boundaries of the photo: the iso-line half way between
// board and part, as an edge finder gives them (skimage's interpolation).
SubpixelContourList subpixel_traced(const cv::Mat& photo, const fs::path& folder) {
    const fs::path png = folder / "photo.png";
    cv::imwrite(png.string(), photo);
    std::string output;
    const std::string script = std::string(ORVELLE_SOURCE_DIR) + "/tests/export/trace_subpixel.py";
    // The output is parsed as JSON below, so error text is dropped rather than risk mixing with
    // it. The single quotes keep paths with spaces in one piece.
    if (run_command(std::string(ORVELLE_SYSTEM_PYTHON) + " '" + script + "' '" + png.string() +
                        "' 135 2>/dev/null",
                    &output) != 0) {
        // A function that returns a value can't use the ASSERT macros, so the failure is recorded
        // here and an empty list returned. The count in SetUp then stops each fixture test before
        // its body.
        ADD_FAILURE() << "skimage could not trace the photo:\n" << output;
        return {};
    }
    SubpixelContourList contours;
    // The script's output is a list of contours, each a list of [x, y] pairs in pixels.
    for (const Json& c : Json::parse(output)) {
        SubpixelContour contour;
        for (const Json& p : c) contour.push_back({p[0].get<double>(), p[1].get<double>()});
        contours.push_back(std::move(contour));
    }
    return contours;
}

// The entities of every layer but METADATA, by layer.
std::map<std::string, std::vector<Json>> shapes_by_layer(const Json& drawing) {
    // A layer without entities gets no entry, so looking it up with at() throws, which gtest
    // reports as a failed test.
    std::map<std::string, std::vector<Json>> out;
    for (const Json& e : drawing.at("entities")) {
        if (e.at("layer") != "METADATA") out[e.at("layer").get<std::string>()].push_back(e);
    }
    return out;
}

// Box of an entity as ezdxf reads it: the flattened polyline or the circle.
cv::Rect2d entity_box(const Json& e) {
    // Drawing Y points up, so the box's y is its bottom edge and y + height its top, the reverse
    // of how OpenCV rectangles are usually read.
    if (e.at("type") == "CIRCLE") {
        const double r = e.at("radius");
        return {e.at("center")[0].get<double>() - r, e.at("center")[1].get<double>() - r, 2 * r,
                2 * r};
    }
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    // The flattened points are used rather than the vertices because an arc can reach past its two
    // end points. The half-circle ends of a slot would otherwise be cut off the box.
    for (const Json& p : e.at("flat")) {
        x0 = std::min(x0, p[0].get<double>());
        y0 = std::min(y0, p[1].get<double>());
        x1 = std::max(x1, p[0].get<double>());
        y1 = std::max(y1, p[1].get<double>());
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

// Each test gets its own folder, processor and copy of the contours, so files and changes don't
// carry over from one to the next. Only the tracing and the fixed meta data switch are shared.
class OutlineDrawing : public ::testing::Test {
  protected:
    // Traced once: the photo and its tracing are the same for every test.
    static void SetUpTestSuite() {
        TempDir folder;
        // Only the points outlive this call; the folder with the picture is local to it.
        traced_parts = new SubpixelContourList(subpixel_traced(ThreeParts::photo(), folder.path()));
    }
    static void TearDownTestSuite() {
        delete traced_parts;
        traced_parts = nullptr;
    }
    void SetUp() override {
        // This switch is global, so TearDown must turn it off again. It does so even if the count
        // below fails, because gtest still runs TearDown after a fatal failure in SetUp.
        dxf::set_fixed_meta_data(true);
        contours = *traced_parts;
        // Six boundaries are expected: the plate with its hole and slot, the ring's two edges and
        // the disc. Blur that joined two of them, or a stray speck, would change the count.
        ASSERT_EQ(contours.size(), 6u);
    }
    static inline SubpixelContourList* traced_parts = nullptr;
    void TearDown() override { dxf::set_fixed_meta_data(false); }
    fs::path file(const std::string& name) const { return dir.path() / name; }

    TempDir dir;
    ImageProcessor processor;
    SubpixelContourList contours;
};

TEST_F(OutlineDrawing, PartsGetTheirOwnLayersWithTheirHoles) {
    const OutlineStatistics stats = export_outline_drawing(
        processor, contours, file("parts.dxf").string(), {}, DrawingStyle::outlines);
    const Json drawing = read_with_ezdxf(file("parts.dxf"));
    EXPECT_TRUE(drawing.at("audit_errors").empty()) << drawing.at("audit_errors");
    EXPECT_TRUE(drawing.at("audit_fixes").empty()) << drawing.at("audit_fixes");

    const auto layers = shapes_by_layer(drawing);
    std::set<std::string> names;
    for (const auto& [name, entities] : layers) names.insert(name);
    // The disc lies inside the ring's opening yet must become PART_3, not a hole of PART_2:
    // nesting alternates between part, hole and part again.
    EXPECT_EQ(names, (std::set<std::string>{"PART_1", "PART_1_HOLE_1", "PART_1_HOLE_2", "PART_2",
                                            "PART_2_HOLE_1", "PART_3"}));
    for (const auto& [name, entities] : layers) {
        SCOPED_TRACE(name);
        ASSERT_EQ(entities.size(), 1u);
        const Json& e = entities.front();
        EXPECT_TRUE(e.at("type") == "CIRCLE" || (e.at("type") == "LWPOLYLINE" && e.at("closed")));
    }
    // Colours by layer: outlines red, holes green.
    for (const Json& layer : drawing.at("layers")) {
        const std::string name = layer.at("name");
        // The file may hold other layers, such as the standard layer 0, which have no colour rule
        // here.
        if (name.rfind("PART_", 0) != 0) continue;
        EXPECT_EQ(layer.at("color"), name.find("_HOLE_") == std::string::npos ? 1 : 3) << name;
    }
    // The plate's round hole, the ring's edges and the loose disc are circles
    // of the drawn sizes; the plate is four straight sides.
    const auto diameter = [&](const std::string& layer) {
        const Json& e = layers.at(layer).front();
        // A polyline yields -1, which is far from any drawn size, so a circle exported as a
        // polyline fails the comparison instead of throwing on the absent radius.
        return e.at("type") == "CIRCLE" ? 2 * e.at("radius").get<double>() : -1.0;
    };
    EXPECT_NEAR(diameter("PART_1_HOLE_1"), DrawnPlate::kHoleDiameter, 0.02);
    EXPECT_NEAR(diameter("PART_2"), ThreeParts::kRingOuter, 0.02);
    EXPECT_NEAR(diameter("PART_2_HOLE_1"), ThreeParts::kRingInner, 0.02);
    EXPECT_NEAR(diameter("PART_3"), ThreeParts::kDisc, 0.02);
    const Json& plate = layers.at("PART_1").front();
    ASSERT_EQ(plate.at("type"), "LWPOLYLINE");
    // Four straight sides; the blur rounds the corners a little, so small
    // fillets may join them.
    int sides = 0;
    const Json& corners = plate.at("points");
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const Json& a = corners[i];
        // Each point is [x, y, bulge], and its bulge shapes the piece that runs to the next point.
        // The modulo adds the closing piece from the last point back to the first.
        const Json& b = corners[(i + 1) % corners.size()];
        const double chord = std::hypot(b[0].get<double>() - a[0].get<double>(),
                                        b[1].get<double>() - a[1].get<double>());
        // The shorter sides are 2 inches, so 1.8 leaves room for rounded corners. A long side
        // fitted as a slight arc has a non-zero bulge, lands in the other branch and fails there,
        // as its chord is far over 0.15.
        if (a[2].get<double>() == 0 && chord > 1.8) {
            ++sides;
        } else {
            EXPECT_LT(chord, 0.15) << "piece " << i;
        }
    }
    EXPECT_EQ(sides, 4);
    // Four sides and at most one fillet at each corner make eight pieces.
    EXPECT_LE(corners.size(), 8u);
    const Json& slot = layers.at("PART_1_HOLE_2").front();
    ASSERT_EQ(slot.at("type"), "LWPOLYLINE");
    int arcs = 0;
    for (const Json& p : slot.at("points")) arcs += p[2].get<double>() != 0;
    // One arc for each rounded end of the slot; an end split into several arcs would raise the
    // count.
    EXPECT_EQ(arcs, 2);

    EXPECT_EQ(stats.parts, 3);
    EXPECT_EQ(stats.contours, 6);
    EXPECT_EQ(stats.circles + stats.polylines, 6);
    EXPECT_EQ(stats.circles, static_cast<int>(std::count_if(
                                 drawing.at("entities").begin(), drawing.at("entities").end(),
                                 [](const Json& e) { return e.at("type") == "CIRCLE"; })));
}

// Every traced contour point lies within the tolerance of the geometry as
// ezdxf reads it back (bulges flattened by ezdxf itself).
TEST_F(OutlineDrawing, ReadBackGeometryStaysWithinTheToleranceOfTheContours) {
    export_outline_drawing(processor, contours, file("parts.dxf").string(), {},
                           DrawingStyle::outlines);
    const Json drawing = read_with_ezdxf(file("parts.dxf"));
    // Drawing Y of a picture point: the lowest contour point sits at 0.
    double max_y = 0;
    // Picture Y grows downwards, so the lowest point has the largest y. If that is 800 pixels,
    // max_y is 8.0 and a point at y = 300 lands at 8.0 - 3.0 = 5.0 in the drawing. X is only
    // scaled, not shifted.
    for (const auto& c : contours)
        for (const auto& p : c) max_y = std::max(max_y, p.y / 100.0);
    std::vector<std::vector<cv::Point2d>> read_back;
    for (const Json& e : drawing.at("entities")) {
        std::vector<cv::Point2d> points;
        if (e.at("type") == "LWPOLYLINE") {
            for (const Json& p : e.at("flat")) points.push_back({p[0], p[1]});
        } else if (e.at("type") == "CIRCLE") {
            const cv::Point2d c(e.at("center")[0], e.at("center")[1]);
            const double r = e.at("radius");
            // With 4000 chords, even the ring's 1.7 inch radius is cut short by less than a
            // millionth of an inch, so the sampling adds nothing that matters to the measured
            // distance.
            for (int i = 0; i < 4000; ++i)
                points.push_back(
                    c + cv::Point2d(std::cos(i * CV_PI / 2000), std::sin(i * CV_PI / 2000)) * r);
        }
        // Entities that are neither polylines nor circles yield no points and are left out, so the
        // count below compares outlines with contours.
        if (!points.empty()) read_back.push_back(points);
    }
    ASSERT_EQ(read_back.size(), contours.size());
    double worst = 0;
    for (const auto& contour : contours) {
        for (const cv::Point2d& p : contour) {
            const cv::Point2d q(p.x / 100.0, max_y - p.y / 100.0);
            double nearest = 1e9;
            for (const auto& shape : read_back) {
                for (std::size_t i = 0; i < shape.size(); ++i) {
                    const cv::Point2d a = shape[i], b = shape[(i + 1) % shape.size()];
                    const cv::Point2d ab = b - a;
                    // The projection is clamped to the segment's ends. The tiny lower bound avoids
                    // dividing zero by zero when two neighbouring points coincide, as when a
                    // flattened outline repeats its first point; t is then 0 and the distance is
                    // taken to that point.
                    const double t =
                        std::clamp((q - a).dot(ab) / std::max(ab.dot(ab), 1e-18), 0.0, 1.0);
                    nearest = std::min(nearest, cv::norm(q - (a + ab * t)));
                }
            }
            worst = std::max(worst, nearest);
        }
    }
    // ezdxf's flattening may cut inside an arc by its own 0.0005.
    EXPECT_LE(worst, kTolerance + 0.0006);
}

TEST_F(OutlineDrawing, PerPartFilesHoldOnePartEachAtTheOrigin) {
    DrawingOptions options;
    options.per_part = true;
    const OutlineStatistics stats = export_outline_drawing(
        processor, contours, file("tray.dxf").string(), options, DrawingStyle::outlines);
    // This must stop the test on failure, because the loop below indexes the list by part number.
    ASSERT_EQ(stats.files.size(), 3u);
    EXPECT_FALSE(fs::exists(file("tray.dxf")));
    const std::map<int, std::set<std::string>> expected = {
        {1, {"PART_1", "PART_1_HOLE_1", "PART_1_HOLE_2"}},
        {2, {"PART_2", "PART_2_HOLE_1"}},
        {3, {"PART_3"}}};
    for (const auto& [n, layers] : expected) {
        SCOPED_TRACE(n);
        const fs::path path = file("tray_part" + std::to_string(n) + ".dxf");
        // Part numbers start at 1 and list positions at 0, so part 1 is files[0].
        EXPECT_EQ(stats.files[n - 1], path.string());
        const Json drawing = read_with_ezdxf(path);
        EXPECT_TRUE(drawing.at("audit_errors").empty());
        std::set<std::string> names;
        double x0 = 1e9, y0 = 1e9;
        for (const auto& [name, entities] : shapes_by_layer(drawing)) {
            names.insert(name);
            for (const Json& e : entities) {
                const cv::Rect2d box = entity_box(e);
                x0 = std::min(x0, box.x);
                y0 = std::min(y0, box.y);
            }
        }
        EXPECT_EQ(names, layers);
        // The minimum runs over the part and its holes together. The disc's left edge is 7.8
        // inches into the photo (centre 8.3, radius 0.5), so it reaches 0 only if the part was
        // moved for its own file.
        EXPECT_NEAR(x0, 0.0, 0.001);
        EXPECT_NEAR(y0, 0.0, 0.001);
    }
}

// The SVG holds the DXF's geometry, not mirrored: the same boxes, with Y
// measured down from the drawing's top, in inches (96 CSS pixels each).
TEST_F(OutlineDrawing, SvgMatchesTheDxfInInchesAndRenders) {
    export_outline_drawing(processor, contours, file("parts.dxf").string(), {},
                           DrawingStyle::outlines);
    export_outline_drawing(processor, contours, file("parts.svg").string(), {}, DrawingStyle::svg);
    const Json drawing = read_with_ezdxf(file("parts.dxf"));
    const Json svg = read_svg(file("parts.svg"));

    std::map<std::string, cv::Rect2d> dxf_boxes;
    double left = 1e9, top = -1e9, right = -1e9, bottom = 1e9;
    for (const auto& [name, entities] : shapes_by_layer(drawing)) {
        const cv::Rect2d box = entity_box(entities.front());
        dxf_boxes[name] = box;
        // The extent of the whole DXF, needed because the SVG measures from its top left corner.
        left = std::min(left, box.x);
        right = std::max(right, box.x + box.width);
        bottom = std::min(bottom, box.y);
        top = std::max(top, box.y + box.height);
    }
    constexpr double kPx = 96.0;
    EXPECT_NEAR(svg.at("width").get<double>() / kPx, right - left, 0.002);
    EXPECT_NEAR(svg.at("height").get<double>() / kPx, top - bottom, 0.002);
    // Equal counts, together with the lookup of each id below, catch a group that is absent from
    // either drawing.
    ASSERT_EQ(svg.at("groups").size(), dxf_boxes.size());
    for (const Json& group : svg.at("groups")) {
        const std::string id = group.at("id");
        SCOPED_TRACE(id);
        ASSERT_TRUE(dxf_boxes.contains(id));
        ASSERT_EQ(group.at("paths").size(), 1u);
        const Json& path = group.at("paths").front();
        EXPECT_TRUE(path.at("closed").get<bool>());
        EXPECT_EQ(path.at("fill"), "None");
        EXPECT_EQ(path.at("stroke"),
                  id.find("_HOLE_") == std::string::npos ? "#ff0000" : "#00ff00");
        const cv::Rect2d& d = dxf_boxes.at(id);
        const Json& b = path.at("box");  // x0, y0, x1, y1
        EXPECT_NEAR(b[0].get<double>() / kPx, d.x - left, 0.002);
        EXPECT_NEAR(b[2].get<double>() / kPx, d.x + d.width - left, 0.002);
        // The flip swaps the edges: the DXF top edge gives the SVG's y0. In a drawing whose top is
        // 7, a box from y = 1 to 3 must appear from 4 to 6.
        EXPECT_NEAR(b[1].get<double>() / kPx, top - (d.y + d.height), 0.002);
        EXPECT_NEAR(b[3].get<double>() / kPx, top - d.y, 0.002);
    }

    std::string output;
    // 100 dpi: the 0.01 inch stroke is a whole pixel wide, so its colour
    // shows without blending into the white.
    ASSERT_EQ(run_command("rsvg-convert -d 100 -p 100 -b white '" + file("parts.svg").string() +
                              "' -o '" + file("parts.png").string() + "'",
                          &output),
              0)
        << output;
    const cv::Mat page = cv::imread(file("parts.png").string(), cv::IMREAD_COLOR);
    ASSERT_FALSE(page.empty());
    EXPECT_NEAR(page.cols, (right - left) * 100, 2);
    int red = 0, green = 0;
    for (int y = 0; y < page.rows; ++y) {
        for (int x = 0; x < page.cols; ++x) {
            const cv::Vec3b bgr = page.at<cv::Vec3b>(y, x);
            // OpenCV stores blue, green, red, so index 2 is red. White is high in all three
            // channels and fails the upper limits, so the background isn't counted.
            red += bgr[2] > 150 && bgr[1] < 120 && bgr[0] < 120;
            green += bgr[1] > 150 && bgr[2] < 120 && bgr[0] < 120;
        }
    }
    // The limit only shows that the colour is there. The disc's outline alone is about 314 pixels
    // long at 100 dpi.
    EXPECT_GT(red, 100);
    EXPECT_GT(green, 100);
}

TEST_F(OutlineDrawing, LibreCadRendersTheClosedOutlines) {
    export_outline_drawing(processor, contours, file("parts.dxf").string(), {},
                           DrawingStyle::outlines);
    const RenderedColours colours = render_with_librecad(file("parts.dxf"));
    // A second renderer must show both colours; sizes are measured in the other tests, not here.
    EXPECT_GT(colours.red, 100);
    EXPECT_GT(colours.green, 100);
}

// Against the line drawing of the same run: far fewer entities, and the
// plate and its round hole measure as well as the lines do.
TEST_F(OutlineDrawing, FewerEntitiesAndDimensionsAsAccurateAsTheLines) {
    const cv::Mat photo = board_photo({600, 400}, DrawnPlate::in_pixels({{100, 300}, 0.0}));
    ImageProcessor plate_processor;
    const Extraction found = extract_part(plate_processor, photo);
    export_drawing(plate_processor, found.edges, file("lines.dxf").string(), {});
    export_outline_drawing(plate_processor, subpixel_traced(photo, dir.path()),
                           file("outline.dxf").string(), {}, DrawingStyle::outlines);
    const Json lines = read_with_ezdxf(file("lines.dxf"));
    const Json outline = read_with_ezdxf(file("outline.dxf"));
    const auto count = [](const Json& d) {
        int n = 0;
        for (const Json& e : d.at("entities")) n += e.at("layer") != "METADATA";
        return n;
    };
    EXPECT_GT(count(lines), 10 * count(outline));

    // Plate size from the line drawing's PART_1 and from the closed outline's.
    double lx0 = 1e9, lx1 = -1e9, ly0 = 1e9, ly1 = -1e9;
    for (const auto& s : lines_on(lines, "PART_1")) {
        lx0 = std::min({lx0, s[0], s[2]});
        lx1 = std::max({lx1, s[0], s[2]});
        ly0 = std::min({ly0, s[1], s[3]});
        ly1 = std::max({ly1, s[1], s[3]});
    }
    const auto layers = shapes_by_layer(outline);
    const cv::Rect2d plate = entity_box(layers.at("PART_1").front());
    EXPECT_LE(std::fabs(plate.width - DrawnPlate::kWidth),
              std::fabs(lx1 - lx0 - DrawnPlate::kWidth) + kTolerance);
    EXPECT_LE(std::fabs(plate.height - DrawnPlate::kHeight),
              std::fabs(ly1 - ly0 - DrawnPlate::kHeight) + kTolerance);
    const Json& hole = layers.at("PART_1_HOLE_1").front();
    ASSERT_EQ(hole.at("type"), "CIRCLE");
    // The hole's diameter from the line drawing's polygon, by its area.
    double area = 0;
    const auto hole_lines = lines_on(lines, "PART_1_HOLE_1");
    for (const auto& s : hole_lines) area += (s[0] * s[3] - s[2] * s[1]) / 2;
    const double line_diameter = 2 * std::sqrt(std::fabs(area) / CV_PI);
    EXPECT_LE(std::fabs(2 * hole.at("radius").get<double>() - DrawnPlate::kHoleDiameter),
              std::fabs(line_diameter - DrawnPlate::kHoleDiameter) + kTolerance);
}

TEST(OutlineSvgText, EmptyPartsStillGiveAValidDocument) {
    // Without parts there are no bounds to size the page from, so only the opening and closing
    // tags are asked for.
    const std::string svg = outline_svg_text({});
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
}

}  // namespace
}  // namespace orvelle::testing

namespace orvelle::testing {
namespace {

// A centre and radius in drawing inches (Y up).
struct Round {
    cv::Point2d centre;
    double radius = 0;
};

// Every circle and every arc of a polyline, as ezdxf reads them, by layer.
std::map<std::string, std::vector<Round>> dxf_rounds(const Json& drawing) {
    std::map<std::string, std::vector<Round>> out;
    for (const auto& [layer, entities] : shapes_by_layer(drawing)) {
        for (const Json& e : entities) {
            if (e.at("type") == "CIRCLE") {
                out[layer].push_back(
                    {{e.at("center")[0].get<double>(), e.at("center")[1].get<double>()},
                     e.at("radius").get<double>()});
                continue;
            }
            const Json& points = e.at("points");
            for (std::size_t i = 0; i < points.size(); ++i) {
                const double bulge = points[i][2];
                if (bulge == 0) continue;
                const Json& next = points[(i + 1) % points.size()];
                const ArcGeometry arc =
                    arc_geometry({points[i][0].get<double>(), points[i][1].get<double>()},
                                 {next[0].get<double>(), next[1].get<double>()}, bulge);
                out[layer].push_back({arc.centre, arc.radius});
            }
        }
    }
    return out;
}

// The same from svgelements, which places each arc by SVG's own rules,
// converted back to the drawing's unit (Y up) with the page's top-left at
// (0, 0).
std::map<std::string, std::vector<Round>> svg_rounds(const Json& svg, LengthUnit unit) {
    // CSS pixels of the unit.
    const double kPx = 96.0 / unit_factor(unit);
    std::map<std::string, std::vector<Round>> out;
    for (const Json& group : svg.at("groups")) {
        for (const Json& path : group.at("paths")) {
            std::vector<Json> rounds;
            if (path.contains("circle")) rounds.push_back(path.at("circle"));
            for (const Json& arc : path.value("arcs", Json::array())) rounds.push_back(arc);
            for (const Json& r : rounds) {
                out[group.at("id").get<std::string>()].push_back(
                    {{r.at("centre")[0].get<double>() / kPx,
                      -r.at("centre")[1].get<double>() / kPx},
                     r.at("radius").get<double>() / kPx});
            }
        }
    }
    return out;
}

// A CAM program places a hole by its SVG circle: it must be the DXF's to
// far below any cutter's resolution, as must the centre of every arc.
TEST_F(OutlineDrawing, SvgCirclesAndArcsKeepTheDxfCentresAndRadii) {
    for (const LengthUnit unit : {LengthUnit::inches, LengthUnit::millimetres}) {
        SCOPED_TRACE(unit_key(unit));
        DrawingOptions options;
        options.units = unit;
        export_outline_drawing(processor, contours, file("parts.dxf").string(), options,
                               DrawingStyle::outlines);
        export_outline_drawing(processor, contours, file("parts.svg").string(), options,
                               DrawingStyle::svg);
        const auto dxf = dxf_rounds(read_with_ezdxf(file("parts.dxf")));
        const auto svg = svg_rounds(read_svg(file("parts.svg")), unit);
        // One shift carries the drawing onto the page; each round keeps it.
        const std::vector<Round>& first_svg = svg.at("PART_1_HOLE_1");
        const cv::Point2d shift = first_svg.front().centre - dxf.at("PART_1_HOLE_1").front().centre;
        const double limit = 1e-5 * unit_factor(unit);
        int circles = 0, arcs = 0;
        ASSERT_EQ(svg.size(), dxf.size());
        for (const auto& [layer, rounds] : dxf) {
            SCOPED_TRACE(layer);
            ASSERT_TRUE(svg.contains(layer));
            const std::vector<Round>& drawn = svg.at(layer);
            // An SVG arc may be split in pieces: each one has the whole arc's centre.
            ASSERT_GE(drawn.size(), rounds.size());
            for (const Round& round : rounds) {
                const bool found = std::any_of(drawn.begin(), drawn.end(), [&](const Round& piece) {
                    return cv::norm(piece.centre - shift - round.centre) < limit &&
                           std::fabs(piece.radius - round.radius) < limit;
                });
                EXPECT_TRUE(found) << "centre " << round.centre << " radius " << round.radius;
            }
            for (const Round& piece : drawn) {
                const bool found = std::any_of(rounds.begin(), rounds.end(), [&](const Round& r) {
                    return cv::norm(piece.centre - shift - r.centre) < limit &&
                           std::fabs(piece.radius - r.radius) < limit;
                });
                EXPECT_TRUE(found) << "SVG centre " << piece.centre - shift;
            }
            (rounds.size() == 1 && drawn.size() == 1 ? circles : arcs) += 1;
        }
        // The plate's hole, the ring's two edges and the disc are circles;
        // the slot's ends are arcs.
        EXPECT_GE(circles, 4);
        EXPECT_GE(arcs, 1);
    }
}

}  // namespace
}  // namespace orvelle::testing
