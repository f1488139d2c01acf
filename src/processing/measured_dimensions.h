#pragma once

#include <cstddef>
#include <opencv2/core.hpp>
#include <optional>
#include <vector>

#include "processing/fine_openings.h"
#include "processing/image_processor.h"
#include "processing/subpixel_contour.h"

namespace orvelle {

// Pixels per inch along picture X and Y for one measurement.
struct MeasurementScale {
    double x_pixels_per_inch = 0;
    double y_pixels_per_inch = 0;
};

// The scale the DXF export writes with: the processor's X and Y scale, both
// divided by the scale multiplier and Y also by the Y multiplier, so that
// measured figures match the exported drawing. Nothing when the processor's
// scale is not set (absent or zero in X or Y). Throws std::invalid_argument
// for a multiplier that is not a positive finite number.
std::optional<MeasurementScale> export_scale(const ImageProcessor& processor,
                                             double scale_multiplier = 1.0,
                                             double y_multiplier = 1.0);

// A centre in the part's own drawing frame: inches from the left edge and
// up from the bottom edge of the outline's bounding box (the drawing flips
// the picture's downward Y), the corner a machinist measures from.
struct PartPosition {
    double x = 0;
    double y = 0;
};

struct CircleDimensions {
    PartPosition centre;
    double diameter = 0;
};

// Figures of one contour, in inches and square inches.
struct ContourDimensions {
    std::size_t contour = 0;  // position in the measured contour list
    double width = 0;         // box of the fitted outline
    double height = 0;
    double area = 0;  // enclosed by this contour alone
    // Present when every point lies within max(half a pixel, 0.002 in) of
    // the least-squares circle.
    std::optional<CircleDimensions> circle;
};

struct HoleDimensions {
    ContourDimensions figures;
    // The circle's centre for a round hole, else the centre of its bounding
    // box.
    PartPosition centre;
    double distance_from_corner = 0;  // straight line from the outline's corner
    // The part's own wall hides as much of the opening as shows.
    bool narrowed_by_height = false;
};

struct PartDimensions {
    ContourDimensions outline;
    double net_area = 0;  // outline area less the area of its holes
    std::vector<HoleDimensions> holes;
    // The outline reaches the picture's border (see mark_border_parts).
    bool touches_border = false;
    // Measured at a thickness: openings narrower than this (inches, along
    // the line from the point under the camera) do not show at all.
    std::optional<double> openings_hidden_below;
};

struct MeasuredDimensions {
    MeasurementScale scale;
    // The parts' height the top edges were moved back by, inches; 0 for
    // parts as thin as paper.
    double thickness = 0;
    std::vector<PartDimensions> parts;  // in reading order, holes likewise
    // Openings too narrow to draw faithfully at this scale, by part.
    std::vector<FineFeature> fine_openings;
};

// The smallest deviation from a circle that still counts as round.
inline constexpr double kMinCircleTolerance = 0.002;

// The closed outlines' default tolerance, inches (see fit_part_outlines).
inline constexpr double kDefaultOutlineTolerance = 0.005;

// Groups the contours into parts (see group_parts) and measures each. Widths,
// heights and the boxes positions are measured from are those of the
// contours' closed outlines fitted within `outline_tolerance` inches, as the
// closed-outline drawing draws them. Throws std::invalid_argument for a scale
// that is not positive and finite.
MeasuredDimensions measure_parts(const SubpixelContourList& contours, const MeasurementScale& scale,
                                 double outline_tolerance = kDefaultOutlineTolerance);

}  // namespace orvelle
