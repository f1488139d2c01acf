// Sharp corners of photographed parts, drawn in every style and read back
// with ezdxf and svgelements: how far each true vertex lies from the drawn
// outline, and the radius a real rounding keeps.
#include <gtest/gtest.h>

#include <cmath>

#include "dxf_readers.h"
#include "export/drawing_export.h"
#include "fakes/temp_home.h"
#include "processing/board_photo.h"
#include "processing/circle_fit.h"
#include "processing/measured_dimensions.h"
#include "processing/part_extraction.h"

namespace orvelle::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Loop = std::vector<cv::Point2d>;

constexpr double kPpi = 100.0;

cv::Point2d centroid(const Loop& loop) {
    double twice_area = 0;
    cv::Point2d sum(0, 0);
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const cv::Point2d a = loop[i], b = loop[(i + 1) % loop.size()];
        const double w = a.cross(b);
        twice_area += w;
        sum += (a + b) * w;
    }
    return sum * (1.0 / (3.0 * twice_area));
}

double distance_to_loop(const cv::Point2d& p, const Loop& loop) {
    double best = 1e9;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const cv::Point2d a = loop[i], b = loop[(i + 1) % loop.size()];
        const cv::Point2d ab = b - a;
        const double t = std::clamp((p - a).dot(ab) / std::max(ab.dot(ab), 1e-18), 0.0, 1.0);
        best = std::min(best, cv::norm(p - (a + ab * t)));
    }
    return best;
}

// A part on the board: its outline and openings in its own inches (Y up).
struct Part {
    const char* name;
    std::vector<InchPolygon> polygons;  // outline first
    double tilt = 0;
};

// The photograph of one part, with its painted polygons in picture pixels.
struct Photographed {
    cv::Mat photo;
    std::vector<Loop> pixels;
};

Photographed photograph(const Part& part, double pixels_per_inch = kPpi) {
    Placement place{{0, 0}, part.tilt, pixels_per_inch, pixels_per_inch};
    const Loop raw = place.to_pixels(part.polygons[0]);
    const cv::Rect2d box = cv::boundingRect(std::vector<cv::Point2f>(raw.begin(), raw.end()));
    place.origin_px = cv::Point2d(60 - box.x, 60 - box.y);
    Photographed out;
    std::vector<PaintedRegion> regions;
    for (std::size_t i = 0; i < part.polygons.size(); ++i) {
        out.pixels.push_back(place.to_pixels(part.polygons[i]));
        regions.push_back({out.pixels.back(), i == 0});
    }
    const cv::Size size(static_cast<int>(box.width) + 120, static_cast<int>(box.height) + 120);
    out.photo = painted_board_photo(size, regions);
    return out;
}

// The drawn loops of one part in drawing inches (Y up), outline first.
std::vector<Loop> drawn_loops(const fs::path& file, DrawingStyle style) {
    std::vector<Loop> loops;
    if (style == DrawingStyle::svg) {
        const Json svg = read_svg(file);
        for (const Json& group : svg.at("groups")) {
            for (const Json& path : group.at("paths")) {
                Loop loop;
                for (const Json& p : path.at("flat"))
                    loop.emplace_back(p[0].get<double>() / 96.0, -p[1].get<double>() / 96.0);
                loops.push_back(loop);
            }
        }
        return loops;
    }
    const Json drawing = read_with_ezdxf(file);
    std::map<std::string, Loop> by_layer;
    for (const Json& e : drawing.at("entities")) {
        const std::string layer = e.at("layer");
        if (layer == "METADATA") continue;
        if (e.at("type") == "LINE") {
            by_layer[layer].emplace_back(e.at("start")[0].get<double>(),
                                         e.at("start")[1].get<double>());
        } else if (e.at("type") == "LWPOLYLINE") {
            for (const Json& p : e.at("flat"))
                by_layer[layer].emplace_back(p[0].get<double>(), p[1].get<double>());
        }
    }
    // The outline first, then the openings (HOLE_n or PART_1_HOLE_n) in order.
    for (auto& [layer, loop] : by_layer) {
        if (layer.find("HOLE") == std::string::npos)
            loops.insert(loops.begin(), loop);
        else
            loops.push_back(loop);
    }
    return loops;
}

// The edges drawn in `style` with the default settings.
void draw(ImageProcessor& processor, const SubpixelContourList& edges, DrawingStyle style,
          const fs::path& file) {
    if (style == DrawingStyle::lines)
        export_drawing(processor, edges, file.string(), DrawingOptions{});
    else
        export_outline_drawing(processor, edges, file.string(), DrawingOptions{}, style);
}

