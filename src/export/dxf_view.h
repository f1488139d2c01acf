#pragma once

#include <optional>
#include <vector>

#include "export/dxf_document.h"

namespace orvelle::dxf {

// The view around `points`: centred on their extents, 0.7 times the larger
// extent high; nullopt for none.
std::optional<View> view_around(const std::vector<Vec3>& points);

// Fits the view to the LINE end points and TEXT insertion points of model
// space (text sizes are not counted): centred on their extents, 0.7 times
// the larger extent high; nullopt for an empty model space.
std::optional<View> fit_view(const std::vector<Entity>& modelspace);

}  // namespace orvelle::dxf
