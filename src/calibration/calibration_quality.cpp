/*
 * Measures how much of the frame the detected boards reached, and picks out the worst view of a
 * calibration. Each view's corners become a convex outline, the centres of a fixed grid of cells
 * are tested against these outlines, and the hits are tallied per quarter of the frame. Nothing is
 * kept between calls.
 */
#include "calibration/calibration_quality.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace orvelle {

namespace {

// Row half gives 0 or 2, column half 0 or 1, matching kQuadrants: column 20, row 5 gives 1,
// top-right.
int quadrant_index(int column, int row) {
    const int half = kCoverageCells / 2;
    return (row < half ? 0 : 2) + (column < half ? 0 : 1);
}

}  // namespace

const char* quadrant_name(Quadrant quadrant) {
    switch (quadrant) {
        case Quadrant::top_left:
            return "top-left";
        case Quadrant::top_right:
            return "top-right";
        case Quadrant::bottom_left:
            return "bottom-left";
        case Quadrant::bottom_right:
            return "bottom-right";
    }
    return "";
}

int CalibrationQuality::worst_view() const {
    // Without this, an empty list would yield 0, an index no view has.
    if (view_errors.empty()) return -1;
    return static_cast<int>(std::max_element(view_errors.begin(), view_errors.end()) -
                            view_errors.begin());
}

FrameCoverage measure_coverage(const std::vector<std::vector<cv::Point2f>>& image_points,
                               cv::Size image_size) {
    std::vector<std::vector<cv::Point2f>> outlines;
    for (const auto& corners : image_points) {
        // Fewer than three corners enclose no area.
        if (corners.size() < 3) continue;
        std::vector<cv::Point2f> hull;
        cv::convexHull(corners, hull);
        outlines.push_back(std::move(hull));
    }
    std::array<int, 4> covered{};
    const double cell_width = static_cast<double>(image_size.width) / kCoverageCells;
    const double cell_height = static_cast<double>(image_size.height) / kCoverageCells;
    for (int row = 0; row < kCoverageCells; ++row) {
        for (int column = 0; column < kCoverageCells; ++column) {
            const cv::Point2f centre(static_cast<float>((column + 0.5) * cell_width),
                                     static_cast<float>((row + 0.5) * cell_height));
            // A cell counts once however many views overlap it, so no percentage passes 100; a
            // centre exactly on an outline counts as inside.
            const bool inside = std::any_of(outlines.begin(), outlines.end(), [&](const auto& o) {
                return cv::pointPolygonTest(o, centre, false) >= 0;
            });
            if (inside) ++covered[static_cast<std::size_t>(quadrant_index(column, row))];
        }
    }
    // 32 x 32 / 4 = 256 cells, so 64 covered ones give 25 percent.
    const double quarter = kCoverageCells * kCoverageCells / 4.0;
    FrameCoverage coverage;
    int total = 0;
    for (std::size_t q = 0; q < covered.size(); ++q) {
        coverage.quadrants[q] = 100.0 * covered[q] / quarter;
        total += covered[q];
    }
    coverage.overall = 100.0 * total / (4 * quarter);
    return coverage;
}

}  // namespace orvelle
