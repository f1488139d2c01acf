/*
 * Joins the rendered photos to the code under test: a plate is photographed, traced to contours
 * and compared with a drawing. The drawing comes from the same cut_plate geometry without a
 * defect, so a deviation stems from the defect, the photo or the measuring. A photo that yields no
 * part throws, which gtest reports as a failure of the running test.
 */
#include "inspection_fixture.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "inspect/traced_parts.h"
#include "photo/photo_pipeline.h"

namespace orvelle::testing {

ReferenceDrawing nominal_drawing() {
    std::vector<DrawingPiece> pieces;
    for (const auto& loop : cut_plate(Defect::none).loops)
        pieces.insert(pieces.end(), loop.begin(), loop.end());
    return assemble_reference(pieces, LengthUnit::inches);
}

TracedContours traced_plate(const CutPlate& plate, const Placement& placement, double ppi) {
    // The board is 8 x 6 inches, not the default 16 x 10, so placements must centre near (4, 3).
    const cv::Mat photo = plate_photo(plate, placement, ppi, {8, 6});
    ImageProcessor processor;
    processor.set_scale(ppi);
    const TracedPicture traced = trace_picture(processor, photo, 1.0, 1.0);
    if (!traced.dimensions) throw std::runtime_error("the photo did not trace");
    const std::vector<TracedContours> parts =
        traced_parts(traced.found.edges, traced.dimensions->scale);
    if (parts.empty()) throw std::runtime_error("no part in the photo");
    return parts.front();
}

PartInspection inspect_photo(const ReferenceDrawing& drawing, const CutPlate& plate,
                             const Placement& placement, const InspectionTolerances& tolerances,
                             FitKind fit, double ppi, std::optional<double> lens_error) {
    return inspect_part(drawing, traced_plate(plate, placement, ppi), tolerances, fit, lens_error);
}

// The result refers into inspection.features, so the inspection must outlive it, and callers may
// compare addresses. On a tie the first feature wins.
const FeatureResult& feature_near(const PartInspection& inspection, FeatureResult::Kind kind,
                                  cv::Point2d nominal) {
    const FeatureResult* best = nullptr;
    double nearest = std::numeric_limits<double>::max();
    for (const FeatureResult& feature : inspection.features) {
        if (feature.kind != kind) continue;
        const double d = cv::norm(feature.nominal_centre - nominal);
        if (d < nearest) nearest = d, best = &feature;
    }
    if (best == nullptr) throw std::runtime_error("no such feature");
    return *best;
}

}  // namespace orvelle::testing
