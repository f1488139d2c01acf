#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "export/dxf_header.h"
#include "export/dxf_tags.h"

namespace orvelle::dxf {

struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// Model space entities; colour and line type come from the layer.
struct Line {
    Vec3 start;
    Vec3 end;
    std::string layer;
};

// Default style, left-aligned on the baseline, no rotation.
struct Text {
    std::string text;
    Vec3 insert;
    double height = 1.0;
    std::string layer;
};

// A closed or open LWPOLYLINE; a vertex's bulge shapes the piece to the
// next vertex (0 straight, else the tangent of a quarter of the arc's
// sweep, counter-clockwise positive).
struct PolylineVertex {
    double x = 0.0;
    double y = 0.0;
    double bulge = 0.0;
};
struct Polyline {
    std::vector<PolylineVertex> vertices;
    bool closed = true;
    std::string layer;
};

struct Circle {
    Vec3 centre;
    double radius = 0.0;
    std::string layer;
};

using Entity = std::variant<Line, Text, Polyline, Circle>;

// The view a CAD program opens the drawing with: the centre of model space
// shown, the height shown and the width-to-height ratio of the window.
struct View {
    double center_x = 0.0;
    double center_y = 0.0;
    double height = 0.0;
    double aspect_ratio = 1.0;
};

// A table entry, block entity or object: its type and the tags after "0 TYPE".
struct Record {
    std::string type;
    Tags tags;
};

struct Table {
    std::string name;
    Handle handle = 0;
    Tags head;  // tags of the table head after its handle and owner
    std::vector<Record> records;
};

// Handles of the resources every new layer and entity refers to.
struct CommonHandles {
    Handle layer_table = 0;
    Handle model_space_record = 0;
    Handle plot_style_normal = 0;
    Handle material_global = 0;
};

// Header dates and GUIDs of new documents become constants, so that tests can
// compare whole files. Off in the program.
void set_fixed_meta_data(bool fixed);
bool fixed_meta_data();

// An ASCII DXF R2010 (AC1024) drawing held in memory: header, classes,
// tables, blocks, model space entities and objects, and the handle counter
// that gives every one of them its handle.
class DxfDocument {
  public:
    // A new drawing with every required table entry, block and object.
    DxfDocument();

    DxfHeader& header() { return header_; }
    const DxfHeader& header() const { return header_; }

    bool has_layer(std::string_view name) const;
    // Only the colour is set; the line type is "Continuous".
    void add_layer(const std::string& name, int aci_colour);

    // The layer must exist.
    void add_line(const Line& line);
    void add_text(const Text& text);
    void add_polyline(const Polyline& polyline);
    void add_circle(const Circle& circle);
    const std::vector<Entity>& modelspace() const { return entities_; }

    // Sets the "*Active" viewport entry; other viewport values stay. A view
    // with a value that is not finite throws and leaves the old view.
    void set_active_view(const View& view);

    // The whole file as text, its sections in fixed order; $HANDSEED lies
    // above every handle used.
    std::string to_dxf() const;
    // Written beside `path` and renamed over it: never a half-written file.
    void saveas(const std::filesystem::path& path) const;

    // --- building blocks, used while creating a new drawing ---
    Handle new_handle() { return next_handle_++; }
    Table& add_table(const std::string& name, Tags head = {});
    Table& table(std::string_view name);
    const Table& table(std::string_view name) const;
    std::vector<Record>& classes() { return classes_; }
    std::vector<Record>& blocks() { return blocks_; }
    std::vector<Record>& objects() { return objects_; }
    CommonHandles& common() { return common_; }

  private:
    void check_layer(const std::string& layer) const;
    Record& active_viewport();
    void write_tables(TagWriter& out) const;
    void write_entities(TagWriter& out) const;
    void write_entity(TagWriter& out, const Entity& entity, Handle handle) const;

    DxfHeader header_;
    std::vector<Record> classes_;
    std::vector<Table> tables_;
    // Keys of the LAYER table's names, so that a lookup per line stays cheap
    // in drawings with thousands of layers.
    std::unordered_set<std::string> layer_keys_;
    std::vector<Record> blocks_;
    std::vector<Entity> entities_;
    std::vector<Handle> entity_handles_;
    std::vector<Record> objects_;
    CommonHandles common_;
    Handle next_handle_ = 1;
};

}  // namespace orvelle::dxf
