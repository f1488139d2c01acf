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
