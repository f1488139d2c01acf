#include "calibration/grid_calibration.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "calibration/spatial_calibration.h"
#include "support/number_format.h"

namespace orvelle {

namespace {
bool positive(double value) { return value > 0 && std::isfinite(value); }

// Crossings with a neighbour about one spacing away on every side (no gap
// of 135 degrees or more between their directions), as inside a printed
// grid; the corners and edges of parts give none.
std::size_t inner_crossings(const std::vector<cv::Point2f>& points, double spacing) {
    constexpr double kNear = 0.75, kFar = 1.25;  // of the spacing
    constexpr double kLargestGap = 0.75 * CV_PI;
    // Sorted across, so each crossing is compared with the few within reach.
    std::vector<cv::Point2f> across = points;
    std::sort(across.begin(), across.end(),
              [](const cv::Point2f& a, const cv::Point2f& b) { return a.x < b.x; });
    const auto by_x = [](const cv::Point2f& q, double x) { return q.x < x; };
    std::size_t inner = 0;
    std::vector<double> directions;
    for (const cv::Point2f& p : across) {
        directions.clear();
        const auto first =
            std::lower_bound(across.begin(), across.end(), p.x - kFar * spacing, by_x);
        for (auto q = first; q != across.end() && q->x <= p.x + kFar * spacing; ++q) {
            const double d = std::hypot(q->x - p.x, q->y - p.y);
            if (d >= kNear * spacing && d <= kFar * spacing)
                directions.push_back(std::atan2(q->y - p.y, q->x - p.x));
        }
        if (directions.size() < 4) continue;
        std::sort(directions.begin(), directions.end());
        double gap = directions.front() + 2 * CV_PI - directions.back();
        for (std::size_t i = 1; i < directions.size(); ++i)
            gap = std::max(gap, directions[i] - directions[i - 1]);
        if (gap < kLargestGap) ++inner;
    }
    return inner;
}
}  // namespace

std::size_t calibrate_grid(SpatialCalibration& engine, const cv::Mat& grid_photo,
                           double spacing_inches, double pixels_per_inch,
                           bool measured_after_perspective,
                           const GridCalibrationProgress& progress) {
    using Step = GridCalibrationStep;
    if (!positive(spacing_inches)) {
        throw GridCalibrationError(Step::input,
                                   "Grid spacing must be a number of inches greater than zero.");
    }
    if (!positive(pixels_per_inch)) {
        throw GridCalibrationError(Step::input, "The pixel scale is not set. Set the scale first.");
    }
    // Four crossings need at least two squares across the photo, and a square
    // of a few pixels is no printed grid; outside that the search has nothing
    // to find (and the toolkit would refuse the sizes it is given).
    const double square_pixels = spacing_inches * pixels_per_inch;
    const double shorter_side = std::min(grid_photo.cols, grid_photo.rows);
    if (!(square_pixels >= kSmallestGridSquare && square_pixels * 2.0 <= shorter_side)) {
        throw GridCalibrationError(
            Step::input, "A grid spacing of " + format_shortest(spacing_inches) + " inches is " +
                             format_fixed(square_pixels, 1) + " pixels in this photo (" +
                             std::to_string(grid_photo.cols) + " x " +
                             std::to_string(grid_photo.rows) + "); it must come to " +
                             format_shortest(kSmallestGridSquare) +
                             " pixels or more and fit twice across the photo.");
    }
    if (progress) progress(Step::detection, 0);
    const auto points =
        engine.detect_grid_intersections(grid_photo, spacing_inches * pixels_per_inch);
    const std::size_t found = points ? points->size() : 0;
    if (found < 4) {
        throw GridCalibrationError(Step::detection,
                                   "Could not detect enough grid points: found " +
                                       std::to_string(found) + ", need at least 4.",
                                   found);
    }
    // Crossings that form no grid are no grid photo: said before a map is
    // built from them.
    const std::size_t inner = inner_crossings(*points, square_pixels);
    if (inner < kMinInnerCrossings) {
        throw GridCalibrationError(
            Step::lattice,
            "This photo shows no printed grid of " + format_shortest(spacing_inches) +
                "-inch squares: of the " + std::to_string(found) + " crossings found, " +
                std::to_string(inner) + " lie inside such a grid, and at least " +
                std::to_string(kMinInnerCrossings) + " are needed.",
            found, {}, inner);
    }
    if (progress) progress(Step::map, found);
    auto [map_x, map_y] =
        engine.create_correction_map(grid_photo, *points, spacing_inches, pixels_per_inch);
    if (!map_x || !map_y || map_x->empty() || map_y->empty()) {
        throw GridCalibrationError(Step::map, "Could not create correction map", found);
    }
    const MapVerification check =
        verify_correction_map(grid_photo, *map_x, *map_y, spacing_inches, pixels_per_inch);
    if (!check.accepted) {
        throw GridCalibrationError(
            Step::verification,
            "The correction map does not straighten the grid, so it was not saved. Residual "
            "before: " +
                format_fixed(check.residual_before, 2) +
                " px RMS, after: " + format_fixed(check.residual_after, 2) + " px RMS.",
            found, check);
    }

    // The engine takes the new map only for as long as it takes to store it.
    SpatialCalibration previous = engine;
    engine.grid_spacing_inches = spacing_inches;
    engine.map_x = std::move(map_x);
    engine.map_y = std::move(map_y);
    engine.measured_after_perspective = measured_after_perspective;
    engine.is_calibrated_flag = true;
    if (!engine.save_calibration()) {
        engine = std::move(previous);
        throw GridCalibrationError(
            Step::save, "Could not save calibration data to " + engine.calibration_file.string(),
            found, check);
    }
    return found;
}

}  // namespace orvelle
