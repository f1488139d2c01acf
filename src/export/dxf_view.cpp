#include "export/dxf_view.h"

#include <algorithm>

namespace orvelle::dxf {

std::optional<View> fit_view(const std::vector<Entity>& modelspace) {
    std::vector<Vec3> points;
    for (const Entity& entity : modelspace) {
        if (const Line* line = std::get_if<Line>(&entity)) {
            points.push_back(line->start);
            points.push_back(line->end);
        } else {
            points.push_back(std::get<Text>(entity).insert);
        }
    }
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

}  // namespace orvelle::dxf
