#include "processing/image_processor.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

#include "support/diagnostics.h"
#include "support/number_format.h"

namespace orvelle {

// A zero X is stored as given, and scale_is_set then answers no. With X 200 and Y 0 the stored Y
// is 200.
void ImageProcessor::set_scale(std::optional<double> x, std::optional<double> y) {
    if (!x) {
        pixels_per_inch = pixels_per_inch_x = pixels_per_inch_y = std::nullopt;
        print_line("Scale set: none");
        return;
    }
    const double stored_y = (y && *y != 0.0) ? *y : *x;
    pixels_per_inch_x = *x;
    pixels_per_inch = *x;
    pixels_per_inch_y = stored_y;
    print_line("Scale set: " + format_fixed(*x, 2) + " px/inch (X), " + format_fixed(stored_y, 2) +
               " px/inch (Y)");
}

// Testing the single value is enough after set_scale, which keeps it equal to X. Code that writes
// the public scale members directly must keep them in step itself.
bool ImageProcessor::scale_is_set() const { return pixels_per_inch && *pixels_per_inch != 0.0; }

Thresholded ImageProcessor::threshold_image(const cv::Mat& image, const std::string& method,
                                            int value, int blur, int levels) const {
    if (image.empty()) throw std::invalid_argument("the image to threshold is empty");

    cv::Mat gray;
    if (image.channels() > 1) {
        cv::cvtColor(image, gray, cv::COLOR_BGR2GRAY);
    } else {
        gray = image;
    }

    // A fresh matrix: a grey input shares its pixels with `gray`, and the
    // blur must not write into the caller's image.
    cv::Mat blurred;
    if (blur > 0) {
        // GaussianBlur accepts odd sizes, so 4 becomes 5. The sigma of 0 makes OpenCV derive it
        // from the size.
        const int side = blur % 2 == 0 ? blur + 1 : blur;
        cv::GaussianBlur(gray, blurred, cv::Size(side, side), 0);
    } else {
        // Copies no pixels: for a grey input, result.grey then refers to the caller's own image,
        // and a later write to either shows in both.
        blurred = gray;
    }

    // Posterizing after the blur keeps the blur from smearing the steps.
    const cv::Mat reduced = levels < 256 ? reduce_grayscale(blurred, levels) : blurred;

    Thresholded result;
    result.grey = blurred;
    double cut = value;
    if (method == "adaptive") {
        // Compares each pixel with the weighted mean of its 11 x 11 neighbourhood less 2, so no
        // single level exists and `level` stays absent.
        cv::adaptiveThreshold(reduced, result.binary, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C,
                              cv::THRESH_BINARY_INV, 11, 2);
        return result;
    } else if (method == "otsu") {
        // Otsu picks the cut from the histogram and returns it; `value` plays no part here.
        cut =
            cv::threshold(reduced, result.binary, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
    } else {
        cv::threshold(reduced, result.binary, value, 255, cv::THRESH_BINARY_INV);
    }
    // Part is every value at or below the cut in the posterized picture; in
    // the blurred one that ends where the next posterized step begins, and
    // the boundary lies half a grey value below it.
    const int step = levels < 256 && levels >= 1 ? 256 / levels : 1;
    // With 8 levels the step is 32. A cut of 100 gives (3 + 1) * 32 - 0.5 = 127.5: grey 127 was
    // posterized to 96 and is part, grey 128 stayed 128 and is board.
    result.level = (std::floor(cut / step) + 1.0) * step - 0.5;
    return result;
}

cv::Mat ImageProcessor::reduce_grayscale(const cv::Mat& gray_image, int n_levels) const {
    if (n_levels >= 256) return gray_image;
    if (n_levels < 1) {
        throw std::invalid_argument("grey levels must be at least 1, not " +
                                    std::to_string(n_levels));
    }
    const int step = 256 / n_levels;
    // One table lookup per pixel instead of a division.
    cv::Mat table(1, 256, CV_8U);
    // Integer division rounds down: with 8 levels, 100 becomes 96. A count that does not divide
    // 256 leaves one value more: 10 levels give step 25 and the values 0 to 250.
    for (int v = 0; v < 256; ++v) table.at<uchar>(v) = static_cast<uchar>(v / step * step);
    cv::Mat reduced;
    cv::LUT(gray_image, table, reduced);
    return reduced;
}

ContourList ImageProcessor::find_contours(const cv::Mat& binary_image, double min_area) {
    return find_contours(binary_image,
                         [min_area](const Contour&, double area, int) { return area >= min_area; });
}

ContourList ImageProcessor::find_contours(const cv::Mat& binary_image, const ContourFilter& keep) {
    ContourList found;
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(binary_image, found, hierarchy, cv::RETR_TREE, cv::CHAIN_APPROX_NONE);
    if (found.empty() || hierarchy.empty()) return {};

    // Parents come before their children in no promised order: walk up.
    const auto depth_of = [&](std::size_t i) {
        int depth = 0;
        for (int parent = hierarchy[i][3]; parent >= 0; parent = hierarchy[parent][3]) ++depth;
        return depth;
    };
    struct Measured {
        double area;
        std::size_t index;
    };
    std::vector<Measured> outer;
    std::vector<Measured> holes;
    for (std::size_t i = 0; i < found.size(); ++i) {
        const double area = cv::contourArea(found[i]);
        if (!keep(found[i], area, depth_of(i))) continue;
        // Only the direct parent decides: an island inside an opening is a hole too.
        (hierarchy[i][3] == -1 ? outer : holes).push_back({area, i});
    }
    last_outer_count = static_cast<int>(outer.size());
    last_hole_count = static_cast<int>(holes.size());

    const auto larger = [](const Measured& a, const Measured& b) { return a.area > b.area; };
    std::stable_sort(outer.begin(), outer.end(), larger);
    std::stable_sort(holes.begin(), holes.end(), larger);

    ContourList ordered;
    ordered.reserve(outer.size() + holes.size());
    for (const auto* group : {&outer, &holes}) {
        for (const Measured& m : *group) ordered.push_back(std::move(found[m.index]));
    }
    return ordered;
}

}  // namespace orvelle
