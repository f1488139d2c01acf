/*
 * Turns measured dimensions into a JSON document and into lines of text for the window. Both walk
 * the parts in order, each outline before its holes, and number them from 1 by their place in the
 * vectors. The JSON side multiplies the stored inches by the factors in Units, while the text side
 * hands the inches and the unit to formatting helpers. The measurements are only read, so either
 * form can be made first or alone.
 */
#include "processing/dimensions_report.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace orvelle {

namespace {

using nlohmann::ordered_json;

// Lengths in inches times `length`, areas times its square.
struct Units {
    // The default leaves inches as they are. A factor of 25.4 for millimetres makes area() 645.16,
    // so 2 sq in become 1290.32.
    double length = 1.0;
    double area() const { return length * length; }
};

ordered_json position_json(const PartPosition& position, Units units) {
    return {{"x", position.x * units.length}, {"y", position.y * units.length}};
}

// Adds to `out` instead of returning an object, so that a hole's entry can start with its number
// and take more keys afterwards; ordered_json writes keys in the order they were added.
void add_contour_json(ordered_json& out, const ContourDimensions& figures, Units units) {
    out["contour"] = figures.contour;
    out["width"] = figures.width * units.length;
    out["height"] = figures.height * units.length;
    out["area"] = figures.area * units.area();
    if (figures.circle) {
        out["circle"] = {{"centre", position_json(figures.circle->centre, units)},
                         {"diameter", figures.circle->diameter * units.length}};
    } else {
        // An explicit null keeps the key present for shapes that are not round, so a reader need
        // not test for a missing key.
        out["circle"] = nullptr;
    }
}

// The figures must still be in inches: length_text is given the unit too, so scaling them
// beforehand would convert twice.
std::string size_text(const ContourDimensions& figures, LengthUnit unit) {
    const std::string name = std::string(" ") + unit_key(unit);
    if (figures.circle) return "dia " + length_text(figures.circle->diameter, unit) + name;
    return length_text(figures.width, unit) + " x " + length_text(figures.height, unit) + name;
}

std::string hole_count_text(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " hole" : " holes");
}

}  // namespace

std::string hidden_openings_text(std::size_t part, double below, LengthUnit unit) {
    return "Part " + std::to_string(part) + ": an opening narrower than " +
           length_text(below, unit) + " " + unit_key(unit) +
           " along the line from the point under the camera would not show at this thickness";
}

ordered_json dimensions_to_json(const MeasuredDimensions& dimensions, LengthUnit unit) {
    const Units units{unit_factor(unit)};
    ordered_json parts = ordered_json::array();
    for (std::size_t p = 0; p < dimensions.parts.size(); ++p) {
        const PartDimensions& part = dimensions.parts[p];
        ordered_json outline = ordered_json::object();
        add_contour_json(outline, part.outline, units);
        ordered_json holes = ordered_json::array();
        for (std::size_t h = 0; h < part.holes.size(); ++h) {
            const HoleDimensions& hole = part.holes[h];
            ordered_json entry = {{"hole", h + 1}};
            add_contour_json(entry, hole.figures, units);
            entry["centre"] = position_json(hole.centre, units);
            entry["distance_from_corner"] = hole.distance_from_corner * units.length;
            // Without a thickness the key is left out, so a false here is written only when a
            // thickness was given.
            if (dimensions.thickness > 0) entry["narrowed_by_height"] = hole.narrowed_by_height;
            holes.push_back(std::move(entry));
        }
        ordered_json entry = {{"part", p + 1},
                              {"outline", std::move(outline)},
                              {"net_area", part.net_area * units.area()},
                              {"holes", std::move(holes)},
                              {"touches_border", part.touches_border}};
        // Depends on the part's own optional, not on the thickness; when it is empty the key is
        // absent, not zero.
        if (part.openings_hidden_below)
            entry["openings_hidden_below"] = *part.openings_hidden_below * units.length;
        parts.push_back(std::move(entry));
    }
    ordered_json out = {{"units", unit_key(unit)},
                        {"origin", "outline_bounding_box_lower_left"},
                        {"scale",
                         {{"x_pixels_per_inch", dimensions.scale.x_pixels_per_inch},
                          {"y_pixels_per_inch", dimensions.scale.y_pixels_per_inch}}}};
    // Has to come before the parts are added, since insertion order puts it between the scale and
    // the parts.
    if (dimensions.thickness > 0) out["thickness"] = dimensions.thickness * units.length;
    out["parts"] = std::move(parts);
    // Written even when nothing was found, as an empty array.
    ordered_json fine = ordered_json::array();
    for (const FineFeature& feature : dimensions.fine_openings) {
        // The part number already counts from 1, unlike the loop indices above. The density stays
        // in pixels per inch whatever the unit, as the scale does.
        fine.push_back({{"part", feature.part},
                        {"at", {{"x", feature.x * units.length}, {"y", feature.y * units.length}}},
                        {"width", feature.width * units.length},
                        {"drawn", feature.drawn},
                        {"drawing_pixels_per_inch", feature.drawing_pixels_per_inch}});
    }
    out["fine_openings"] = std::move(fine);
    return out;
}

std::vector<std::string> dimensions_text(const MeasuredDimensions& dimensions, LengthUnit unit) {
    std::vector<std::string> lines;
    for (std::size_t p = 0; p < dimensions.parts.size(); ++p) {
        const PartDimensions& part = dimensions.parts[p];
        lines.push_back("Part " + std::to_string(p + 1) + ": " + size_text(part.outline, unit) +
                        ", net area " + area_text(part.net_area, unit) + ", " +
                        hole_count_text(part.holes.size()) +
                        (part.touches_border ? ", cut by the picture's edge?" : ""));
        for (std::size_t h = 0; h < part.holes.size(); ++h) {
            const HoleDimensions& hole = part.holes[h];
            // Hole numbers start again at 1 in each part, so only the line's place below its
            // part's line tells which part it belongs to.
            lines.push_back(
                "Hole " + std::to_string(h + 1) + ": " + size_text(hole.figures, unit) + " at (" +
                length_text(hole.centre.x, unit) + ", " + length_text(hole.centre.y, unit) + ")" +
                (hole.narrowed_by_height ? ", partly hidden by the part's height" : ""));
        }
    }
    // One line for all parts, so that the panel still shows every figure.
    double below = 0;
    // A part without the figure counts as 0 and cannot raise the maximum: 0.040, none and 0.071
    // give 0.071. If none has it, the line is dropped.
    for (const PartDimensions& part : dimensions.parts)
        below = std::max(below, part.openings_hidden_below.value_or(0.0));
    if (below > 0) {
        lines.push_back("Openings narrower than " + length_text(below, unit) + " " +
                        unit_key(unit) + " may be hidden by the parts' height");
    }
    // Widths were divided by the x scale in place_fine_openings, so the same scale is quoted as
    // the density.
    for (const FineFeature& feature : dimensions.fine_openings)
        lines.push_back(fine_feature_text(feature, dimensions.scale.x_pixels_per_inch, unit));
    return lines;
}

}  // namespace orvelle
