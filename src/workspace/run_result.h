#pragma once

#include <optional>

#include "processing/image_processor.h"

namespace orvelle {

// The scale, multipliers and part height a run's figures were measured at.
// The contours stay in pixels; the figures shown for them hold only while
// the export would write them at the same measure.
struct MeasuredAt {
    std::optional<double> x_pixels_per_inch;
    std::optional<double> y_pixels_per_inch;
    double scale_multiplier = 1.0;
    double y_multiplier = 1.0;
    double thickness = 0.0;  // inches
};

// The measure an export with `processor` and these multipliers writes at now.
MeasuredAt measured_at(const ImageProcessor& processor, double scale_multiplier,
                       double y_multiplier, double thickness);

// Whether figures measured at `then` are what an export at `now` writes:
// the same scale and multipliers. The thickness is already in the contours.
bool figures_hold(const MeasuredAt& then, const MeasuredAt& now);

}  // namespace orvelle
