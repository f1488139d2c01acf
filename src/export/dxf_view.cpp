#include "export/dxf_view.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "support/number_format.h"

namespace orvelle::dxf {

namespace {

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::optional<ViewFit> fit_view(const std::vector<Entity>& modelspace) {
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
    ViewFit view;
    view.center_x = (min_x + max_x) / 2;
    view.center_y = (min_y + max_y) / 2;
    view.height = std::max(width, height) * 0.7;
    view.aspect_ratio = height > 0 ? width / height : 1.0;
    return view;
}

std::string rewrite_active_view(const std::string& dxf_text, const ViewFit& view) {
    // Split into lines, keeping each line's text without its break.
    std::vector<std::string_view> lines;
    const std::string_view text(dxf_text);
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }

    const std::string values[] = {format_shortest(view.center_x), format_shortest(view.center_y),
                                  format_shortest(view.height), format_shortest(view.aspect_ratio)};
    std::vector<std::string> replaced(lines.size());
    std::vector<bool> is_replaced(lines.size(), false);
    bool inside = false;
    bool found = false;
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
        const std::string_view code = trimmed(lines[i]);
        const std::string_view value = trimmed(lines[i + 1]);
        if (!inside) {
            if (value == "*Active") inside = found = true;
            continue;
        }
        if (value == "ENDTAB") break;
        int index = -1;
        if (code == "12") index = 0;
        if (code == "22") index = 1;
        if (code == "40") index = 2;
        if (code == "41") index = 3;
        if (index >= 0) {
            replaced[i + 1] = values[index];
            is_replaced[i + 1] = true;
        }
    }
    if (!found) throw std::runtime_error("The drawing has no *Active view");

    std::string out;
    out.reserve(dxf_text.size() + 64);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (is_replaced[i]) {
            out += replaced[i];
        } else {
            out += lines[i];
        }
        if (i + 1 < lines.size() || (!text.empty() && text.back() == '\n')) out += '\n';
    }
    return out;
}

}  // namespace orvelle::dxf
