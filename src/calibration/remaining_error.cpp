#include "calibration/remaining_error.h"

#include <algorithm>
#include <cmath>
#include <opencv2/calib3d.hpp>
#include <random>

#include "calibration/lens_framing.h"

namespace orvelle {

namespace {

// fx, fy, cx, cy and the five distortion coefficients.
constexpr int kLensParameters = 9;
constexpr int kPoseParameters = 6;

// Grid of the corrected picture, columns x rows; odd counts put a point on
// the centre.
constexpr int kGridColumns = 9;
constexpr int kGridRows = 7;

const cv::TermCriteria kExactUndistortion(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 200,
                                          1e-14);

// Where a frame pixel lands in the corrected picture under the lens
// (matrix, coeffs), in the pixels of the picture whose ideal camera is
// `ideal`: holding `ideal` fixed lets only the lens model move the point.
std::vector<cv::Point2d> corrected_positions(const std::vector<cv::Point2f>& frame_points,
                                             const cv::Mat& matrix, const cv::Mat& coeffs,
                                             const cv::Mat& ideal) {
    std::vector<cv::Point2f> rays;
    cv::undistortPoints(frame_points, rays, matrix, coeffs, cv::noArray(), cv::noArray(),
                        kExactUndistortion);
    std::vector<cv::Point2d> positions;
    positions.reserve(rays.size());
    for (const cv::Point2f& ray : rays) {
        positions.emplace_back(ideal.at<double>(0, 0) * ray.x + ideal.at<double>(0, 2),
                               ideal.at<double>(1, 1) * ray.y + ideal.at<double>(1, 2));
    }
    return positions;
}

// The lens parameters as one vector and back.
cv::Matx<double, kLensParameters, 1> lens_vector(const cv::Mat& matrix, const cv::Mat& coeffs) {
    cv::Matx<double, kLensParameters, 1> v;
    v(0) = matrix.at<double>(0, 0);
    v(1) = matrix.at<double>(1, 1);
    v(2) = matrix.at<double>(0, 2);
    v(3) = matrix.at<double>(1, 2);
    for (int i = 0; i < 5; ++i) v(4 + i) = coeffs.at<double>(i);
    return v;
}

void lens_from_vector(const cv::Matx<double, kLensParameters, 1>& v, cv::Mat& matrix,
                      cv::Mat& coeffs) {
    matrix = (cv::Mat_<double>(3, 3) << v(0), 0, v(2), 0, v(1), v(3), 0, 0, 1);
    coeffs = (cv::Mat_<double>(1, 5) << v(4), v(5), v(6), v(7), v(8));
}

// Whether lens parameter `index` (in lens_vector's order) was fitted.
bool is_free(int index, const DistortionTerms& terms) {
    if (index == 8) return terms.sixth_order;
    if (index == 6 || index == 7) return terms.tangential;
    return true;
}

// Covariance of the free lens parameters: residual variance times the
// inverse of the normal matrix with the poses eliminated (its Schur
// complement). Absent without spare observations or when the normal matrix
// is singular.
std::optional<cv::Mat> free_parameter_covariance(const LensFit& fit, const std::vector<int>& free) {
    const int count = static_cast<int>(free.size());
    cv::Mat lens_normal = cv::Mat::zeros(count, count, CV_64F);
    double squares = 0.0;
    std::size_t observations = 0;
    const std::size_t views = fit.views.image_points.size();
    for (std::size_t v = 0; v < views; ++v) {
        std::vector<cv::Point2f> projected;
        cv::Mat jacobian;  // columns: rotation 3, translation 3, f 2, c 2, distortion 5
        cv::projectPoints(fit.views.object_points[v], fit.rotations[v], fit.translations[v],
                          fit.matrix, fit.coeffs, projected, jacobian);
        for (std::size_t i = 0; i < projected.size(); ++i) {
            const cv::Point2d residual =
                cv::Point2d(fit.views.image_points[v][i]) - cv::Point2d(projected[i]);
            squares += residual.dot(residual);
        }
        observations += 2 * projected.size();
        const cv::Mat pose = jacobian.colRange(0, kPoseParameters);
        cv::Mat lens(jacobian.rows, count, CV_64F);
        for (int k = 0; k < count; ++k)
            jacobian.col(kPoseParameters + free[static_cast<std::size_t>(k)]).copyTo(lens.col(k));
        const cv::Mat pose_normal = pose.t() * pose;
        cv::Mat pose_inverse;
        if (cv::invert(pose_normal, pose_inverse, cv::DECOMP_CHOLESKY) == 0) return std::nullopt;
        const cv::Mat cross = lens.t() * pose;
        lens_normal += lens.t() * lens - cross * pose_inverse * cross.t();
    }
    const std::size_t parameters = free.size() + kPoseParameters * views;
    if (observations <= parameters) return std::nullopt;
    const double variance = squares / static_cast<double>(observations - parameters);

    // Scaled to a unit diagonal first: focal lengths and coefficients differ
    // by orders of magnitude.
    cv::Mat scale(count, 1, CV_64F);
    for (int i = 0; i < count; ++i) {
        const double diagonal = lens_normal.at<double>(i, i);
        if (!(diagonal > 0.0)) return std::nullopt;
        scale.at<double>(i) = 1.0 / std::sqrt(diagonal);
    }
    const cv::Mat scaling = cv::Mat::diag(scale);
    cv::Mat inverse;
    if (cv::invert(scaling * lens_normal * scaling, inverse, cv::DECOMP_CHOLESKY) == 0)
        return std::nullopt;
    cv::Mat covariance = variance * (scaling * inverse * scaling);
    if (!cv::checkRange(covariance)) return std::nullopt;
    return covariance;
}

std::vector<int> free_parameters(const DistortionTerms& terms) {
    std::vector<int> free;
    for (int i = 0; i < kLensParameters; ++i)
        if (is_free(i, terms)) free.push_back(i);
    return free;
}

// Lower-triangular L with L L^T = covariance; false when it is not
// positive definite.
bool cholesky_root(const cv::Mat& covariance, cv::Mat& root) {
    const int n = covariance.rows;
    root = cv::Mat::zeros(n, n, CV_64F);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j <= i; ++j) {
            double sum = covariance.at<double>(i, j);
            for (int k = 0; k < j; ++k) sum -= root.at<double>(i, k) * root.at<double>(j, k);
            if (i == j) {
                if (!(sum > 0.0)) return false;
                root.at<double>(i, i) = std::sqrt(sum);
            } else {
                root.at<double>(i, j) = sum / root.at<double>(j, j);
            }
        }
    }
    return true;
}

