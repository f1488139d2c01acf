#pragma once

#include <array>
#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <vector>

namespace orvelle {

// The frame's quarters, in the order every per-quadrant figure uses.
enum class Quadrant { top_left, top_right, bottom_left, bottom_right };
constexpr std::array<Quadrant, 4> kQuadrants{Quadrant::top_left, Quadrant::top_right,
                                             Quadrant::bottom_left, Quadrant::bottom_right};
// "top-left", "top-right", "bottom-left", "bottom-right".
const char* quadrant_name(Quadrant quadrant);

// How far a lens calibration can be trusted, in figures a user can act on.
struct CalibrationQuality {
    cv::Size image_size;
    int photographs = 0;                // items handed to the calibration
    std::vector<std::string> no_board;  // photographs without a board, by name
    // Photographs in which part of a checkerboard shows, but not all of it.
    std::vector<std::string> not_wholly_in_view{};
    std::vector<std::string> unreadable;  // photographs that could not be read
    // Photographs of another size than the first readable one: another
    // camera or another resolution, which one lens model cannot describe.
    std::vector<std::string> other_size{};
    std::vector<std::string> view_names;  // the photographs used, in order
    std::vector<double> view_errors;      // RMS re-projection error of each, px
    double rms = 0.0;                     // over all views, px
    // Percent of each quarter of the frame (and of the whole) that lies
    // inside the outline of the board's corners in at least one view.
    std::array<double, 4> quadrant_coverage{};
    double coverage = 0.0;
    // How far the corrected picture may put a point from its true place at
    // its corners and centre beyond what a perspective correction takes up,
    // px (see estimate_remaining_error); absent when it cannot be estimated.
    // Records made before it was estimated that way took the spread of
    // calibrations on halves of the views and name their number here; 0
    // for the estimate from the fit's own uncertainty.
    int bootstrap_draws = 0;
    std::optional<double> remaining_error;
    // The figure the error of 49 calibrations in 50 from photographs like
    // these stays below (the same estimate's 98th percentile), px; absent
    // in older records. Boards kept from the frame's corners leave one way
    // of bending the lens there far less pinned down than the others, and
    // the error along that one way spreads widely: a true error beyond
    // twice the typical one is then common, beyond 3.5 times it rare.
    std::optional<double> remaining_error_high{};
    // Distortion terms the fit held at 0 because the photographs do not pin
    // them down ("k3", "p1", "p2"); the estimate counts what that costs.
    std::vector<std::string> held_terms{};

    int views_used() const { return static_cast<int>(view_errors.size()); }
    // Index of the view with the largest error; -1 without views.
    int worst_view() const;
};

// Which share of calibrations remaining_error_high holds for.
constexpr double kRemainingErrorHighQuantile = 0.98;

// The detected corners of every used view with their board points.
struct CalibrationViews {
    std::vector<std::vector<cv::Point3f>> object_points;
    std::vector<std::vector<cv::Point2f>> image_points;
};

// Coverage is counted on a grid of kCoverageCells x kCoverageCells cells over
// the frame (a quarter holds a quarter of them); a cell is covered when its
// centre lies inside the convex outline of one view's corners.
constexpr int kCoverageCells = 32;
struct FrameCoverage {
    std::array<double, 4> quadrants{};  // percent, in kQuadrants order
    double overall = 0.0;               // percent
};
FrameCoverage measure_coverage(const std::vector<std::vector<cv::Point2f>>& image_points,
                               cv::Size image_size);

}  // namespace orvelle
