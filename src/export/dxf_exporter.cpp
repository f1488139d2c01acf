#include "export/dxf_exporter.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include "export/arc_snap.h"
#include "export/drawing_export.h"
#include "export/dxf_document.h"
#include "export/dxf_frame.h"
#include "processing/image_processor.h"
#include "processing/outline_fit.h"
#include "processing/outline_simplify.h"
#include "processing/part_outlines.h"
#include "processing/parts.h"
#include "processing/subpixel_contour.h"
#include "support/clock.h"
#include "support/number_format.h"

namespace orvelle {

namespace {

// An edge of exactly the minimum in decimal can come out a hair shorter once
// divided by the scale (one pixel at 100 px/inch is 0.00999... inch); it is
// still written.
constexpr double kMinimumLengthTolerance = 1e-9;

// Drawings beyond this are refused: a tiny maximum line length or scale
// would split edges into millions of pieces, hundreds of megabytes.
constexpr double kMaxLines = static_cast<double>(kMaxDrawingSegments);

// Arcs are looked for with ten times the line drawing's tolerance (the
// closed outlines' default against the line drawing's); the points follow an
// arc only when they scatter about it by no more than a quarter of that, as
// noise does, rather than bending away from it.
constexpr double kArcSearch = 10.0;
constexpr double kArcHug = kArcSearch / 4.0;

bool usable(const std::optional<double>& scale) { return scale && *scale != 0.0; }

// LINEs that one edge becomes: none when it is shorter than the minimum (it
// leaves a gap; its neighbours keep their own vertices), else enough equal
// pieces that none is longer than the maximum. A double, so that an absurd
// count can be refused instead of overflowing.
double edge_pieces(const cv::Point2d& start, const cv::Point2d& end, double min_line_length,
                   double max_line_length) {
    const double length = std::hypot(end.x - start.x, end.y - start.y);
    if (length < min_line_length * (1.0 - kMinimumLengthTolerance)) return 0.0;
    return length <= max_line_length ? 1.0 : std::ceil(length / max_line_length);
}

double count_contour_lines(const std::vector<cv::Point2d>& vertices, double min_line_length,
                           double max_line_length) {
    double lines = 0.0;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        lines += edge_pieces(vertices[i], vertices[(i + 1) % vertices.size()], min_line_length,
                             max_line_length);
    }
    return lines;
}

// Lines of one closed contour, whose count was checked against the cap;
// returns how many were added.
int add_contour_lines(dxf::DxfDocument& doc, const std::vector<cv::Point2d>& vertices,
                      const std::string& layer, double min_line_length, double max_line_length) {
    int lines = 0;
    const std::size_t n = vertices.size();
    for (std::size_t i = 0; i < n; ++i) {
        const cv::Point2d start = vertices[i];
        const cv::Point2d end = vertices[(i + 1) % n];
        const int pieces =
            static_cast<int>(edge_pieces(start, end, min_line_length, max_line_length));
        const cv::Point2d step = end - start;
        for (int j = 0; j < pieces; ++j) {
            const cv::Point2d a = start + step * (static_cast<double>(j) / pieces);
            const cv::Point2d b = start + step * (static_cast<double>(j + 1) / pieces);
            doc.add_line({{a.x, a.y, 0.0}, {b.x, b.y, 0.0}, layer});
            ++lines;
        }
    }
    return lines;
}

// The contour as traced pixels when every point is a whole pixel; such a
// contour keeps the simplification of pixel outlines.
std::optional<Contour> whole_pixels(const SubpixelContour& contour) {
    Contour pixels;
    pixels.reserve(contour.size());
    for (const cv::Point2d& p : contour) {
        if (p.x != std::round(p.x) || p.y != std::round(p.y) || std::fabs(p.x) > 1e9 ||
            std::fabs(p.y) > 1e9) {
            return std::nullopt;
        }
        pixels.emplace_back(static_cast<int>(p.x), static_cast<int>(p.y));
    }
    return pixels;
}

// Simplified with a tolerance of `epsilon` times the closed perimeter, both in
// pixels. Whole-pixel points go through the integer form so that a traced
// contour gives the same vertices as it always has.
template <typename Point>
std::vector<cv::Point2d> perimeter_simplified(const std::vector<Point>& contour, double epsilon) {
    if (contour.empty()) return {};
    std::vector<Point> simplified;
    if constexpr (std::is_same_v<Point, cv::Point>) {
        cv::approxPolyDP(contour, simplified, epsilon * cv::arcLength(contour, true), true);
    } else {
        // The library's simplification takes single-precision points only.
        std::vector<cv::Point2f> narrow(contour.begin(), contour.end());
        std::vector<cv::Point2f> kept;
        cv::approxPolyDP(narrow, kept, epsilon * cv::arcLength(narrow, true), true);
        simplified.assign(kept.begin(), kept.end());
    }
    return {simplified.begin(), simplified.end()};
}

// The closed polygon's corners, arcs flattened into lines no farther than
// `flatness` from them.
std::vector<cv::Point2d> flattened(const OutlineShape& shape, double flatness) {
    std::vector<cv::Point2d> out;
    const std::size_t n = shape.vertices.size();
    for (std::size_t i = 0; i < n; ++i) {
        const OutlineVertex& v = shape.vertices[i];
        out.push_back(v.point);
        if (v.bulge == 0) continue;
        const ArcGeometry arc = arc_geometry(v.point, shape.vertices[(i + 1) % n].point, v.bulge);
        // A chord of angle a leaves r (1 - cos(a / 2)) between it and the arc.
        const double step = 2 * std::acos(std::max(-1.0, 1 - flatness / arc.radius));
        const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(arc.sweep) / step)));
        for (int k = 1; k < pieces; ++k) {
            const double a = arc.start_angle + arc.sweep * k / pieces;
            out.push_back(arc.centre + cv::Point2d(std::cos(a), std::sin(a)) * arc.radius);
        }
    }
    return out;
}

