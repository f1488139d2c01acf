#include "workspace/run_result.h"

namespace orvelle {

MeasuredAt measured_at(const ImageProcessor& processor, double scale_multiplier,
                       double y_multiplier, double thickness) {
    return {processor.pixels_per_inch_x, processor.pixels_per_inch_y, scale_multiplier,
            y_multiplier, thickness};
}

bool figures_hold(const MeasuredAt& then, const MeasuredAt& now) {
    // Exact comparison on purpose: any change of the scale changes what
    // the export writes, and the figures are measured again or cleared.
    return then.x_pixels_per_inch == now.x_pixels_per_inch &&
           then.y_pixels_per_inch == now.y_pixels_per_inch &&
           then.scale_multiplier == now.scale_multiplier && then.y_multiplier == now.y_multiplier;
}

}  // namespace orvelle
