#pragma once

#include <opencv2/core.hpp>
#include <optional>
#include <utility>
#include <vector>

namespace orvelle {

// Full-resolution look-up tables: output pixel p takes the input pixel at
// (map_x(p), map_y(p)). Both absent on failure.
using CorrectionMaps = std::pair<std::optional<cv::Mat>, std::optional<cv::Mat>>;

// Distance in pixels between the samples at which the mapping is computed
// exactly before it is interpolated: half the ideal spacing, at least 20.
int coarse_step(double ideal_spacing);

// Pairs the detected crossings, by their row and column found along the
// grid's lines, with a perfect grid of `grid_spacing_inches` at
// `pixels_per_inch`, anchored at the crossings' top-left, and builds a
// piecewise-affine mapping over a Delaunay triangulation of the perfect grid:
// each position of the corrected picture takes its value from where the
// photographed grid put that position. Outside the triangulated area the
// mapping follows a smooth model fitted to all crossings (a homography plus a
// low-order polynomial), joined to the triangulated mapping without a seam.
// Prints its progress; (absent, absent) on failure.
CorrectionMaps create_correction_map(const cv::Mat& image, const std::vector<cv::Point2f>& points,
                                     double grid_spacing_inches, double pixels_per_inch);

}  // namespace orvelle
