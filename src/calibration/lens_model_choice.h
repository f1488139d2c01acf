#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "calibration/calibration_quality.h"
#include "calibration/remaining_error.h"

namespace orvelle {

// A fitted lens model with its per-view poses and the terms it left free.
struct FittedLens {
    double rms = 0.0;
    cv::Mat matrix;  // 3 x 3
    cv::Mat coeffs;  // 1 x 5: k1, k2, p1, p2, k3
    std::vector<cv::Mat> rotations;
    std::vector<cv::Mat> translations;
    DistortionTerms terms;
    // With terms held at 0: where the fit with all of them free puts the
    // parameters (lens_parameters' order), less what the two fits' scatter
    // explains of the difference, for counting the held terms' bias; empty
    // otherwise.
    cv::Mat free_fit_parameters{};
};

// The lens fitted to `views` with only `terms` of k3 and p1, p2 free (the
// others held at 0). Throws cv::Exception when the solver fails.
FittedLens fit_lens_terms(const CalibrationViews& views, cv::Size image_size,
                          DistortionTerms terms);

// The lens fitted to `views` with the distortion terms the photographs call
// for: a term the board never pins down (k3 when it stays away from the
// frame's corners) scatters the corrected picture's corners far more than
// the little it explains. Models are compared where it matters, at the
// corrected picture's corners and centre, by their expected error there
// (the scatter of the fit, and for a model with fewer terms its bias, read
// from how far it lies from the full model beyond what their scatters
// explain); a smaller model wins only when its expected error is clearly
// below the full one's, since a held term the lens has leaves a bias the
// photographs can hide. Throws cv::Exception when the solver fails.
FittedLens fit_lens(const CalibrationViews& views, cv::Size image_size);

}  // namespace orvelle
