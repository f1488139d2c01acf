#include "export/outline_svg.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "support/atomic_file.h"
#include "support/number_format.h"

namespace orvelle {

namespace {

// A millionth of an inch (or millimetre) is far below any cutter's resolution.
std::string number(double value) {
    std::string text = format_fixed(value, 6);
    // Zeros are trimmed only behind a decimal point, as "100" would otherwise shrink to "1".
    // "2.500000" becomes "2.5", "3.000000" becomes "3", and a tiny negative that rounds to "-0"
    // loses its sign.
    if (text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') text.pop_back();
    }
    return text == "-0" ? "0" : text;
}

// The widest arc one SVG arc command is given, radians.
constexpr double kLongestSvgArc = CV_PI / 2;

// Drawing coordinates (Y up) to the SVG's (from the top left, Y down).
struct Frame {
    double left = 0;
    double top = 0;
    std::string point(const cv::Point2d& p) const {
        return number(p.x - left) + "," + number(top - p.y);
    }
};

// A circle as a circle element: its centre and radius are written as they
// are, where two half arcs would let SVG's arc rules move the centre by the
// rounding of their end points.
std::string circle_element(const OutlineCircle& circle, const Frame& frame) {
    const cv::Point2d c = circle.centre;
    return "<circle cx=\"" + number(c.x - frame.left) + "\" cy=\"" + number(frame.top - c.y) +
           "\" r=\"" + number(circle.radius) + "\"/>";
}

std::string path_data(const OutlineShape& shape, const Frame& frame) {
    std::string d;
    const std::size_t n = shape.vertices.size();
    for (std::size_t i = 0; i < n; ++i) {
        const OutlineVertex& v = shape.vertices[i];
        if (i == 0) d += "M" + frame.point(v.point);
        const cv::Point2d& next = shape.vertices[(i + 1) % n].point;
        if (v.bulge == 0 || cv::norm(next - v.point) == 0) {
            if (i + 1 < n) d += " L" + frame.point(next);
            continue;
        }
        const ArcGeometry arc = arc_geometry(v.point, next, v.bulge);
        // SVG finds an arc's centre from its rounded end points and radius;
        // near a half turn the rounding moves that centre far (the chord
        // may even come out longer than the diameter). Pieces of at most a
        // quarter turn keep it where the drawing has it.
        const int pieces =
            std::max(1, static_cast<int>(std::ceil(std::fabs(arc.sweep) / kLongestSvgArc - 1e-9)));
        const std::string radius = number(arc.radius);
        // Flipping Y turns a counter-clockwise arc into one of decreasing
        // SVG angle: sweep flag 0.
        const std::string flags = std::string(" 0 0 ") + (arc.sweep > 0 ? "0" : "1") + " ";
        for (int k = 1; k <= pieces; ++k) {
            const double angle = arc.start_angle + arc.sweep * k / pieces;
            const cv::Point2d end =
                k == pieces
                    ? next
                    : arc.centre + cv::Point2d(std::cos(angle), std::sin(angle)) * arc.radius;
            d += " A" + radius + "," + radius + flags + frame.point(end);
        }
    }
    return d + " Z";
}

struct Group {
    std::string layer;
    const char* colour;
    // Points into the caller's parts, which must outlive the group.
    const OutlineShape* shape;
};

}  // namespace

std::string outline_svg_text(const std::vector<PartOutline>& parts, LengthUnit unit) {
    std::vector<Group> groups;
    for (const PartOutline& part : parts) {
        groups.push_back({part_layer(part.number), "#FF0000", &part.outline});
        for (std::size_t m = 0; m < part.holes.size(); ++m)
            groups.push_back(
                {hole_layer(part.number, static_cast<int>(m) + 1), "#00FF00", &part.holes[m]});
    }
    bool any = false;
    double left = 0, right = 0, bottom = 0, top = 0;
    for (const Group& g : groups) {
        if (!g.shape->circle && g.shape->vertices.empty()) continue;
        const cv::Rect2d box = outline_bounds(*g.shape);
        left = any ? std::min(left, box.x) : box.x;
        bottom = any ? std::min(bottom, box.y) : box.y;
        right = any ? std::max(right, box.x + box.width) : box.x + box.width;
        top = any ? std::max(top, box.y + box.height) : box.y + box.height;
        any = true;
    }
    const std::string width = number(right - left), height = number(top - bottom);
    const Frame frame{left, top};
    const std::string suffix = unit_key(unit);
    // A hundredth of an inch wide, whatever the unit.
    const std::string stroke = number(0.01 * unit_factor(unit));
    std::string svg =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" +
        width + suffix + "\" height=\"" + height + suffix + "\" viewBox=\"0 0 " + width + " " +
        height + "\">\n";
    for (const Group& g : groups) {
        if (!g.shape->circle && g.shape->vertices.empty()) continue;
        svg += "  <g id=\"" + g.layer + "\" stroke=\"" + g.colour +
               "\" fill=\"none\" stroke-width=\"" + stroke + "\">\n    " +
               (g.shape->circle ? circle_element(*g.shape->circle, frame)
                                : "<path d=\"" + path_data(*g.shape, frame) + "\"/>") +
               "\n  </g>\n";
    }
    return svg + "</svg>\n";
}

OutlineStatistics write_outline_svg(const std::vector<PartOutline>& parts,
                                    const std::string& filename, LengthUnit unit) {
    OutlineStatistics stats;
    stats.add(parts);
    stats.files.push_back(filename);
    // Going through u8string makes the path read the name's bytes as UTF-8 on every platform, not
    // in the system's code page.
    write_file_atomically(std::filesystem::path(std::u8string(filename.begin(), filename.end())),
                          outline_svg_text(parts, unit));
    return stats;
}

}  // namespace orvelle
