/*
 * Collects lines, arcs, circles and texts with their layers and turns them into the text of an R12
 * DXF file. Layers come first, since an entity is accepted only on a layer that exists; each
 * entity is checked as it is added and then stored unchanged. The view is fitted on request from
 * the entities held at that moment, while the extents are worked out afresh whenever the text is
 * built. Coordinates are written as given, so callers supply them in the drawing's unit; the
 * unit's factor scales only the sheet and the default text height.
 */
#include "export/dxf_r12.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <variant>

#include "export/dxf_view.h"
#include "support/atomic_file.h"
#include "support/overloaded.h"

namespace orvelle::dxf {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr std::size_t kLongestLayerName = 31;

// Lower case, spaces and dots are refused rather than converted, so "PART_1_HOLE_2" passes and
// "part 1" does not. The length test counts bytes, which equals characters here because only ASCII
// gets through.
bool r12_name(const std::string& name) {
    if (name.empty() || name.size() > kLongestLayerName) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '$' || c == '-' || c == '_';
    });
}

// Texts of an R12 file are read in the drawing's code page; ours are plain ASCII.
void check_text(const std::string& text) {
    // Accepts 0x20 to 0x7e. A line break must not pass, because DXF is read line by line and the
    // rest of the text would be taken for a group code. The cast matters where char is signed:
    // bytes from 0x80 up are negative there and fail the first test, and where it is unsigned they
    // fail the second.
    if (!std::all_of(text.begin(), text.end(),
                     [](char c) { return c >= 0x20 && static_cast<unsigned char>(c) < 0x7f; })) {
        throw std::invalid_argument("An R12 drawing text must be plain ASCII: " + text);
    }
}

const std::string& layer_of(const R12Entity& entity) {
    // The spelled-out return type keeps this a reference into the entity; plain deduction would
    // copy the string and leave the caller with a dangling reference. The result lives as long as
    // the entity does.
    return std::visit([](const auto& e) -> const std::string& { return e.layer; }, entity);
}

// The points that bound an entity: ends and, for arcs and circles, every
// quadrant point they pass.
void add_bounds(const R12Entity& entity, std::vector<Vec3>& points) {
    std::visit(Overloaded{
                   [&](const Line& line) {
                       points.push_back(line.start);
                       points.push_back(line.end);
                   },
                   [&](const Circle& circle) {
                       const Vec3& c = circle.centre;
                       // Two opposite corners of the enclosing square are enough, as the callers
                       // only look for the extremes.
                       points.push_back({c.x - circle.radius, c.y - circle.radius, 0.0});
                       points.push_back({c.x + circle.radius, c.y + circle.radius, 0.0});
                   },
                   [&](const Arc& arc) {
                       const auto at = [&](double degrees) {
                           const double a = degrees * kPi / 180.0;
                           return Vec3{arc.centre.x + arc.radius * std::cos(a),
                                       arc.centre.y + arc.radius * std::sin(a), 0.0};
                       };
                       const double start = arc.start_angle;
                       // Arcs run counterclockwise, so an end at or below the start lies in the
                       // next turn: 350 to 10 becomes 350 to 370. Equal angles become a full turn.
                       double end = arc.end_angle;
                       while (end <= start) end += 360.0;
                       points.push_back(at(start));
                       points.push_back(at(end));
                       // The ends alone would miss the bulge of an arc that crosses an axis
                       // direction. From 350 to 370 the first multiple of 90 is 360, which adds
                       // the rightmost point; from 10 to 80 it is 90, past the end, and nothing is
                       // added.
                       for (double q = std::ceil(start / 90.0) * 90.0; q < end; q += 90.0)
                           points.push_back(at(q));
                   },
                   [&](const Text& text) { points.push_back(text.insert); },
               },
               entity);
}

// DXF spreads a point over three codes ten apart: code 10 gives 10, 20, 30 and code 11 gives 11,
// 21, 31.
void write_point(TagWriter& out, int code, const Vec3& p) {
    out.write(tag(code, p.x));
    out.write(tag(code + 10, p.y));
    out.write(tag(code + 20, p.z));
}