// Offsets every part's polygons in place, its outline outward and its holes
// inward; a hole that closes is emptied and named in the result.
std::vector<std::string> offset_polygons(std::vector<std::vector<cv::Point2d>>& polygons,
                                         const std::vector<PartContours>& parts, double distance,
                                         OffsetCorners corners, double flatness) {
    std::vector<PartOutline> shapes;
    for (std::size_t p = 0; p < parts.size(); ++p) {
        PartOutline part;
        part.number = static_cast<int>(p) + 1;
        const auto shape = [&](std::size_t index) {
            OutlineShape out;
            for (const cv::Point2d& v : polygons[index]) out.vertices.push_back({v, 0.0});
            return out;
        };
        part.outline = shape(parts[p].outline);
        for (std::size_t hole : parts[p].holes) part.holes.push_back(shape(hole));
        shapes.push_back(std::move(part));
    }
    // offset_parts leaves closed holes out; put the others back in place.
    std::vector<std::string> vanished;
    for (std::size_t p = 0; p < parts.size(); ++p) {
        const OffsetParts moved = offset_parts({shapes[p]}, {distance, corners});
        polygons[parts[p].outline] = flattened(moved.parts[0].outline, flatness);
        std::size_t kept = 0;
        for (std::size_t m = 0; m < parts[p].holes.size(); ++m) {
            const std::string name =
                "part " + std::to_string(p + 1) + ", hole " + std::to_string(m + 1);
            if (std::find(moved.vanished_holes.begin(), moved.vanished_holes.end(), name) !=
                moved.vanished_holes.end()) {
                polygons[parts[p].holes[m]].clear();
                vanished.push_back(name);
            } else {
                polygons[parts[p].holes[m]] = flattened(moved.parts[0].holes[kept++], flatness);
            }
        }
    }
    return vanished;
}

}  // namespace

ExportStatistics DXFExporter::contours_to_dxf(const ContourList& contours,
                                              const std::string& filename, double epsilon,
                                              double min_line_length, double max_line_length) {
    return contours_to_dxf(to_subpixel(contours), filename, epsilon, min_line_length,
                           max_line_length);
}

