#include "calibration/smooth_mapping.h"

#include <algorithm>
#include <cmath>
#include <opencv2/calib3d.hpp>

namespace orvelle {

namespace {

// Points further off the first fit than both of these are taken for strays.
constexpr double kMinOutlier = 0.5;     // pixels
constexpr double kOutlierFactor = 4.0;  // times the median misfit

// Enough points to pin down the polynomial of each order well, not just
// exactly: twice its number of terms or more.
int order_for(std::size_t points) {
    if (points >= 20) return 3;
    if (points >= 12) return 2;
    if (points >= 6) return 1;
    return 0;
}

// A homography is only trusted where it stays far from its horizon; a
// nearly singular fit from a narrow strip of points would fold the picture.
bool tame(const cv::Matx33d& h, const cv::Point2d& low, const cv::Point2d& high) {
    if (!(std::abs(h(2, 2)) > 1e-12)) return false;
    for (const cv::Point2d corner :
         {low, high, cv::Point2d(low.x, high.y), cv::Point2d(high.x, low.y)}) {
        const double w = (h(2, 0) * corner.x + h(2, 1) * corner.y + h(2, 2)) / h(2, 2);
        if (!(w > 0.5 && w < 2.0)) return false;
    }
    return true;
}

}  // namespace

SmoothMapping::SmoothMapping(const std::vector<cv::Point2d>& from,
                             const std::vector<cv::Point2d>& to, double reach) {
    const std::size_t n = std::min(from.size(), to.size());
    if (n == 0) return;
    low_ = high_ = from[0];
    for (std::size_t i = 0; i < n; ++i) {
        centre_ += from[i];
        low_ = {std::min(low_.x, from[i].x), std::min(low_.y, from[i].y)};
        high_ = {std::max(high_.x, from[i].x), std::max(high_.y, from[i].y)};
    }
    centre_ /= static_cast<double>(n);
    scale_ = std::max({high_.x - low_.x, high_.y - low_.y, 1.0}) / 2;
    low_ -= cv::Point2d(reach, reach);
    high_ += cv::Point2d(reach, reach);

    fit(std::vector<cv::Point2d>(from.begin(), from.begin() + static_cast<long>(n)),
        std::vector<cv::Point2d>(to.begin(), to.begin() + static_cast<long>(n)));
    // A stray crossing must not bend the whole margin: points far off the
    // first fit are left out of the second.
    std::vector<double> misfit(n);
    for (std::size_t i = 0; i < n; ++i) misfit[i] = cv::norm(to[i] - (*this)(from[i]));
    std::vector<double> sorted = misfit;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(n / 2), sorted.end());
    const double limit = std::max(kMinOutlier, kOutlierFactor * sorted[n / 2]);
    std::vector<cv::Point2d> kept_from, kept_to;
    for (std::size_t i = 0; i < n; ++i) {
        if (misfit[i] <= limit) {
            kept_from.push_back(from[i]);
            kept_to.push_back(to[i]);
        }
    }
    if (kept_from.size() < n && kept_from.size() >= 4) fit(kept_from, kept_to);
}

void SmoothMapping::fit(const std::vector<cv::Point2d>& from, const std::vector<cv::Point2d>& to) {
    const std::size_t n = from.size();
    homography_ = cv::Matx33d::eye();
    coefficients_.release();
    order_ = 0;
    if (n >= 4) {
        const cv::Mat h = cv::findHomography(from, to, 0);
        if (!h.empty() && tame(cv::Matx33d(h), low_, high_)) homography_ = cv::Matx33d(h);
    }
    order_ = order_for(n);
    const int count = static_cast<int>(terms({}).size());
    cv::Mat design(static_cast<int>(n), count, CV_64F), residue(static_cast<int>(n), 2, CV_64F);
    for (std::size_t i = 0; i < n; ++i) {
        const int row = static_cast<int>(i);
        const std::vector<double> t = terms(from[i]);
        for (int k = 0; k < count; ++k) design.at<double>(row, k) = t[static_cast<std::size_t>(k)];
        const cv::Point2d left = to[i] - projected(from[i]);
        residue.at<double>(row, 0) = left.x;
        residue.at<double>(row, 1) = left.y;
    }
    if (!cv::solve(design, residue, coefficients_, cv::DECOMP_SVD)) coefficients_.release();
}

cv::Point2d SmoothMapping::projected(const cv::Point2d& p) const {
    const cv::Vec3d q = homography_ * cv::Vec3d(p.x, p.y, 1.0);
    return {q[0] / q[2], q[1] / q[2]};
}

std::vector<double> SmoothMapping::terms(const cv::Point2d& p) const {
    const cv::Point2d held(std::clamp(p.x, low_.x, high_.x), std::clamp(p.y, low_.y, high_.y));
    const double u = (held.x - centre_.x) / scale_, v = (held.y - centre_.y) / scale_;
    std::vector<double> t;
    for (int degree = 0; degree <= order_; ++degree) {
        for (int k = 0; k <= degree; ++k) t.push_back(std::pow(u, degree - k) * std::pow(v, k));
    }
    return t;
}

cv::Point2d SmoothMapping::operator()(const cv::Point2d& p) const {
    cv::Point2d result = projected(p);
    if (coefficients_.empty()) return result;
    const std::vector<double> t = terms(p);
    for (std::size_t k = 0; k < t.size(); ++k) {
        result.x += t[k] * coefficients_.at<double>(static_cast<int>(k), 0);
        result.y += t[k] * coefficients_.at<double>(static_cast<int>(k), 1);
    }
    return result;
}

}  // namespace orvelle
