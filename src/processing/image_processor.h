#pragma once

#include <optional>
#include <string>

namespace orvelle {

// Turns a photograph of a part on the light board into contours, and holds
// the pixel scale of the whole program.
class ImageProcessor {
public:
    int blur_size = 5;
    std::string threshold_method = "adaptive";
    int threshold_value = 127;
    int morph_kernel_size = 3;
    int grayscale_levels = 256;

    // The single value always equals X; only it is stored in settings.
    std::optional<double> pixels_per_inch = 100.0;
    std::optional<double> pixels_per_inch_x = 100.0;
    std::optional<double> pixels_per_inch_y = 100.0;

    int last_outer_count = 0;
    int last_hole_count = 0;

    // Y falls back to X when absent or zero. Prints the scale line.
    void set_scale(double pixels_per_inch_x, std::optional<double> pixels_per_inch_y = std::nullopt);
};

}  // namespace orvelle
