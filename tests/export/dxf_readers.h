#pragma once

#include <array>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace orvelle::testing {

// What ezdxf reads from a drawing (see read_dxf.py): audit results, header
// variables, layers, model space entities, the "*Active" view and the raw
// structure of the file. Fails the running test when ezdxf cannot read it.
nlohmann::json read_with_ezdxf(const std::filesystem::path& dxf);

// What ezdxf reads from a drawing of any profile (see read_profile.py):
// per layer the extents and length of what is drawn, the entity kinds, the
// texts, and the file's sections, group codes and comments. Fails the
// running test when ezdxf cannot read it.
nlohmann::json read_profile(const std::filesystem::path& dxf);

// What svgelements reads from an SVG (see read_svg.py): its size and, per
// group with an id, the paths with their points in CSS pixels (96 per inch).
// Fails the running test when it cannot read it.
nlohmann::json read_svg(const std::filesystem::path& svg);

// Renders the drawing with LibreCAD into a PDF beside it, fitted to the page,
// and rasterises the page with poppler. Returns the number of clearly red and
// clearly green pixels (ACI 1 and 3), or {-1, -1} when a step failed.
struct RenderedColours {
    int red = -1;
    int green = -1;
    int dark = -1;
};
RenderedColours render_with_librecad(const std::filesystem::path& dxf);

// The LINE entities of one layer as {x1, y1, x2, y2}, in file order.
std::vector<std::array<double, 4>> lines_on(const nlohmann::json& drawing,
                                            const std::string& layer);

}  // namespace orvelle::testing
