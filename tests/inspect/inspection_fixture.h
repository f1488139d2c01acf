#pragma once

#include <optional>

#include "cut_parts.h"
#include "inspect/part_inspection.h"
#include "inspect/reference_drawing.h"

namespace orvelle::testing {

// The plate's drawing as the designer drew it (no defect).
ReferenceDrawing nominal_drawing();

// Photographs the cut plate and traces it as the program does: its first
// part in inches.
TracedContours traced_plate(const CutPlate& plate, const Placement& placement, double ppi = 160);

// Photographs the cut plate, traces it as the program does and inspects
// its first part against `drawing`.
PartInspection inspect_photo(const ReferenceDrawing& drawing, const CutPlate& plate,
                             const Placement& placement, const InspectionTolerances& tolerances,
                             FitKind fit = FitKind::best, double ppi = 160,
                             std::optional<double> lens_error = std::nullopt);

// The feature of `inspection` whose nominal geometry is nearest the given
// point (a hole's or arc's centre, an edge's middle) and of that kind.
const FeatureResult& feature_near(const PartInspection& inspection, FeatureResult::Kind kind,
                                  cv::Point2d nominal);

}  // namespace orvelle::testing
