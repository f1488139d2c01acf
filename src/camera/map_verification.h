#pragma once

#include <cstddef>
#include <opencv2/core.hpp>
#include <vector>

namespace orvelle {

// A correction map is kept only when the grid photograph, corrected with it,
// lies closer to a perfect grid than the photograph itself, and close enough
// to be worth applying to every capture.
constexpr double kMaxCorrectedResidual = 0.5;  // pixels RMS

struct MapVerification {
    double residual_before = 0;  // pixels RMS, the photograph
    double residual_after = 0;   // pixels RMS, the corrected photograph
    std::size_t crossings_before = 0;
    std::size_t crossings_after = 0;
    bool accepted = false;
};

// RMS distance of the crossings from the nearest nodes of a perfect, upright
// grid of `spacing` pixels placed where it fits them best. 0 for no points.
double grid_residual(const std::vector<cv::Point2f>& crossings, double spacing);

// Corrects the grid photograph with the maps, finds the crossings before and
// after, and measures both against a perfect grid of the entered spacing.
// Accepted only when the correction lowers the residual to under
// kMaxCorrectedResidual and the corrected photograph still shows the grid.
MapVerification verify_correction_map(const cv::Mat& photo, const cv::Mat& map_x,
                                      const cv::Mat& map_y, double grid_spacing_inches,
                                      double pixels_per_inch);

}  // namespace orvelle
