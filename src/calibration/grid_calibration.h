#pragma once

#include <cstddef>
#include <functional>
#include <opencv2/core.hpp>
#include <stdexcept>
#include <string>

#include "calibration/map_verification.h"

namespace orvelle {

class SpatialCalibration;

// The steps of a grid calibration, in the order they run.
enum class GridCalibrationStep { input, detection, lattice, map, verification, save };

// The crossings inside a grid of squares the photo must show (each with its
// four neighbours one spacing away) before a map is built from it: a 4 x 4
// crossing patch has four.
inline constexpr std::size_t kMinInnerCrossings = 4;

// A grid photograph that cannot give a correction map; the text says why,
// `step` where it stopped, with the crossings found (and for `lattice` the
// inner ones) and, once verified, both residuals.
class GridCalibrationError : public std::runtime_error {
  public:
    GridCalibrationError(GridCalibrationStep step, const std::string& what, std::size_t found = 0,
                         MapVerification check = {}, std::size_t inner = 0)
        : std::runtime_error(what), step(step), found(found), check(check), inner(inner) {}
    GridCalibrationStep step;
    std::size_t found;
    MapVerification check;
    std::size_t inner;
};

// Told before the detection (with no crossings yet) and before the map build
// (with the crossings found), so a window can show what is running.
using GridCalibrationProgress = std::function<void(GridCalibrationStep, std::size_t found)>;

// Finds the printed grid's crossings in `grid_photo` (spacing in inches at
// `pixels_per_inch`), builds the correction map from them, checks that it
// straightens the photo's own grid, and stores it through the engine, noting
// whether the photo had been through the perspective warp. Returns the
// number of crossings used. Throws GridCalibrationError for a spacing or
// scale that is not a positive number, a grid square under kSmallestGridSquare
// pixels or too large to fit twice across the photo, fewer than four crossings, a map that
// crossings that form no grid of squares (fewer than kMinInnerCrossings inner
// ones, as in a photo of parts), a map that cannot be built, a map that does
// not straighten the grid (both residuals named), or a store that cannot be
// written; the engine keeps its previous
// map in every such case.
// The smallest grid square, in pixels of the photo, a search can find.
inline constexpr double kSmallestGridSquare = 4.0;

std::size_t calibrate_grid(SpatialCalibration& engine, const cv::Mat& grid_photo,
                           double spacing_inches, double pixels_per_inch,
                           bool measured_after_perspective,
                           const GridCalibrationProgress& progress = {});

}  // namespace orvelle
