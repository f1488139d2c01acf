#pragma once

#include <functional>
#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <vector>

namespace orvelle {

// One boundary as findContours gives it: every boundary pixel, in order.
using Contour = std::vector<cv::Point>;
// Outer contours largest first, then holes largest first.
using ContourList = std::vector<Contour>;

// One thresholding: the blurred grey picture it saw, the binary picture, and
// the grey level (in the blurred picture's values) that separates part from
// board; absent where the level varies over the picture.
struct Thresholded {
    cv::Mat grey;
    cv::Mat binary;
    std::optional<double> level;
};

// Turns a photograph of a part on the light board into contours, and holds
// the pixel scale of the whole program. Part white (255), board black (0).
// Library errors are not caught here; the calling command reports them.
class ImageProcessor {
  public:
    int blur_size = 5;
    std::string threshold_method = "otsu";
    int threshold_value = 127;
    int grayscale_levels = 256;
    // "subpixel": edges located between pixels on the grey picture;
    // "pixel": the traced boundary pixels themselves.
    std::string edge_precision = "subpixel";

    // The single value always equals X; only it is stored in settings.
    std::optional<double> pixels_per_inch = 100.0;
    std::optional<double> pixels_per_inch_x = 100.0;
    std::optional<double> pixels_per_inch_y = 100.0;

    int last_outer_count = 0;
    int last_hole_count = 0;

    // Y falls back to X when absent or zero. Prints the scale line. An absent
    // X (a settings file holding null) leaves all three values absent: the
    // scale counts as not set.
    void set_scale(std::optional<double> pixels_per_inch_x,
                   std::optional<double> pixels_per_inch_y = std::nullopt);
    // Present and non-zero: a zero scale would turn every length infinite.
    bool scale_is_set() const;

    // Grey, blurred (an even size is raised by one), posterized, then
    // thresholded inverted: "adaptive", "otsu", anything else manual; with
    // the blurred grey picture and the level.
    Thresholded threshold_image(const cv::Mat& image, const std::string& threshold_method = "otsu",
                                int threshold_value = 127, int blur_size = 5,
                                int grayscale_levels = 256) const;

    // Every value v becomes floor(v / step) * step with step = floor(256 / n).
    cv::Mat reduce_grayscale(const cv::Mat& gray_image, int n_levels) const;

    // Contours of at least min_area square pixels: top-level ones first, then
    // everything nested, each group largest first (ties keep the found order).
    // Updates the two counters unless nothing at all was found.
    ContourList find_contours(const cv::Mat& binary_image, double min_area = 100.0);

    // Which contours a search keeps: each with its area in square pixels
    // and its depth in the nesting (0 for a top-level boundary, 1 for one
    // inside it, and so on, dropped contours counted).
    using ContourFilter = std::function<bool(const Contour&, double area, int depth)>;
    // The same search, keeping the contours `keep` accepts.
    ContourList find_contours(const cv::Mat& binary_image, const ContourFilter& keep);
};

}  // namespace orvelle