ExportStatistics DXFExporter::contours_to_dxf(const SubpixelContourList& contours,
                                              const std::string& filename, double epsilon,
                                              double min_line_length, double max_line_length,
                                              std::optional<double> simplify_tolerance) {
    // A zero or negative limit would split every edge into no pieces at all
    // and silently drop the outline.
    if (!(max_line_length > 0) || !std::isfinite(max_line_length)) {
        throw std::invalid_argument("The maximum line length must be greater than 0, not " +
                                    format_shortest(max_line_length));
    }
    const std::optional<double> scale_x = processor_.pixels_per_inch_x;
    const std::optional<double> scale_y = processor_.pixels_per_inch_y;
    const bool scaled = usable(scale_x) && usable(scale_y);

    // Image y grows downwards; the lowest point of all contours becomes y = 0.
    // The baseline is measured in the same units as the vertices, so that a
    // lone Y scale cannot shift a pixel drawing.
    double global_max_y = 0.0;
    for (const auto& contour : contours) {
        for (const cv::Point2d& p : contour) {
            const double y = scaled ? p.y / *scale_y : static_cast<double>(p.y);
            global_max_y = std::max(global_max_y, y);
        }
    }

    // The drawing is made in inches and written in its unit; the line limits
    // go with it so that they keep their length. Without a scale it stays in
    // pixels.
    const double unit = scaled ? unit_factor(units_) : 1.0;
    const double shortest = min_line_length * unit;
    const double longest = max_line_length * unit;

    ExportStatistics stats;
    stats.contours = static_cast<int>(contours.size());
    stats.filename = filename;
    std::vector<std::vector<cv::Point2d>> polygons;
    polygons.reserve(contours.size());
    double line_count = 0.0;
    const auto to_drawing = [&](const cv::Point2d& p) {
        cv::Point2d v = scaled ? cv::Point2d(p.x / *scale_x, p.y / *scale_y) : p;
        v.y = global_max_y - v.y;
        return v;
    };
    for (const SubpixelContour& contour : contours) {
        std::vector<cv::Point2d> vertices;
        if (const std::optional<Contour> pixels = whole_pixels(contour);
            pixels || !simplify_tolerance) {
            const std::vector<cv::Point2d> simplified =
                pixels ? perimeter_simplified(*pixels, epsilon)
                       : perimeter_simplified(contour, epsilon);
            for (const cv::Point2d& p : simplified) vertices.push_back(to_drawing(p));
        } else {
            vertices.reserve(contour.size());
            for (const cv::Point2d& p : contour) vertices.push_back(to_drawing(p));
            // Roundings, holes and straight edges go onto the arcs and lines
            // the closed outlines draw, so that both styles give them the
            // same radius and size and the located points' ripple does not
            // bend them.
            // Fitted to the same points as the closed outlines, so that both
            // drawings share one geometry.
            std::vector<cv::Point2d> fitted;
            for (const cv::Point2d& p : with_points_along_long_edges(contour))
                fitted.push_back(to_drawing(p));
            const OutlineShape arcs = fit_outline(fitted, kArcSearch * *simplify_tolerance);
            vertices = snapped_to_outline(vertices, arcs, kArcHug * *simplify_tolerance,
                                          kArcSearch * *simplify_tolerance);
            vertices =
                merge_short_edges(simplify_closed(vertices, *simplify_tolerance), min_line_length);
        }
        for (cv::Point2d& v : vertices) v *= unit;
        line_count += count_contour_lines(vertices, shortest, longest);
        stats.points += static_cast<int>(vertices.size());
        polygons.push_back(std::move(vertices));
    }
    const std::vector<PartContours> parts = group_parts(contours);
    if (offset_ != 0.0) {
        if (!scaled) throw std::runtime_error("The pixel scale is not set. Set the scale first.");
        // Offset in inches, so that every figure its messages name is one.
        const double flatness = std::max(simplify_tolerance.value_or(0.0005), kMinOutlineTolerance);
        for (auto& polygon : polygons) {
            for (cv::Point2d& v : polygon) v /= unit;
        }
        stats.vanished_holes = offset_polygons(polygons, parts, offset_, offset_corners_, flatness);
        for (auto& polygon : polygons) {
            for (cv::Point2d& v : polygon) v *= unit;
        }
        line_count = 0.0;
        stats.points = 0;
        for (const std::vector<cv::Point2d>& polygon : polygons) {
            line_count += count_contour_lines(polygon, shortest, longest);
            stats.points += static_cast<int>(polygon.size());
        }
    }
    // Refused before the drawing is built or anything is written.
    if (line_count == 0) throw std::runtime_error(kEmptyDrawingText);
    if (!(line_count <= kMaxLines)) {
        throw std::runtime_error(
            "The drawing would need more than 1,000,000 lines. Check the pixel scale and the "
            "maximum line length (" +
            format_shortest(max_line_length) + " in).");
    }

    // Each part on its own layer with its holes beside it, named as the
    // closed outlines name them, so that a part is picked with its holes.
    std::vector<std::string> layers(polygons.size());
    std::vector<int> colours(polygons.size(), 1);
    for (std::size_t p = 0; p < parts.size(); ++p) {
        const int number = static_cast<int>(p) + 1;
        layers[parts[p].outline] = part_layer(number);
        for (std::size_t m = 0; m < parts[p].holes.size(); ++m) {
            layers[parts[p].holes[m]] = hole_layer(number, static_cast<int>(m) + 1);
            colours[parts[p].holes[m]] = 3;
        }
    }
    dxf::DxfDocument doc;
    dxf::set_drawing_units(doc, units_);
    for (std::size_t idx = 0; idx < polygons.size(); ++idx) {
        // A contour without points, or a hole an offset closed.
        if (layers[idx].empty() || polygons[idx].empty()) continue;
        if (!doc.has_layer(layers[idx])) doc.add_layer(layers[idx], colours[idx]);
        stats.lines += add_contour_lines(doc, polygons[idx], layers[idx], shortest, longest);
    }

    dxf::add_metadata_texts(
        doc,
        {"Orvelle Export", "Date: " + format_local_now("%Y-%m-%d %H:%M:%S"),
         "Contours: " + std::to_string(stats.contours), "Lines: " + std::to_string(stats.lines),
         dxf::scale_text(scale_x, scale_y)},
        units_);
    dxf::fit_active_view(doc);
    // The name is UTF-8 text; on Windows a plain std::string path would be
    // read in the ANSI code page instead.
    doc.saveas(std::filesystem::path(std::u8string(filename.begin(), filename.end())));
    return stats;
}

}  // namespace orvelle
