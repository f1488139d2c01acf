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

// A smaller model wins when its expected error at the probes is below the
// full one's: when its squared distance from the full fit stays below twice
// what the extra terms add to the scatter (about 1.4 standard deviations).
// Stricter thresholds trimmed the true error's tail on sets of lenses
// without k3 further, but left out terms that absorb real, systematic corner
// shifts at the frame's edges (a rendered set hugging the edges came out 1.7
// times worse than a free fit).
constexpr double kScatterWeight = 2.0;

// How much smaller a held model's expected squared error must be: an
// estimated bias is itself uncertain, and on rendered sets of a lens with
// k3 = -0.02 an even choice held it at 0 on small sets where that left the
// corrected picture's corners several times further off than the full fit.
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
        // Every model on the same scale: its own scatter, weighted, plus its
        // squared distance from the full model (0 for the full one). The
        // distance is the smaller model's bias plus the difference of the two
        // scatters.
        const std::optional<double> full_scatter = probe_scatter(full, views, image_size, moves);
        const double full_score =
            full_scatter ? kScatterWeight * *full_scatter : std::numeric_limits<double>::infinity();
        double best_score = kClearlyBetter * full_score;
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
            const double score = kScatterWeight * *scatter + distance.dot(distance);
            if (score < best_score) {
                best_score = score;
                best = std::move(candidate);
                // The distance holds the two fits' scatter besides the bias;
                // only what that scatter does not explain is counted.
                const double squared = distance.dot(distance);
                const double explained =
                    full_scatter ? std::max(0.0, *full_scatter - *scatter) : 0.0;
                const double share =
                    squared > 0.0 ? std::sqrt(std::max(0.0, 1.0 - explained / squared)) : 0.0;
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