// Serves both the trial write in add and the real one in to_dxf, so what is tried is exactly what
// is later saved.
void write_entity(TagWriter& out, const R12Entity& entity) {
    std::visit(Overloaded{
                   [&](const Line& line) {
                       out.write(0, "LINE");
                       out.write(8, line.layer);
                       write_point(out, 10, line.start);
                       write_point(out, 11, line.end);
                   },
                   [&](const Arc& arc) {
                       out.write(0, "ARC");
                       out.write(8, arc.layer);
                       write_point(out, 10, arc.centre);
                       out.write(tag(40, arc.radius));
                       out.write(tag(50, arc.start_angle));
                       out.write(tag(51, arc.end_angle));
                   },
                   [&](const Circle& circle) {
                       out.write(0, "CIRCLE");
                       out.write(8, circle.layer);
                       write_point(out, 10, circle.centre);
                       out.write(tag(40, circle.radius));
                   },
                   [&](const Text& text) {
                       out.write(0, "TEXT");
                       out.write(8, text.layer);
                       write_point(out, 10, text.insert);
                       out.write(tag(40, text.height));
                       out.write(tag(1, text.text));
                   },
               },
               entity);
}

// Writes only the head of a table; the caller follows with the entries it announced and the
// closing ENDTAB.
void begin_table(TagWriter& out, const char* name, int entries) {
    out.write(0, "TABLE");
    out.write(2, name);
    out.write(tag(70, entries));
}

}  // namespace

// Layer 0 is present from the start because the header names it as the current layer. Adding it
// again throws as a duplicate.
R12Drawing::R12Drawing(LengthUnit unit) : unit_(unit) { add_layer("0", 7); }

bool R12Drawing::has_layer(const std::string& name) const {
    return std::any_of(layers_.begin(), layers_.end(),
                       [&](const Layer& layer) { return layer.name == name; });
}

void R12Drawing::add_layer(const std::string& name, int aci_colour) {
    if (!r12_name(name)) throw std::invalid_argument("Not an R12 layer name: " + name);
    if (has_layer(name)) throw std::invalid_argument("Layer " + name + " exists already");
    layers_.push_back({name, aci_colour});
}

// Every check comes before the entity is stored, so a refused entity leaves the drawing as it was.
void R12Drawing::add(const R12Entity& entity) {
    if (!has_layer(layer_of(entity))) throw std::invalid_argument("No layer " + layer_of(entity));
    if (const Text* text = std::get_if<Text>(&entity)) check_text(text->text);
    // Written once now, so that a value that cannot be written fails where
    // it is added rather than when the drawing is saved.
    TagWriter probe;
    write_entity(probe, entity);
    // Written as a negated comparison so that a NaN radius is refused along with zero and negative
    // ones.
    if (const Arc* arc = std::get_if<Arc>(&entity); arc && !(arc->radius > 0))
        throw std::invalid_argument("An arc needs a positive radius");
    if (const Circle* circle = std::get_if<Circle>(&entity); circle && !(circle->radius > 0))
        throw std::invalid_argument("A circle needs a positive radius");
    entities_.push_back(entity);
}

// Call this after the last entity: later additions do not move the view, and to_dxf writes
// whatever view is held.
void R12Drawing::fit_view() {
    std::vector<Vec3> points;
    for (const R12Entity& entity : entities_) add_bounds(entity, points);
    const std::optional<View> view = view_around(points);
    // Without a view, or with one that has an infinite or NaN figure, the previous view stays.
    if (view && std::isfinite(view->center_x) && std::isfinite(view->center_y) &&
        std::isfinite(view->height) && std::isfinite(view->aspect_ratio)) {
        view_ = *view;
    }
}

