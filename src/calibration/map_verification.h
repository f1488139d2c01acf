#pragma once

#include <cstddef>
#include <opencv2/core.hpp>
#include <vector>

namespace orvelle {

// A correction map is kept only when the grid photograph, corrected with it,
// lies close to a perfect grid and no further from it than the photograph
// itself. A camera that is already straight gives a map that changes next to
// nothing; its residual then moves by the crossings' own measuring noise,
// which the margin allows for.
constexpr double kMaxCorrectedResidual = 0.5;  // pixels RMS
constexpr double kResidualNoiseMargin = 0.05;  // pixels RMS

struct MapVerification {
    double residual_before = 0;  // pixels RMS, the photograph
    double residual_after = 0;   // pixels RMS, the corrected photograph
    double largest_before = 0;   // pixels, the crossing furthest off the grid
    double largest_after = 0;
    std::size_t crossings_before = 0;
    std::size_t crossings_after = 0;
    bool accepted = false;
};

struct GridResidual {
    double rms = 0;
    double largest = 0;
};

// Distances of the crossings from the nearest nodes of a perfect, upright
// grid of `spacing` pixels placed where it fits them best: RMS and largest.
// 0 for no points.
GridResidual measure_grid_residual(const std::vector<cv::Point2f>& crossings, double spacing);

// Just the RMS of measure_grid_residual.
double grid_residual(const std::vector<cv::Point2f>& crossings, double spacing);

// Corrects the grid photograph with the maps, finds the crossings before and
// after, and measures both against a perfect grid of the entered spacing.
// Accepted only when the corrected residual is under kMaxCorrectedResidual
// and not above the photograph's by more than kResidualNoiseMargin, and the
// corrected photograph still shows the grid.
MapVerification verify_correction_map(const cv::Mat& photo, const cv::Mat& map_x,
                                      const cv::Mat& map_y, double grid_spacing_inches,
                                      double pixels_per_inch);

}  // namespace orvelle
