/*
 * Builds the printed perspective target as a Shade and simulates imprecise corner clicks. The
 * target passes through a PDF and a 300 dpi grey raster into a float page held by the returned
 * lambda, so the files matter only while the scene is being built. The click helper shares nothing
 * with it and depends on its arguments alone.
 */
#include "pattern_scene.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <random>
#include <string>

#include "patterns/calibration_patterns.h"

namespace orvelle::bench {

namespace {
constexpr int kDpi = 300;
}

Shade perspective_pattern(cv::Point2d at) {
    namespace fs = std::filesystem;
    // A folder of this call's own: scenes are rendered by tests running side by side.
    const fs::path folder = fs::temp_directory_path() /
                            ("orvelle_bench_pattern_" + std::to_string(std::random_device{}()));
    fs::create_directories(folder);
    const fs::path pdf = folder / "perspective.pdf";
    write_perspective_pattern(pdf);
    const fs::path stem = folder / "page";
    const std::string command = "pdftoppm -r " + std::to_string(kDpi) + " -gray -singlefile '" +
                                pdf.string() + "' '" + stem.string() + "'";
    if (std::system(command.c_str()) != 0) return {};
    cv::Mat grey = cv::imread(stem.string() + ".pgm", cv::IMREAD_GRAYSCALE);
    fs::remove_all(folder);
    if (grey.empty()) return {};
    cv::Mat page;
    grey.convertTo(page, CV_32F, 1.0 / 255.0);
    // The sheet's top-left lies half an inch above and left of the frame.
    const cv::Point2d sheet = at - cv::Point2d(0.5, 0.5);
    // Capturing the cv::Mat shares its counted pixels, so the page lives as long as the Shade.
    // With `at` = (2, 2) the sheet starts at 1.5, and x = 2.5 gives px = 299.5, halfway between
    // columns 299 and 300.
    return [page, sheet](double x, double y) -> float {
        // Page pixel centres sit at (inches * dpi - 0.5).
        const double px = (x - sheet.x) * kDpi - 0.5;
        const double py = (y - sheet.y) * kDpi - 0.5;
        // Interpolation also reads column x0 + 1 and row y0 + 1, so px and py must stay below the
        // last ones.
        if (px < 0 || py < 0 || px >= page.cols - 1 || py >= page.rows - 1) return 1.0f;
        const int x0 = static_cast<int>(px), y0 = static_cast<int>(py);
        const float ax = static_cast<float>(px - x0), ay = static_cast<float>(py - y0);
        const float* top = page.ptr<float>(y0);
        const float* bottom = page.ptr<float>(y0 + 1);
        return (top[x0] * (1 - ax) + top[x0 + 1] * ax) * (1 - ay) +
               (bottom[x0] * (1 - ax) + bottom[x0 + 1] * ax) * ay;
    };
}

std::vector<cv::Point2d> clicked(const std::vector<cv::Point2d>& corners, double error,
                                 unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<cv::Point2d> moved;
    for (const cv::Point2d& corner : corners) {
        // The square root spreads points evenly by area: a draw of 0.25 gives half of `error`, a
        // circle holding a quarter of the disc.
        const double radius = error * std::sqrt(unit(generator));
        const double angle = 2 * CV_PI * unit(generator);
        moved.push_back(corner + cv::Point2d(radius * std::cos(angle), radius * std::sin(angle)));
    }
    return moved;
}

}  // namespace orvelle::bench
