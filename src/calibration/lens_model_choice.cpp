#include "calibration/lens_model_choice.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <opencv2/calib3d.hpp>
#include <optional>

namespace orvelle {

namespace {

constexpr DistortionTerms kAllTerms{true, true};
const DistortionTerms kFewerTerms[] = {{false, true}, {true, false}, {false, false}};

// A smaller model wins when its expected squared error at the probes (its
// scatter plus its bias squared) is at most this share of the full model's
// (its scatter): an estimated bias is itself uncertain, and on rendered sets
// of a lens with k3 = -0.02 an even choice held it at 0 on small sets where
// that left the corrected picture's corners several times further off than
// the full fit.
constexpr double kClearlyBetter = 0.5;

// The sum over the probes of the squared scatter the fit's parameter
// covariance gives them; absent when the covariance cannot be had.
std::optional<double> probe_scatter(const FittedLens& lens, const CalibrationViews& views,
                                    cv::Size image_size, const cv::Mat& moves) {
    const std::optional<cv::Mat> covariance =
        lens_parameter_covariance(LensFit{views, image_size, lens.matrix, lens.coeffs,
                                          lens.rotations, lens.translations, lens.terms});
    if (!covariance) return std::nullopt;
    return cv::trace(moves * *covariance * moves.t())[0];
}

}  // namespace

FittedLens fit_lens_terms(const CalibrationViews& views, cv::Size image_size,
                          DistortionTerms terms) {
    FittedLens lens;
    lens.terms = terms;
    lens.coeffs = cv::Mat::zeros(1, 5, CV_64F);
    int flags = 0;
    if (!terms.sixth_order) flags |= cv::CALIB_FIX_K3;
    if (!terms.tangential) flags |= cv::CALIB_ZERO_TANGENT_DIST;
    lens.rms = cv::calibrateCamera(views.object_points, views.image_points, image_size, lens.matrix,
                                   lens.coeffs, lens.rotations, lens.translations, flags);
    lens.coeffs = lens.coeffs.reshape(1, 1);
    return lens;
}

FittedLens fit_lens(const CalibrationViews& views, cv::Size image_size) {
    FittedLens best = fit_lens_terms(views, image_size, kAllTerms);
    const FittedLens full = best;
    try {
        const cv::Mat moves = probe_moves(image_size, full.matrix, full.coeffs);
        const cv::Mat full_parameters = lens_parameters(full.matrix, full.coeffs);
        // Every model on the same scale: its expected squared error at the
        // probes. For a smaller model that is its own scatter plus its bias
        // squared, read from its distance to the full model less what the two
        // fits' scatter explains of it (the full fit scatters about the
        // smaller one by the difference of their scatters).
        const std::optional<double> full_scatter = probe_scatter(full, views, image_size, moves);
        double best_score =
            full_scatter ? kClearlyBetter * *full_scatter : std::numeric_limits<double>::infinity();
        for (const DistortionTerms& terms : kFewerTerms) {
            FittedLens candidate;
            try {
                candidate = fit_lens_terms(views, image_size, terms);
            } catch (const cv::Exception&) {
                continue;
            }
            const std::optional<double> scatter =
                probe_scatter(candidate, views, image_size, moves);
            if (!scatter) continue;
            const cv::Mat distance =
                moves * (lens_parameters(candidate.matrix, candidate.coeffs) - full_parameters);
            const double squared = distance.dot(distance);
            const double explained = full_scatter ? std::max(0.0, *full_scatter - *scatter) : 0.0;
            const double bias = std::max(0.0, squared - explained);
            const double score = *scatter + bias;
            if (score < best_score) {
                best_score = score;
                best = std::move(candidate);
                const double share = squared > 0.0 ? std::sqrt(bias / squared) : 0.0;
                const cv::Mat held = lens_parameters(best.matrix, best.coeffs);
                best.free_fit_parameters = held + share * (full_parameters - held);
            }
        }
    } catch (const cv::Exception&) {
        return full;
    }
    return best;
}

}  // namespace orvelle
