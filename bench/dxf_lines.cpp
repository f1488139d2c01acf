/*
 * Reads the ENTITIES section of a DXF file and turns its lines, polylines and circles into
 * straight pieces grouped by layer. read_dxf_drawing gathers the codes of one entity at a time and
 * passes them to add_entity when the next one begins; add_entity rebuilds the geometry and leaves
 * circles and polyline sides to add_piece. The step must be above zero, since piece counts are a
 * length divided by it.
 */
#include "dxf_lines.h"

#include <cmath>
#include <fstream>
#include <stdexcept>

namespace orvelle::bench {

namespace {

std::string trimmed(std::string text) {
    const auto first = text.find_first_not_of(" \t\r");
    const auto last = text.find_last_not_of(" \t\r");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// One entity's group codes as read, in order.
struct Entity {
    std::string kind;
    std::string layer;
    // Order and repeats matter: a polyline sends 10, 20 and 42 again for its vertices, which a map
    // by code would lose.
    std::vector<std::pair<int, double>> values;
};

// Lines no longer than `step` along the arc from `a` to `b` with `bulge`
// (counter-clockwise positive, the tangent of a quarter of the sweep).
// Worked out here from the DXF definition rather than with the exporter's
// own arc code, so that a wrong bulge in a drawing shows as a wrong size.
void add_piece(std::vector<DxfLine>& out, cv::Point2d a, cv::Point2d b, double bulge, double step) {
    const cv::Point2d chord = b - a;
    const double c = std::hypot(chord.x, chord.y);
    // A zero chord has no direction to divide by, so it is handled here too and gives one line of
    // no length.
    if (bulge == 0 || c == 0) {
        const int pieces = std::max(1, static_cast<int>(std::ceil(c / step)));
        for (int i = 0; i < pieces; ++i)
            out.push_back({a + chord * (double(i) / pieces), a + chord * (double(i + 1) / pieces)});
        return;
    }
    const cv::Point2d left(-chord.y / c, chord.x / c);
    // From (1, 0) to (-1, 0) with bulge 1 the centre is (0, 0), the radius 1 and the sweep pi; a
    // step of 0.1 then gives 32 pieces. A negative bulge moves the centre to the other side and
    // turns the sweep clockwise.
    const cv::Point2d centre = (a + b) * 0.5 + left * (c * (1 - bulge * bulge) / (4 * bulge));
    const double radius = c * (1 + bulge * bulge) / (4 * std::fabs(bulge));
    const double start = std::atan2(a.y - centre.y, a.x - centre.x);
    const double sweep = 4 * std::atan(bulge);
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) * radius / step)));
    cv::Point2d previous = a;
    for (int i = 1; i <= pieces; ++i) {
        const double angle = start + sweep * i / pieces;
        // The last piece ends on `b` itself, so rounding leaves no gap before the next side.
        const cv::Point2d next =
            i == pieces ? b : centre + cv::Point2d(std::cos(angle), std::sin(angle)) * radius;
        out.push_back({previous, next});
        previous = next;
    }
}

void add_entity(DxfDrawing& drawing, const Entity& e, double step) {
    if (e.kind != "LINE" && e.kind != "LWPOLYLINE" && e.kind != "CIRCLE") return;
    ++drawing.entities[e.kind];
    std::vector<DxfLine>& out = drawing.layers[e.layer];
    if (e.kind == "LINE") {
        DxfLine line;
        for (const auto& [code, value] : e.values) {
            if (code == 10) line.start.x = value;
            if (code == 20) line.start.y = value;
            if (code == 11) line.end.x = value;
            if (code == 21) line.end.y = value;
        }
        out.push_back(line);
        return;
    }
    if (e.kind == "CIRCLE") {
        cv::Point2d centre;
        double radius = 0;
        for (const auto& [code, value] : e.values) {
            if (code == 10) centre.x = value;
            if (code == 20) centre.y = value;
            if (code == 40) radius = value;
        }
        const cv::Point2d right = centre + cv::Point2d(radius, 0);
        const cv::Point2d left = centre - cv::Point2d(radius, 0);
        // Two half circles, because a full turn would start and end at the same point and have no
        // chord to build on.
        add_piece(out, right, left, 1.0, step);
        add_piece(out, left, right, 1.0, step);
        return;
    }
    // LWPOLYLINE: a bulge (42) belongs to the vertex before it.
    std::vector<cv::Point2d> points;
    std::vector<double> bulges;
    bool closed = false;
    for (const auto& [code, value] : e.values) {
        if (code == 70) closed = (static_cast<int>(value) & 1) != 0;
        if (code == 10) {
            points.push_back({value, 0});
            bulges.push_back(0);
        }
        if (code == 20 && !points.empty()) points.back().y = value;
        if (code == 42 && !bulges.empty()) bulges.back() = value;
    }
    const std::size_t n = points.size();
    // An open polyline of 4 points has 3 sides, a closed one 4, the last wrapping to point 0.
    // Adding to i instead of subtracting from n keeps an empty list from underflowing.
    for (std::size_t i = 0; i + (closed ? 0 : 1) < n; ++i)
        add_piece(out, points[i], points[(i + 1) % n], bulges[i], step);
}

}  // namespace

DxfDrawing read_dxf_drawing(const std::filesystem::path& path, double step) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    DxfDrawing drawing;
    Entity entity;
    bool in_entities = false;
    std::string code_text, value;
    while (std::getline(in, code_text) && std::getline(in, value)) {
        const int code = std::stoi(trimmed(code_text));
        value = trimmed(value);
        if (code == 0) {
            // An entity is complete only when the next code 0 arrives; the section's end marker
            // thus adds the last one.
            if (in_entities) add_entity(drawing, entity, step);
            entity = Entity{value, "", {}};
            continue;
        }
        if (code == 2 && entity.kind == "SECTION") in_entities = value == "ENTITIES";
        if (!in_entities) continue;
        // Codes outside these ranges are dropped unparsed, as they may hold text that std::stod
        // would throw on.
        if (code == 8) {
            entity.layer = value;
        } else if ((code >= 10 && code < 60) || code == 70) {
            entity.values.push_back({code, std::stod(value)});
        }
    }
    return drawing;
}

DxfLayers read_dxf_lines(const std::filesystem::path& path) {
    // LINE entities are taken whole, however long.
    return read_dxf_drawing(path, 1e300).layers;
}

}  // namespace orvelle::bench
