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
    int photographs = 0;                  // items handed to the calibration
    std::vector<std::string> no_board;    // photographs without a board, by name
    std::vector<std::string> unreadable;  // photographs that could not be read
    std::vector<std::string> view_names;  // the photographs used, in order
    std::vector<double> view_errors;      // RMS re-projection error of each, px
    double rms = 0.0;                     // over all views, px
    // Percent of each quarter of the frame (and of the whole) that lies
    // inside the outline of the board's corners in at least one view.
    std::array<double, 4> quadrant_coverage{};
    double coverage = 0.0;
    // Spread of the undistorted corners of the kept region and the centre between
    // calibrations on random halves of the views, px; absent when too few
    // of those calibrations succeeded to compare them.
    int bootstrap_draws = 0;
    std::optional<double> remaining_error;

    int views_used() const { return static_cast<int>(view_errors.size()); }
    // Index of the view with the largest error; -1 without views.
    int worst_view() const;
};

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

// Calibrates again on kBootstrapDraws random halves of the views (a fixed
// seed, so a set always gives the same figure), undistorts the corners of the
// region a corrected capture keeps and the frame's centre with each model, and takes for each point
// the RMS distance of its positions from their mean; the largest of the five is the estimate. Uses
// the corners already found: no image is searched again.
constexpr int kBootstrapDraws = 16;
struct BootstrapSpread {
    int draws = 0;                 // calibrations that succeeded
    std::optional<double> spread;  // px; absent with fewer than 2 draws
};
BootstrapSpread estimate_remaining_error(const CalibrationViews& views, cv::Size image_size,
                                         const cv::Mat& matrix, const cv::Mat& coeffs);

}  // namespace orvelle
