#pragma once

#include <string>
#include <vector>

#include "processing/part_outlines.h"
#include "support/length_unit.h"

namespace orvelle {

// The parts as SVG for laser software: one closed path per contour (arcs as
// SVG arcs, a circle as a circle element), a group per layer named as in the
// closed-outline DXF and stroked in its colour, no fill. Sizes are in `unit`,
// which the parts' coordinates are already in (width="..in" or "..mm", the
// view box in the same unit), and the picture is the DXF's, not
// mirrored: drawing Y up becomes SVG Y down. Written through a temporary
// file; throws what the file system throws.
OutlineStatistics write_outline_svg(const std::vector<PartOutline>& parts,
                                    const std::string& filename,
                                    LengthUnit unit = LengthUnit::inches);

// The document text itself.
std::string outline_svg_text(const std::vector<PartOutline>& parts,
                             LengthUnit unit = LengthUnit::inches);

}  // namespace orvelle
