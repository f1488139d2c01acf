#include "export/dxf_view.h"

#include <algorithm>
#include <variant>

#include "support/overloaded.h"

namespace orvelle::dxf {

namespace {

// The vertices and the middle of each arc piece: close enough to the
// extents for a view that only has to show the drawing.
void add_polyline_points(const Polyline& polyline, std::vector<Vec3>& points) {
    const std::size_t n = polyline.vertices.size();
    for (std::size_t i = 0; i < n; ++i) {
        const PolylineVertex& a = polyline.vertices[i];
        points.push_back({a.x, a.y, 0.0});
        if (a.bulge == 0.0 || (!polyline.closed && i + 1 == n)) continue;
        const PolylineVertex& b = polyline.vertices[(i + 1) % n];
        // The arc's middle lies off the chord's middle by the sagitta, to
        // the right of the chord for a counter-clockwise arc.
        const double sagitta = a.bulge / 2;
        points.push_back({(a.x + b.x) / 2 + (b.y - a.y) * sagitta,
                          (a.y + b.y) / 2 - (b.x - a.x) * sagitta, 0.0});
    }
}

}  // namespace

std::optional<View> view_around(const std::vector<Vec3>& points) {
    if (points.empty()) return std::nullopt;
    double min_x = points.front().x, max_x = min_x, min_y = points.front().y, max_y = min_y;
    for (const Vec3& p : points) {
        min_x = std::min(min_x, p.x);
        max_x = std::max(max_x, p.x);
        min_y = std::min(min_y, p.y);
        max_y = std::max(max_y, p.y);
    }
    const double width = max_x - min_x;
    const double height = max_y - min_y;
    View view;
    view.center_x = (min_x + max_x) / 2;
    view.center_y = (min_y + max_y) / 2;
    view.height = std::max(width, height) * 0.7;
    view.aspect_ratio = height > 0 ? width / height : 1.0;
    return view;
}

std::optional<View> fit_view(const std::vector<Entity>& modelspace) {
    std::vector<Vec3> points;
    for (const Entity& entity : modelspace) {
        std::visit(Overloaded{
                       [&](const Line& line) {
                           points.push_back(line.start);
                           points.push_back(line.end);
                       },
                       [&](const Polyline& polyline) { add_polyline_points(polyline, points); },
                       [&](const Circle& circle) {
                           const Vec3& c = circle.centre;
                           points.push_back({c.x - circle.radius, c.y - circle.radius, c.z});
                           points.push_back({c.x + circle.radius, c.y + circle.radius, c.z});
                       },
                       [&](const Text& text) { points.push_back(text.insert); },
                   },
                   entity);
    }
    return view_around(points);
}

}  // namespace orvelle::dxf
