#include "processing/image_processor.h"

#include <cstdio>

namespace orvelle {

void ImageProcessor::set_scale(double x, std::optional<double> y) {
    const double stored_y = (y && *y != 0.0) ? *y : x;
    pixels_per_inch_x = x;
    pixels_per_inch = x;
    pixels_per_inch_y = stored_y;
    std::printf("Scale set: %.2f px/inch (X), %.2f px/inch (Y)\n", x, stored_y);
    std::fflush(stdout);
}

}  // namespace orvelle
