#pragma once

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "export/dxf_document.h"
#include "support/length_unit.h"

namespace orvelle::dxf {

// A counter-clockwise arc from `start_angle` to `end_angle`, in degrees.
struct Arc {
    Vec3 centre;
    double radius = 0.0;
    double start_angle = 0.0;
    double end_angle = 0.0;
    std::string layer;
};

using R12Entity = std::variant<Line, Arc, Circle, Text>;

// An ASCII DXF R12 (AC1009) drawing: the oldest format most cutting and CAM
// programs still read, so it holds only what they all know: a header without
// handles, the VPORT, LTYPE, LAYER and STYLE tables, and LINE, ARC, CIRCLE
// and TEXT entities. R12 has no unit variable, so the unit is named in a
// comment at the top of the file.
class R12Drawing {
  public:
    explicit R12Drawing(LengthUnit unit);

    bool has_layer(const std::string& name) const;
    // Names are R12 names: at most 31 letters, digits, "$", "-" or "_".
    void add_layer(const std::string& name, int aci_colour);
    // The layer must exist.
    void add(const R12Entity& entity);
    const std::vector<R12Entity>& entities() const { return entities_; }

    // Fits the opening view to the entities (arcs by their ends and middle).
    void fit_view();

    std::string to_dxf() const;
    // Written beside `path` and renamed over it.
    void saveas(const std::filesystem::path& path) const;

  private:
    struct Layer {
        std::string name;
        int colour = 7;
    };
    LengthUnit unit_;
    std::vector<Layer> layers_;
    std::vector<R12Entity> entities_;
    View view_{6.0, 4.5, 9.0, 12.0 / 9.0};
};

}  // namespace orvelle::dxf
