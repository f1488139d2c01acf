#pragma once

#include <optional>
#include <string>
#include <vector>

#include "export/dxf_document.h"

namespace orvelle::dxf {

// The initial view of a drawing: centre, height and width-to-height ratio.
struct ViewFit {
    double center_x = 0.0;
    double center_y = 0.0;
    double height = 0.0;
    double aspect_ratio = 1.0;
};

// Fits the view to the LINE end points and TEXT insertion points of model
// space (text sizes are not counted); nullopt for an empty model space.
std::optional<ViewFit> fit_view(const std::vector<Entity>& modelspace);

// Replaces centre (12, 22), height (40) and ratio (41) of the "*Active" VPORT
// entry in DXF text, from the pair with value "*Active" to the next "ENDTAB".
// Throws std::runtime_error when the text has no such entry.
std::string rewrite_active_view(const std::string& dxf_text, const ViewFit& view);

}  // namespace orvelle::dxf
