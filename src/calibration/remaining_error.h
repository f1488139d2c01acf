#pragma once

#include <cstddef>
#include <opencv2/core.hpp>
#include <optional>
#include <vector>

#include "calibration/calibration_quality.h"

namespace orvelle {

// Places of the lens-corrected picture, given where they lie in the camera
// frame: a grid over the part a corrected capture keeps (in the framing a new
// calibration records). `probes` index its four corners and its centre, where
// the lens model is least and best supported.
struct CorrectedPictureGrid {
    std::vector<cv::Point2f> frame_points;
    std::vector<std::size_t> probes;
};
CorrectedPictureGrid corrected_picture_grid(cv::Size image_size, const cv::Mat& matrix,
                                            const cv::Mat& coeffs);

// Which of the poorly determined distortion terms a fit left free; a fixed
// term stays at 0 and carries no uncertainty.
struct DistortionTerms {
    bool sixth_order = true;  // k3
    bool tangential = true;   // p1, p2
};

// The fitted lens model, what the fit leaves over and its per-view poses.
struct LensFit {
    const CalibrationViews& views;
    cv::Size image_size;
    cv::Mat matrix;
    cv::Mat coeffs;  // five coefficients
    std::vector<cv::Mat> rotations;
    std::vector<cv::Mat> translations;
    DistortionTerms terms{};
    // For a fit that held terms at 0: the lens parameters (lens_parameters'
    // order) of the fit with every term free. How far the corrected picture
    // of one lies from the other's is the held terms' bias, as far as the
    // photographs show it.
    cv::Mat free_fit_parameters{};
};

// The lens parameters fx, fy, cx, cy, k1, k2, p1, p2, k3 as a 9 x 1 vector.
cv::Mat lens_parameters(const cv::Mat& matrix, const cv::Mat& coeffs);

// Covariance of those nine parameters (rows and columns of fixed terms are
// 0): the scatter of the corners about the model through the fit's
// Jacobian, with the poses eliminated. Absent when the fit has no spare
// observations or leaves the parameters undetermined.
std::optional<cv::Mat> lens_parameter_covariance(const LensFit& fit);

// How the corrected picture's corners and centre move per unit change of
// each of the nine parameters, beyond what the best homography over the
// corrected picture takes up: 10 x 9, two rows (x, y) per place.
cv::Mat probe_moves(cv::Size image_size, const cv::Mat& matrix, const cv::Mat& coeffs);

// How far, typically, the corrected picture puts a point at its corners and
// centre from where the true lens would, beyond what a perspective
// correction (a homography) takes up; the largest of the five places, px.
// It propagates the covariance of the fitted lens parameters (the scatter of
// the corners about the model, through the fit's Jacobian, with the poses
// eliminated) to those places. Absent when the fit has no spare observations
// or leaves the parameters undetermined. A fit that held terms at 0 also
// counts their bias (see free_fit_parameters). `quantile` picks the figure
// of that distribution: its median, the typical error, by default; a higher
// one tells how far the error may well reach.
std::optional<double> estimate_remaining_error(const LensFit& fit, double quantile = 0.5);

}  // namespace orvelle
