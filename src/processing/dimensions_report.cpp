#include "processing/dimensions_report.h"

#include <nlohmann/json.hpp>

#include "support/number_format.h"

namespace orvelle {

namespace {

using nlohmann::ordered_json;

constexpr int kLengthDecimals = 3;
constexpr int kAreaDecimals = 2;

ordered_json position_json(const PartPosition& position) {
    return {{"x", position.x}, {"y", position.y}};
}

void add_contour_json(ordered_json& out, const ContourDimensions& figures) {
    out["contour"] = figures.contour;
    out["width"] = figures.width;
    out["height"] = figures.height;
    out["area"] = figures.area;
    if (figures.circle) {
        out["circle"] = {{"centre", position_json(figures.circle->centre)},
                         {"diameter", figures.circle->diameter}};
    } else {
        out["circle"] = nullptr;
    }
}

std::string length(double inches) { return format_fixed(inches, kLengthDecimals); }

std::string size_text(const ContourDimensions& figures) {
    if (figures.circle) return "dia " + length(figures.circle->diameter) + " in";
    return length(figures.width) + " x " + length(figures.height) + " in";
}

std::string hole_count_text(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " hole" : " holes");
}

}  // namespace

ordered_json dimensions_to_json(const MeasuredDimensions& dimensions) {
    ordered_json parts = ordered_json::array();
    for (std::size_t p = 0; p < dimensions.parts.size(); ++p) {
        const PartDimensions& part = dimensions.parts[p];
        ordered_json outline = ordered_json::object();
        add_contour_json(outline, part.outline);
        ordered_json holes = ordered_json::array();
        for (std::size_t h = 0; h < part.holes.size(); ++h) {
            const HoleDimensions& hole = part.holes[h];
            ordered_json entry = {{"hole", h + 1}};
            add_contour_json(entry, hole.figures);
            entry["centre"] = position_json(hole.centre);
            entry["distance_from_corner"] = hole.distance_from_corner;
            holes.push_back(std::move(entry));
        }
        parts.push_back({{"part", p + 1},
                         {"outline", std::move(outline)},
                         {"net_area", part.net_area},
                         {"holes", std::move(holes)},
                         {"touches_border", part.touches_border}});
    }
    return {{"units", "in"},
            {"origin", "outline_bounding_box_lower_left"},
            {"scale",
             {{"x_pixels_per_inch", dimensions.scale.x_pixels_per_inch},
              {"y_pixels_per_inch", dimensions.scale.y_pixels_per_inch}}},
            {"parts", std::move(parts)}};
}

std::vector<std::string> dimensions_text(const MeasuredDimensions& dimensions) {
    std::vector<std::string> lines;
    for (std::size_t p = 0; p < dimensions.parts.size(); ++p) {
        const PartDimensions& part = dimensions.parts[p];
        lines.push_back("Part " + std::to_string(p + 1) + ": " + size_text(part.outline) +
                        ", area " + format_fixed(part.net_area, kAreaDecimals) + " sq in, " +
                        hole_count_text(part.holes.size()) +
                        (part.touches_border ? ", cut by the picture's edge?" : ""));
        for (std::size_t h = 0; h < part.holes.size(); ++h) {
            const HoleDimensions& hole = part.holes[h];
            lines.push_back("Hole " + std::to_string(h + 1) + ": " + size_text(hole.figures) +
                            " at (" + length(hole.centre.x) + ", " + length(hole.centre.y) + ")");
        }
    }
    return lines;
}

}  // namespace orvelle