// Draws of the parameters' distribution for the median error.
constexpr int kDraws = 2001;

}  // namespace

CorrectedPictureGrid corrected_picture_grid(cv::Size image_size, const cv::Mat& matrix,
                                            const cv::Mat& coeffs) {
    const UndistortedFrame frame =
        undistorted_frame(matrix, coeffs, image_size, kNewCalibrationFraming);
    const cv::Rect kept = frame.crop;
    const cv::Mat& ideal = frame.new_matrix;
    std::vector<cv::Point3f> rays;
    CorrectedPictureGrid grid;
    for (int row = 0; row < kGridRows; ++row) {
        for (int column = 0; column < kGridColumns; ++column) {
            const double x = kept.x + (kept.width - 1) * column / double(kGridColumns - 1);
            const double y = kept.y + (kept.height - 1) * row / double(kGridRows - 1);
            rays.emplace_back(
                static_cast<float>((x - ideal.at<double>(0, 2)) / ideal.at<double>(0, 0)),
                static_cast<float>((y - ideal.at<double>(1, 2)) / ideal.at<double>(1, 1)), 1.0f);
        }
    }
    cv::projectPoints(rays, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), matrix, coeffs,
                      grid.frame_points);
    const auto at = [](int column, int row) {
        return static_cast<std::size_t>(row * kGridColumns + column);
    };
    grid.probes = {at(0, 0), at(kGridColumns - 1, 0), at(0, kGridRows - 1),
                   at(kGridColumns - 1, kGridRows - 1), at(kGridColumns / 2, kGridRows / 2)};
    return grid;
}

cv::Mat lens_parameters(const cv::Mat& matrix, const cv::Mat& coeffs) {
    return cv::Mat(lens_vector(matrix, coeffs), true);
}

std::optional<cv::Mat> lens_parameter_covariance(const LensFit& fit) {
    const std::vector<int> free = free_parameters(fit.terms);
    const std::optional<cv::Mat> reduced = free_parameter_covariance(fit, free);
    if (!reduced) return std::nullopt;
    cv::Mat covariance = cv::Mat::zeros(kLensParameters, kLensParameters, CV_64F);
    for (std::size_t i = 0; i < free.size(); ++i) {
        for (std::size_t j = 0; j < free.size(); ++j) {
            covariance.at<double>(free[i], free[j]) =
                reduced->at<double>(static_cast<int>(i), static_cast<int>(j));
        }
    }
    return covariance;
}

