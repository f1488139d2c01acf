#pragma once

#include <string>
#include <vector>

#include "export/part_outlines.h"

namespace orvelle {

// The parts as SVG for laser software: one closed path per contour (arcs as
// SVG arcs, a circle as two half arcs), a group per layer named as in the
// closed-outline DXF and stroked in its colour, no fill. Sizes are inches
// (width="..in", the view box in inches) and the picture is the DXF's, not
// mirrored: drawing Y up becomes SVG Y down. Written through a temporary
// file; throws what the file system throws.
OutlineStatistics write_outline_svg(const std::vector<PartOutline>& parts,
                                    const std::string& filename);

// The document text itself.
std::string outline_svg_text(const std::vector<PartOutline>& parts);

}  // namespace orvelle
