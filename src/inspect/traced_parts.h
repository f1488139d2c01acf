#pragma once

#include <vector>

#include "inspect/part_inspection.h"
#include "processing/measured_dimensions.h"
#include "processing/subpixel_contour.h"

namespace orvelle {

// The picture's parts (reading order) as inches with Y up, each its outline
// and the openings directly inside it, for laying a drawing on.
std::vector<TracedContours> traced_parts(const SubpixelContourList& edges,
                                         const MeasurementScale& scale);

// The enclosed area of a traced part's outline, square inches.
double outline_area(const TracedContours& part);

}  // namespace orvelle
