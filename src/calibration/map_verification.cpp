/*
 * Judges a correction map by applying it to the grid photograph and measuring how far the detected
 * grid crossings lie from an ideal grid, before and after. Detection feeds the residual
 * measurement, which first settles where the ideal grid sits and then takes distances from it. The
 * verdict combines both residuals with a count of crossings, because a residual alone says nothing
 * about how much of the grid survived.
 */
#include "calibration/map_verification.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <optional>

#include "calibration/grid_detection.h"

namespace orvelle {

namespace {

// Offset of a coordinate from the nearest grid line at `origin` + k * spacing.
double off_grid(double value, double origin, double spacing) {
    // The result lies within half a spacing either way: with origin 0 and spacing 10, a value of
    // 19 gives -1, not 9.
    return std::remainder(value - origin, spacing);
}

std::vector<cv::Point2f> crossings_in(const cv::Mat& picture, double spacing) {
    std::optional<std::vector<cv::Point2f>> found = detect_grid_intersections(picture, spacing);
    return found ? std::move(*found) : std::vector<cv::Point2f>{};
}

}  // namespace

GridResidual measure_grid_residual(const std::vector<cv::Point2f>& crossings, double spacing) {
    if (crossings.empty() || !(spacing > 0)) return {};
    // The grid's placement, by averaging the offsets from a first guess; the
    // offsets wrap at half a spacing, so a few rounds settle it.
    cv::Point2d origin(crossings.front().x, crossings.front().y);
    // With spacing 10 and x values 0, 10.3 and 20.3, the first guess is 0, the offsets are 0, 0.3
    // and 0.3, and the origin moves to 0.2. The next round's offsets average to 0, so it stays
    // there.
    for (int round = 0; round < 3; ++round) {
        cv::Point2d mean;
        for (const cv::Point2f& p : crossings) {
            mean.x += off_grid(p.x, origin.x, spacing);
            mean.y += off_grid(p.y, origin.y, spacing);
        }
        origin += mean / static_cast<double>(crossings.size());
    }
    double sum = 0, largest = 0;
    for (const cv::Point2f& p : crossings) {
        const double dx = off_grid(p.x, origin.x, spacing), dy = off_grid(p.y, origin.y, spacing);
        sum += dx * dx + dy * dy;
        largest = std::max(largest, std::hypot(dx, dy));
    }
    // The mean is taken per crossing, not per coordinate, so RMS and largest are both distances in
    // the plane.
    return {std::sqrt(sum / static_cast<double>(crossings.size())), largest};
}

double grid_residual(const std::vector<cv::Point2f>& crossings, double spacing) {
    return measure_grid_residual(crossings, spacing).rms;
}

MapVerification verify_correction_map(const cv::Mat& photo, const cv::Mat& map_x,
                                      const cv::Mat& map_y, double grid_spacing_inches,
                                      double pixels_per_inch) {
    const double spacing = grid_spacing_inches * pixels_per_inch;
    MapVerification result;
    // Returning here leaves the result at its defaults: not accepted, with zero counts and
    // residuals. The negated comparison also catches a NaN spacing.
    if (!(spacing > 0) || !std::isfinite(spacing) || photo.empty() || map_x.empty() ||
        map_x.size() != map_y.size()) {
        return result;
    }
    cv::Mat corrected;
    // Each map entry says where in the photograph a corrected pixel is read from; positions
    // outside the photograph come out black.
    cv::remap(photo, corrected, map_x, map_y, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar());
    const std::vector<cv::Point2f> before = crossings_in(photo, spacing);
    const std::vector<cv::Point2f> after = crossings_in(corrected, spacing);
    result.crossings_before = before.size();
    result.crossings_after = after.size();
    const GridResidual fit_before = measure_grid_residual(before, spacing);
    const GridResidual fit_after = measure_grid_residual(after, spacing);
    result.residual_before = fit_before.rms;
    result.residual_after = fit_after.rms;
    result.largest_before = fit_before.largest;
    result.largest_after = fit_after.largest;
    // A map that wipes out most of the grid would otherwise look perfect on
    // the few crossings left.
    const bool grid_kept = after.size() >= 4 && 2 * after.size() >= before.size();
    // No crossings give a residual of 0, so grid_kept must hold as well. From 0.10 px before, 0.14
    // px after passes and 0.20 px does not, although it is under the overall limit.
    result.accepted = grid_kept && result.residual_after < kMaxCorrectedResidual &&
                      result.residual_after <= result.residual_before + kResidualNoiseMargin;
    return result;
}

}  // namespace orvelle
