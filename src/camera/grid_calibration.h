#pragma once

#include <cstddef>
#include <opencv2/core.hpp>
#include <stdexcept>

namespace orvelle {

class SpatialCalibration;

// A grid photograph that cannot give a correction map; the text says why.
class GridCalibrationError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Finds the printed grid's crossings in `grid_photo` (spacing in inches at
// `pixels_per_inch`), builds the correction map from them, checks that it
// straightens the photo's own grid, and stores it through the engine, noting
// whether the photo had been through the perspective warp. Returns the
// number of crossings used. Throws GridCalibrationError for a spacing or
// scale that is not a positive number, fewer than four crossings, a map that
// does not straighten the grid (both residuals named), or a store that
// cannot be written; the engine keeps its previous map in every such case.
std::size_t calibrate_grid(SpatialCalibration& engine, const cv::Mat& grid_photo,
                           double spacing_inches, double pixels_per_inch,
                           bool measured_after_perspective);

}  // namespace orvelle