// How far each true vertex of the part lies from the drawing in `style`,
// inches; the drawing is placed on the truth by the outline's centroid.
std::vector<double> corner_cuts(const Part& part, DrawingStyle style, const fs::path& file) {
    const Photographed shot = photograph(part);
    ImageProcessor processor;
    processor.set_scale(kPpi);
    const Extraction found = extract_part(processor, shot.photo);
    EXPECT_EQ(found.edges.size(), part.polygons.size());
    draw(processor, found.edges, style, file);
    const std::vector<Loop> drawn = drawn_loops(file, style);
    EXPECT_EQ(drawn.size(), part.polygons.size());
    if (drawn.size() != part.polygons.size()) return {};
    std::vector<Loop> truth;
    for (const Loop& pixels : shot.pixels) {
        Loop inches;
        for (const cv::Point2d& p : as_rendered(pixels))
            inches.emplace_back(p.x / kPpi, -p.y / kPpi);
        truth.push_back(inches);
    }
    const cv::Point2d shift = centroid(drawn[0]) - centroid(truth[0]);
    std::vector<double> cuts;
    for (std::size_t k = 0; k < truth.size(); ++k) {
        for (const cv::Point2d& vertex : truth[k])
            cuts.push_back(distance_to_loop(vertex + shift, drawn[k]));
    }
    return cuts;
}

InchPolygon triangle(double leg, double tip_degrees) {
    return {{0, 0}, {leg, 0}, {0, leg * std::tan(tip_degrees * CV_PI / 180)}};
}

// A w x h plate with 45 degree chamfers `a` along each side at its top-right
// corner and `b` at its bottom-left: four 135 degree corners.
InchPolygon chamfered(double w, double h, double a, double b) {
    return {{b, 0}, {w, 0}, {w, h - a}, {w - a, h}, {0, h}, {0, b}};
}

const Part kSharpParts[] = {
    {"square", {inch_rectangle(0, 0, 1, 1)}, 7.0},
    {"strip", {inch_rectangle(0, 0, 6, 0.375)}, -2.0},
    {"gusset, 34 degree tip", {triangle(3.0, 33.7)}, 4.0},
    {"gusset, 30 degree tip", {triangle(3.0, 30.0)}, -11.0},
    {"plate with a rectangular opening",
     {inch_rectangle(0, 0, 2.5, 1.6), inch_rectangle(0.75, 0.55, 1.0, 0.5)},
     3.0},
    {"L, concave corner", {{{0, 0}, {2, 0}, {2, 0.75}, {0.75, 0.75}, {0.75, 2}, {0, 2}}}, -5.0},
    {"plate with 0.08 and 0.125 inch chamfers", {chamfered(2.5, 1.4, 0.08, 0.125)}, 4.0},
    {"plate with a window, turned the other way",
     {inch_rectangle(0, 0, 2.0, 1.2), inch_rectangle(0.5, 0.35, 1.0, 0.5)},
     -8.0},
};

class CornerDrawing : public ::testing::TestWithParam<DrawingStyle> {};