cv::Mat probe_moves(cv::Size image_size, const cv::Mat& fitted_matrix,
                    const cv::Mat& fitted_coeffs) {
    cv::Mat matrix;
    cv::Mat coeffs;
    fitted_matrix.convertTo(matrix, CV_64F);
    fitted_coeffs.reshape(1, 1).convertTo(coeffs, CV_64F);
    const CorrectedPictureGrid grid = corrected_picture_grid(image_size, matrix, coeffs);
    const int points = static_cast<int>(grid.frame_points.size());

    // How each grid point moves in the corrected picture per unit change
    // of each lens parameter (central differences), 2 rows per point.
    const auto fitted = lens_vector(matrix, coeffs);
    const std::vector<cv::Point2d> base =
        corrected_positions(grid.frame_points, matrix, coeffs, matrix);
    cv::Mat moves(2 * points, kLensParameters, CV_64F);
    for (int p = 0; p < kLensParameters; ++p) {
        const double step = p < 4 ? 1e-4 * fitted(0) : 1e-5;
        auto higher = fitted;
        auto lower = fitted;
        higher(p) += step;
        lower(p) -= step;
        cv::Mat m_high, c_high, m_low, c_low;
        lens_from_vector(higher, m_high, c_high);
        lens_from_vector(lower, m_low, c_low);
        const auto up = corrected_positions(grid.frame_points, m_high, c_high, matrix);
        const auto down = corrected_positions(grid.frame_points, m_low, c_low, matrix);
        for (int i = 0; i < points; ++i) {
            moves.at<double>(2 * i, p) = (up[i].x - down[i].x) / (2 * step);
            moves.at<double>(2 * i + 1, p) = (up[i].y - down[i].y) / (2 * step);
        }
    }

    // What a small homography can do to the same points; the best one over
    // the grid is taken out of every move.
    cv::Mat homography(2 * points, 8, CV_64F, cv::Scalar(0));
    const double focal = fitted(0);
    for (int i = 0; i < points; ++i) {
        const double x = (base[i].x - fitted(2)) / focal;
        const double y = (base[i].y - fitted(3)) / focal;
        const double row_x[8] = {x, y, 1, 0, 0, 0, -x * x, -x * y};
        const double row_y[8] = {0, 0, 0, x, y, 1, -x * y, -y * y};
        for (int k = 0; k < 8; ++k) {
            homography.at<double>(2 * i, k) = focal * row_x[k];
            homography.at<double>(2 * i + 1, k) = focal * row_y[k];
        }
    }
    cv::Mat absorbed;
    cv::solve(homography, moves, absorbed, cv::DECOMP_SVD);
    const cv::Mat left_over = moves - homography * absorbed;
    cv::Mat probes(2 * static_cast<int>(grid.probes.size()), kLensParameters, CV_64F);
    for (std::size_t k = 0; k < grid.probes.size(); ++k) {
        const int row = 2 * static_cast<int>(grid.probes[k]);
        left_over.rowRange(row, row + 2)
            .copyTo(probes.rowRange(2 * static_cast<int>(k), 2 * static_cast<int>(k) + 2));
    }
    return probes;
}

std::optional<double> estimate_remaining_error(const LensFit& fit, double quantile) {
    if (fit.views.image_points.empty()) return std::nullopt;
    try {
        const std::vector<int> free = free_parameters(fit.terms);
        const std::optional<cv::Mat> covariance = free_parameter_covariance(fit, free);
        if (!covariance) return std::nullopt;
        const cv::Mat moves = probe_moves(fit.image_size, fit.matrix, fit.coeffs);

        // The error at the five places is the largest of five correlated
        // distances, whose spread is wide; the estimate is its median,
        // drawn from the parameters' distribution (a fixed seed, so a set
        // always gives the same figure).
        cv::Mat root;
        if (!cholesky_root(*covariance, root)) return std::nullopt;
        cv::Mat free_moves(moves.rows, static_cast<int>(free.size()), CV_64F);
        for (std::size_t k = 0; k < free.size(); ++k)
            moves.col(free[k]).copyTo(free_moves.col(static_cast<int>(k)));
        std::vector<cv::Mat> probe_rows;
        for (int row = 0; row < moves.rows; row += 2)
            probe_rows.push_back(free_moves.rowRange(row, row + 2) * root);
        // A held term's bias moves every draw alike.
        cv::Mat bias = cv::Mat::zeros(moves.rows, 1, CV_64F);
        if (!fit.free_fit_parameters.empty())
            bias = moves * (lens_parameters(fit.matrix, fit.coeffs) - fit.free_fit_parameters);
        std::mt19937 random(20240611u);
        std::normal_distribution<double> normal(0.0, 1.0);
        std::vector<double> largest(kDraws);
        cv::Mat draw(root.cols, 1, CV_64F);
        for (double& value : largest) {
            for (int i = 0; i < root.cols; ++i) draw.at<double>(i) = normal(random);
            value = 0.0;
            for (std::size_t k = 0; k < probe_rows.size(); ++k) {
                const int row = 2 * static_cast<int>(k);
                value =
                    std::max(value, cv::norm(probe_rows[k] * draw + bias.rowRange(row, row + 2)));
            }
        }
        const auto at =
            static_cast<std::ptrdiff_t>(std::lround(std::clamp(quantile, 0.0, 1.0) * (kDraws - 1)));
        std::nth_element(largest.begin(), largest.begin() + at, largest.end());
        const double worst = largest[static_cast<std::size_t>(at)];
        if (!std::isfinite(worst)) return std::nullopt;
        return worst;
    } catch (const cv::Exception&) {
        return std::nullopt;
    }
}

}  // namespace orvelle