std::string R12Drawing::to_dxf() const {
    const bool metric = unit_ == LengthUnit::millimetres;
    const double f = unit_factor(unit_);
    std::vector<Vec3> points;
    for (const R12Entity& entity : entities_) add_bounds(entity, points);
    // An empty drawing keeps both corners at the origin.
    Vec3 low{0, 0, 0}, high{0, 0, 0};
    if (!points.empty()) {
        // Starting from a real point rather than zero keeps the origin out of the extents: x
        // values 5 and 8 give 5 to 8, not 0 to 8. The loop visits this first point again, which
        // also flattens its z to 0.
        low = high = points.front();
        for (const Vec3& p : points) {
            low = {std::min(low.x, p.x), std::min(low.y, p.y), 0.0};
            high = {std::max(high.x, p.x), std::max(high.y, p.y), 0.0};
        }
    }

    TagWriter out;
    // Group 999 is a DXF comment. It tells a person the unit, which none of the header variables
    // below states.
    out.write(999,
              metric ? "Orvelle drawing. Units: millimetres" : "Orvelle drawing. Units: inches");
    out.write(0, "SECTION");
    out.write(2, "HEADER");
    out.write(9, "$ACADVER");
    out.write(1, "AC1009");
    out.write(9, "$INSBASE");
    write_point(out, 10, {0, 0, 0});
    out.write(9, "$EXTMIN");
    write_point(out, 10, low);
    out.write(9, "$EXTMAX");
    write_point(out, 10, high);
    out.write(9, "$LIMMIN");
    out.write(tag(10, 0.0));
    out.write(tag(20, 0.0));
    out.write(9, "$LIMMAX");
    // The sheet is 12 by 9 inches, so 304.8 by 228.6 in millimetres.
    out.write(tag(10, 12.0 * f));
    out.write(tag(20, 9.0 * f));
    out.write(9, "$LUNITS");
    out.write(tag(70, 2));
    out.write(9, "$LUPREC");
    // Decimal places for display; the coordinates in the file are not rounded to it.
    out.write(tag(70, metric ? 2 : 4));
    out.write(9, "$TEXTSIZE");
    out.write(tag(40, 0.2 * f));
    out.write(9, "$TEXTSTYLE");
    out.write(7, "STANDARD");
    out.write(9, "$CLAYER");
    out.write(8, "0");
    out.write(0, "ENDSEC");

    out.write(0, "SECTION");
    out.write(2, "TABLES");
    begin_table(out, "VPORT", 1);
    out.write(0, "VPORT");
    out.write(2, "*ACTIVE");
    out.write(tag(70, 0));
    // Real values are listed apart from the whole numbers below so that each reaches tag with its
    // own type. Codes 12 and 22 carry the view's centre, 40 its height and 41 its width-to-height
    // ratio; 16, 26 and 36 make the direction (0, 0, 1), looking straight down on the drawing.
    for (const auto& [code, value] :
         std::initializer_list<std::pair<int, double>>{{10, 0.0},
                                                       {20, 0.0},
                                                       {11, 1.0},
                                                       {21, 1.0},
                                                       {12, view_.center_x},
                                                       {22, view_.center_y},
                                                       {13, 0.0},
                                                       {23, 0.0},
                                                       {14, 1.0},
                                                       {24, 1.0},
                                                       {15, 0.0},
                                                       {25, 0.0},
                                                       {16, 0.0},
                                                       {26, 0.0},
                                                       {36, 1.0},
                                                       {17, 0.0},
                                                       {27, 0.0},
                                                       {37, 0.0},
                                                       {40, view_.height},
                                                       {41, view_.aspect_ratio},
                                                       {42, 50.0},
                                                       {43, 0.0},
                                                       {44, 0.0},
                                                       {50, 0.0},
                                                       {51, 0.0}}) {
        out.write(tag(code, value));
    }
    for (const auto& [code, value] : std::initializer_list<std::pair<int, int>>{
             {71, 0}, {72, 100}, {73, 1}, {74, 3}, {75, 0}, {76, 0}, {77, 0}, {78, 0}}) {
        out.write(tag(code, value));
    }
    out.write(0, "ENDTAB");

    // Defined ahead of the layers, which refer to this line type by name.
    begin_table(out, "LTYPE", 1);
    out.write(0, "LTYPE");
    out.write(2, "CONTINUOUS");
    out.write(tag(70, 0));
    out.write(3, "Solid line");
    out.write(tag(72, 65));
    out.write(tag(73, 0));
    out.write(tag(40, 0.0));
    out.write(0, "ENDTAB");

    begin_table(out, "LAYER", static_cast<int>(layers_.size()));
    for (const Layer& layer : layers_) {
        out.write(0, "LAYER");
        out.write(2, layer.name);
        out.write(tag(70, 0));
        out.write(tag(62, layer.colour));
        out.write(6, "CONTINUOUS");
    }
    out.write(0, "ENDTAB");

    begin_table(out, "STYLE", 1);
    out.write(0, "STYLE");
    out.write(2, "STANDARD");
    out.write(tag(70, 0));
    // A fixed height of 0 leaves the size to each text, which brings its own under code 40.
    out.write(tag(40, 0.0));
    out.write(tag(41, 1.0));
    out.write(tag(50, 0.0));
    out.write(tag(71, 0));
    out.write(tag(42, 0.2 * f));
    out.write(3, "txt");
    out.write(4, "");
    out.write(0, "ENDTAB");
    out.write(0, "ENDSEC");

    out.write(0, "SECTION");
    out.write(2, "BLOCKS");
    out.write(0, "ENDSEC");

    out.write(0, "SECTION");
    out.write(2, "ENTITIES");
    // Entities appear in the order they were added.
    for (const R12Entity& entity : entities_) write_entity(out, entity);
    out.write(0, "ENDSEC");
    out.write(0, "EOF");
    return out.text();
}

void R12Drawing::saveas(const std::filesystem::path& path) const {
    // The whole text is built before the file is touched, so a failure while building leaves an
    // existing file as it is.
    write_file_atomically(path, to_dxf());
}

}  // namespace orvelle::dxf