TEST_P(CornerDrawing, EverySharpCornerIsDrawnAtItsVertex) {
    TempDir dir;
    for (const Part& part : kSharpParts) {
        SCOPED_TRACE(part.name);
        const std::vector<double> cuts =
            corner_cuts(part, GetParam(), dir.path() / (std::string(part.name) + ".drawing"));
        ASSERT_FALSE(cuts.empty());
        for (std::size_t k = 0; k < cuts.size(); ++k) EXPECT_LT(cuts[k], 0.003) << "vertex " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Styles, CornerDrawing,
                         ::testing::Values(DrawingStyle::lines, DrawingStyle::outlines,
                                           DrawingStyle::svg),
                         [](const auto& info) {
                             switch (info.param) {
                                 case DrawingStyle::lines:
                                     return std::string("Lines");
                                 case DrawingStyle::outlines:
                                     return std::string("ClosedOutlines");
                                 default:
                                     return std::string("Svg");
                             }
                         });

cv::Rect2d box_of(const Loop& loop) {
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const cv::Point2d& p : loop) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

// The widths and heights the dimensions panel, Copy Dimensions and --json
// give are those both drawings show, read back with ezdxf, and they are the
// part's true ones: not the extremes of the located points, whose scatter
// would add to every extent. A turned part's box is set by its corners, so
// it is true to within what the corners are (two of them for a tip's).
TEST(CornerDrawingFigures, WidthsAndHeightsAreTheDrawingsOwnAndTrue) {
    TempDir dir;
    for (const Part& part : kSharpParts) {
        SCOPED_TRACE(part.name);
        const Photographed shot = photograph(part);
        ImageProcessor processor;
        processor.set_scale(kPpi);
        const Extraction found = extract_part(processor, shot.photo);
        ASSERT_EQ(found.edges.size(), part.polygons.size());
        const MeasuredDimensions measured = measure_parts(found.edges, {kPpi, kPpi});
        ASSERT_EQ(measured.parts.size(), 1u);
        const PartDimensions& figures = measured.parts[0];
        ASSERT_EQ(figures.holes.size(), part.polygons.size() - 1);
        std::vector<cv::Size2d> panel{{figures.outline.width, figures.outline.height}};
        for (const HoleDimensions& hole : figures.holes)
            panel.emplace_back(hole.figures.width, hole.figures.height);
        for (std::size_t k = 0; k < part.polygons.size(); ++k) {
            const cv::Rect2d truth = box_of(as_rendered(shot.pixels[k]));
            EXPECT_NEAR(panel[k].width, truth.width / kPpi, 0.0035) << "contour " << k;
            EXPECT_NEAR(panel[k].height, truth.height / kPpi, 0.0035) << "contour " << k;
        }
        for (const DrawingStyle style : {DrawingStyle::outlines, DrawingStyle::lines}) {
            SCOPED_TRACE(style == DrawingStyle::lines ? "lines" : "closed outlines");
            const fs::path file = dir.path() / "figures.dxf";
            draw(processor, found.edges, style, file);
            const std::vector<Loop> drawn = drawn_loops(file, style);
            ASSERT_EQ(drawn.size(), panel.size());
            for (std::size_t k = 0; k < drawn.size(); ++k) {
                const cv::Rect2d box = box_of(drawn[k]);
                EXPECT_NEAR(panel[k].width, box.width, 1e-4) << "contour " << k;
                EXPECT_NEAR(panel[k].height, box.height, 1e-4) << "contour " << k;
            }
        }
    }
}

// A square with all four corners rounded to `radius` inches.
InchPolygon rounded_square(double side, double radius) {
    InchPolygon out;
    const cv::Point2d centres[] = {{side - radius, radius},
                                   {side - radius, side - radius},
                                   {radius, side - radius},
                                   {radius, radius}};
    for (int c = 0; c < 4; ++c) {
        for (int k = 0; k <= 90; ++k) {
            const double a = (c * 90 - 90 + k) * CV_PI / 180;
            out.push_back(centres[c] + cv::Point2d(std::cos(a), std::sin(a)) * radius);
        }
    }
    return out;
}

// The rendering's edges step by an eighth of a pixel, which at 100 px/inch
// leaves a 0.25 inch rounding's true radius uncertain by more than the 0.002
// inch asked; from 150 px/inch on that holds.
TEST(CornerDrawingFillet, ARoundedCornerKeepsItsRadiusAndIsNotMadeSharp) {
    TempDir dir;
    struct Case {
        double radius;
        double pixels_per_inch;
    };
    for (const Case& c : {Case{0.25, 150}, Case{0.375, 150}, Case{0.375, 100}}) {
        const double radius = c.radius, ppi = c.pixels_per_inch;
        SCOPED_TRACE(::testing::Message() << radius << " in at " << ppi << " px/inch");
        const Part part{"rounded square", {rounded_square(2.0, radius)}, 6.0};
        const Photographed shot = photograph(part, ppi);
        ImageProcessor processor;
        processor.set_scale(ppi);
        const Extraction found = extract_part(processor, shot.photo);
        ASSERT_EQ(found.edges.size(), 1u);
        // Each rounding's radius from the drawn points about its middle
        // (within 10 degrees of the diagonal, seen from the part's centre),
        // where the arc is clear of the sides: the closed outline's arc and
        // the line drawing's vertices alike.
        for (const DrawingStyle style : {DrawingStyle::outlines, DrawingStyle::lines}) {
            SCOPED_TRACE(style == DrawingStyle::lines ? "lines" : "closed outlines");
            const fs::path file = dir.path() / "rounded.dxf";
            draw(processor, found.edges, style, file);
            const Loop drawn = drawn_loops(file, style).at(0);
            const cv::Point2d middle = centroid(drawn);
            for (int corner = 0; corner < 4; ++corner) {
                const double diagonal = (45.0 + 6.0 + 90.0 * corner) * CV_PI / 180;
                std::vector<cv::Point2d> arc;
                for (const cv::Point2d& p : drawn) {
                    const cv::Point2d d = p - middle;
                    const double off = std::remainder(std::atan2(d.y, d.x) - diagonal, 2 * CV_PI);
                    if (std::fabs(off) < 10 * CV_PI / 180) arc.push_back(p);
                }
                const std::optional<CircleFit> circle = fit_circle(arc);
                ASSERT_TRUE(circle) << "corner " << corner;
                // As large as the rendered one (grown by the rendering's
                // eighth of a pixel).
                EXPECT_NEAR(circle->radius, radius + kBoardPhotoGrowth / ppi, 0.002)
                    << "corner " << corner;
            }
        }

        // The line drawing follows the rounding too: every point of it lies
        // on the drawing (a vertex put in its place would leave the middle
        // of each rounding 0.07 to 0.11 inch off).
        const std::vector<double> cuts =
            corner_cuts(part, DrawingStyle::lines, dir.path() / "rounded_lines.dxf");
        ASSERT_EQ(cuts.size(), part.polygons[0].size());
        EXPECT_LT(*std::max_element(cuts.begin(), cuts.end()), 0.003);
    }
}

}  // namespace
}  // namespace orvelle::testing
