#pragma once

#include <string>
#include <vector>

#include "processing/measured_dimensions.h"
#include "processing/part_outlines.h"
#include "support/length_unit.h"

namespace orvelle {

// Writes the parts as a DXF R2010 drawing in `unit` (the parts' coordinates
// are already in it): each contour one closed
// entity, a CIRCLE or an LWPOLYLINE with bulges, the outline of part n on
// layer PART_{n} (red) and its holes on PART_{n}_HOLE_{m} (green); the
// description texts on METADATA and the opening view fitted to it all.
// Overwrites `filename` (UTF-8) through a temporary file; throws what the
// writer or the file system throws.
OutlineStatistics write_outline_dxf(const std::vector<PartOutline>& parts,
                                    const std::string& filename, const MeasurementScale& scale,
                                    LengthUnit unit = LengthUnit::inches);

// The same parts on the same layers as a DXF R12 (AC1009) drawing: every
// piece its own LINE or ARC, every circle a CIRCLE, for programs that read
// nothing newer. The unit is named in a comment atop the file and in the
// description texts.
OutlineStatistics write_outline_dxf_r12(const std::vector<PartOutline>& parts,
                                        const std::string& filename, const MeasurementScale& scale,
                                        LengthUnit unit = LengthUnit::inches);

}  // namespace orvelle
