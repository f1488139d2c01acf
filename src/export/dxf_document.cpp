/*
 * Holds a DXF drawing in memory and turns it into text. The constructor sets up the standard
 * content; callers then add layers and entities, a layer before anything placed on it, since every
 * add checks the layer's name. Tables, layers and entities draw their handles from one rising
 * counter, and to_dxf writes that counter's value into the header as the seed for further handles.
 * The disk is touched only by saveas.
 */
#include "export/dxf_document.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <variant>

#include "export/dxf_new_drawing.h"
#include "support/atomic_file.h"
#include "support/overloaded.h"

namespace orvelle::dxf {

namespace {

// One flag for the whole process, so set it before creating the documents it is meant for.
bool fixed_meta = false;

// Layer names compare without regard to case, as CAD programs do; this is
// the key a name is looked up by.
std::string name_key(std::string_view name) {
    std::string key(name);
    // tolower is undefined for negative values, which bytes above 127 can be as plain char, hence
    // the cast. "PLATE" and "Plate" both become "plate".
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

}  // namespace

void set_fixed_meta_data(bool fixed) { fixed_meta = fixed; }
bool fixed_meta_data() { return fixed_meta; }

// The body runs when every member is ready, so build_new_drawing can already take handles,
// counting from 1, and add tables.
DxfDocument::DxfDocument() : header_(DxfHeader::r2010_template()) { build_new_drawing(*this); }

// The reference points into a vector: a later add_table may move the tables and leave it dangling.
Table& DxfDocument::add_table(const std::string& name, Tags head) {
    Table table;
    table.name = name;
    table.handle = new_handle();
    table.head = std::move(head);
    tables_.push_back(std::move(table));
    return tables_.back();
}

// Table names must match exactly, case included, unlike layer names.
Table& DxfDocument::table(std::string_view name) {
    for (Table& t : tables_) {
        if (t.name == name) return t;
    }
    throw std::out_of_range("No table " + std::string(name));
}

const Table& DxfDocument::table(std::string_view name) const {
    // The shared lookup changes nothing, and its result is const again for the caller.
    return const_cast<DxfDocument*>(this)->table(name);
}

bool DxfDocument::has_layer(std::string_view name) const {
    return layer_keys_.contains(name_key(name));
}

void DxfDocument::add_layer(const std::string& name, int aci_colour) {
    // Tested before a handle is taken. Since case is ignored, "plate" is refused when "Plate"
    // exists.
    if (has_layer(name)) throw std::invalid_argument("Layer " + name + " exists already");
    Tags tags = {handle_tag(5, new_handle()),
                 handle_tag(330, common_.layer_table),
                 tag(100, "AcDbSymbolTableRecord"),
                 tag(100, "AcDbLayerTableRecord"),
                 tag(2, name),
                 tag(70, 0),
                 tag(62, aci_colour),
                 tag(6, "Continuous"),
                 tag(370, -3),
                 handle_tag(390, common_.plot_style_normal),
                 handle_tag(347, common_.material_global)};
    // The record and its key must be added together: has_layer looks only at the keys, so a record
    // pushed straight into the table would not be found.
    table("LAYER").records.push_back({"LAYER", std::move(tags)});
    layer_keys_.insert(name_key(name));
}

void DxfDocument::check_layer(const std::string& layer) const {
    if (!has_layer(layer)) throw std::invalid_argument("No layer " + layer);
}

void DxfDocument::add_line(const Line& line) {
    check_layer(line.layer);
    entities_.push_back(line);
    // The handle is pushed right after its entity in every add method, because write_entities
    // pairs the two vectors by index.
    entity_handles_.push_back(new_handle());
}

void DxfDocument::add_text(const Text& text) {
    check_layer(text.layer);
    // Checked now, so that a bad text fails where it is added.
    tag(1, text.text);
    entities_.push_back(text);
    entity_handles_.push_back(new_handle());
}

void DxfDocument::add_polyline(const Polyline& polyline) {
    check_layer(polyline.layer);
    if (polyline.vertices.empty()) throw std::invalid_argument("A polyline needs vertices");
    entities_.push_back(polyline);
    entity_handles_.push_back(new_handle());
}

void DxfDocument::add_circle(const Circle& circle) {
    check_layer(circle.layer);
    // Checked now, so that a bad radius fails where it is added.
    tag(40, circle.radius);
    // The negated comparison refuses zero and negative radii, and would refuse NaN too.
    if (!(circle.radius > 0)) throw std::invalid_argument("A circle needs a positive radius");
    entities_.push_back(circle);
    entity_handles_.push_back(new_handle());
}

// The VPORT table may hold several records; the first whose name, group code 2, is "*Active" is
// taken.
Record& DxfDocument::active_viewport() {
    for (Record& record : table("VPORT").records) {
        for (const Tag& t : record.tags) {
            if (t.code == 2 && t.value == "*Active") return record;
        }
    }
    throw std::logic_error("The drawing has no *Active viewport");
}

void DxfDocument::set_active_view(const View& view) {
    Tags& tags = active_viewport().tags;
    // Every value is checked before the first one changes.
    const Tags values = {tag(12, view.center_x), tag(22, view.center_y), tag(40, view.height),
                         tag(41, view.aspect_ratio)};
    // The pointers into the viewport's tags stay valid because no tag is added or removed before
    // they are used. All four are collected first, so a missing code 41 throws while the centre
    // and height still have their old values.
    std::vector<Tag*> targets;
    for (const Tag& value : values) {
        const auto found = std::find_if(tags.begin(), tags.end(),
                                        [&](const Tag& t) { return t.code == value.code; });
        if (found == tags.end()) {
            throw std::logic_error("The *Active viewport has no group code " +
                                   std::to_string(value.code));
        }
        targets.push_back(&*found);
    }
    for (std::size_t i = 0; i < values.size(); ++i) *targets[i] = values[i];
}

void DxfDocument::write_entity(TagWriter& out, const Entity& entity, Handle handle) const {
    Tags tags;
    // Each branch must call this first: it writes the type line at once and assigns `tags` anew,
    // which would drop anything pushed earlier.
    const auto head = [&](const char* type, const std::string& layer) {
        out.write(0, type);
        tags = {handle_tag(5, handle), handle_tag(330, common_.model_space_record),
                tag(100, "AcDbEntity"), tag(8, layer)};
    };
    // There is no catch-all branch, so a type added to Entity fails to compile until it gets one
    // here.
    std::visit(Overloaded{
                   [&](const Line& line) {
                       head("LINE", line.layer);
                       tags.push_back(tag(100, "AcDbLine"));
                       append_point(tags, 10, line.start.x, line.start.y, line.start.z);
                       append_point(tags, 11, line.end.x, line.end.y, line.end.z);
                   },
                   [&](const Polyline& polyline) {
                       head("LWPOLYLINE", polyline.layer);
                       tags.push_back(tag(100, "AcDbPolyline"));
                       // The count must equal the number of points that follow, so both come from
                       // the same vector.
                       tags.push_back(tag(90, static_cast<int>(polyline.vertices.size())));
                       tags.push_back(tag(70, polyline.closed ? 1 : 0));
                       for (const PolylineVertex& v : polyline.vertices) {
                           append_point(tags, 10, v.x, v.y);
                           // A bulge belongs to the vertex written just before it. Left out, it
                           // counts as 0, a straight piece; a half circle has 1, the tangent of 45
                           // degrees.
                           if (v.bulge != 0.0) tags.push_back(tag(42, v.bulge));
                       }
                   },
                   [&](const Circle& circle) {
                       head("CIRCLE", circle.layer);
                       tags.push_back(tag(100, "AcDbCircle"));
                       append_point(tags, 10, circle.centre.x, circle.centre.y, circle.centre.z);
                       tags.push_back(tag(40, circle.radius));
                   },
                   [&](const Text& text) {
                       head("TEXT", text.layer);
                       tags.push_back(tag(100, "AcDbText"));
                       append_point(tags, 10, text.insert.x, text.insert.y, text.insert.z);
                       tags.push_back(tag(40, text.height));
                       tags.push_back(tag(1, text.text));
                       // Not a slip: a DXF TEXT entity carries this subclass marker twice, the
                       // second ahead of its vertical alignment data.
                       tags.push_back(tag(100, "AcDbText"));
                   },
               },
               entity);
    out.write(tags);
}

namespace {

// Writes each record as its type line followed by its tags.
void write_records(TagWriter& out, const std::vector<Record>& records) {
    for (const Record& r : records) {
        out.write(0, r.type);
        out.write(r.tags);
    }
}

// Every section has the same frame; `body` writes what lies inside it.
template <typename Body>
void write_section(TagWriter& out, std::string_view name, const Body& body) {
    out.write(0, "SECTION");
    out.write(2, name);
    body();
    out.write(0, "ENDSEC");
}

}  // namespace

void DxfDocument::write_tables(TagWriter& out) const {
    for (const Table& t : tables_) {
        out.write(0, "TABLE");
        out.write(2, t.name);
        out.write(handle_tag(5, t.handle));
        out.write(330, "0");
        out.write(100, "AcDbSymbolTable");
        // Counted while writing, so layers added after the table was created are included.
        out.write(tag(70, static_cast<int>(t.records.size())));
        out.write(t.head);
        write_records(out, t.records);
        out.write(0, "ENDTAB");
    }
}

void DxfDocument::write_entities(TagWriter& out) const {
    for (std::size_t i = 0; i < entities_.size(); ++i)
        write_entity(out, entities_[i], entity_handles_[i]);
}

std::string DxfDocument::to_dxf() const {
    // The seed is set in a copy, so this method stays const and the document can grow and be
    // written again. The counter holds the next unused handle: with 1 to 99 given out, the seed is
    // 100.
    DxfHeader header = header_;
    header.set_handle("$HANDSEED", next_handle_);
    TagWriter out;
    write_section(out, "HEADER", [&] { header.write(out); });
    write_section(out, "CLASSES", [&] { write_records(out, classes_); });
    write_section(out, "TABLES", [&] { write_tables(out); });
    write_section(out, "BLOCKS", [&] { write_records(out, blocks_); });
    write_section(out, "ENTITIES", [&] { write_entities(out); });
    write_section(out, "OBJECTS", [&] { write_records(out, objects_); });
    out.write(0, "EOF");
    return out.text();
}

void DxfDocument::saveas(const std::filesystem::path& path) const {
    // The text is complete before the file write begins, so a value that throws while being
    // formatted leaves an existing file as it was.
    write_file_atomically(path, to_dxf());
}

}  // namespace orvelle::dxf
