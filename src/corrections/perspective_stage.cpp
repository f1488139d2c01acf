/*
 * Warps a picture with a perspective matrix and carries points through the same matrix or back
 * through its inverse. The constructor prepares a second, output-to-input matrix that the partial
 * route shares: reads uses it to find the input rectangle the output draws on, and apply_part
 * renders the whole output from that rectangle alone. The corner passed to apply_part has to be
 * the top left of the cut that was made, or the picture shifts.
 */
#include "corrections/perspective_stage.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "corrections/picture_history.h"

namespace orvelle {

cv::Mat warp_perspective(const cv::Mat& picture, const PerspectiveWarp& warp) {
    cv::Mat warped;
    cv::warpPerspective(picture, warped, warp.matrix, warp.size);
    return warped;
}

PerspectiveStage::PerspectiveStage(const PerspectiveWarp& warp) : warp_(warp) {
    // Any other shape leaves inverse_ empty, which takes_part reports as false. A singular matrix
    // inverts to all zeros, so reads then finds w = 0 and asks for the whole input.
    if (warp.matrix.size() == cv::Size(3, 3) && warp.matrix.channels() == 1) {
        warp.matrix.convertTo(inverse_, CV_64F);
        cv::invert(inverse_, inverse_);
    }
}

cv::Mat PerspectiveStage::apply(cv::Mat picture) const { return warp_perspective(picture, warp_); }

void PerspectiveStage::forward(std::vector<cv::Point2d>& points, cv::Size) const {
    std::vector<cv::Point2d> warped;
    cv::perspectiveTransform(points, warped, warp_.matrix);
    points = std::move(warped);
}

void PerspectiveStage::backward(std::vector<cv::Point2d>& points, cv::Size) const {
    std::vector<cv::Point2d> unwarped;
    cv::perspectiveTransform(points, unwarped, warp_.matrix.inv());
    points = std::move(unwarped);
}

void PerspectiveStage::note(PictureHistory& history) const { history.perspective = true; }

cv::Rect PerspectiveStage::reads(cv::Size size) const {
    const cv::Mat& inverse = inverse_;
    const cv::Size output = warp_.size;
    const cv::Rect whole(cv::Point(), size);
    const double xs[] = {0.0, output.width - 1.0};
    const double ys[] = {0.0, output.height - 1.0};
    double left = HUGE_VAL, top = HUGE_VAL, right = -HUGE_VAL, bottom = -HUGE_VAL;
    for (const double x : xs) {
        for (const double y : ys) {
            // w is linear over the output, so if it is positive at all four corners it is positive
            // everywhere between them, and the box of the mapped corners encloses everything the
            // output reads.
            const double w = inverse.at<double>(2, 0) * x + inverse.at<double>(2, 1) * y +
                             inverse.at<double>(2, 2);
            if (!(w > 0.0)) return whole;
            const double u = (inverse.at<double>(0, 0) * x + inverse.at<double>(0, 1) * y +
                              inverse.at<double>(0, 2)) /
                             w;
            const double v = (inverse.at<double>(1, 0) * x + inverse.at<double>(1, 1) * y +
                              inverse.at<double>(1, 2)) /
                             w;
            left = std::min(left, u);
            right = std::max(right, u);
            top = std::min(top, v);
            bottom = std::max(bottom, v);
        }
    }
    // Bilinear reads reach the next pixel; two more keep clear of rounding.
    constexpr double kReach = 3.0;
    // A box spanning four or more times the input, such as 800 columns for a picture 200 wide,
    // saves nothing and counts as the whole.
    if (!(right - left < 4.0 * size.width && bottom - top < 4.0 * size.height)) return whole;
    // With corners mapped to u = 50 and u = 149 in a picture 200 wide, from.x is 47 and to.x is
    // 152. The right edge is exclusive, so columns 47 to 151 are read.
    const cv::Point from(static_cast<int>(std::max(std::floor(left - kReach), -1.0)),
                         static_cast<int>(std::max(std::floor(top - kReach), -1.0)));
    const cv::Point to(static_cast<int>(std::min(std::ceil(right + kReach), size.width + 1.0)),
                       static_cast<int>(std::min(std::ceil(bottom + kReach), size.height + 1.0)));
    const cv::Rect source = cv::Rect(from, to) & whole;
    // A warp that reads nothing of the picture still makes its black output.
    return source.empty() ? whole : source;
}

cv::Mat PerspectiveStage::apply_part(const cv::Mat& part, cv::Point corner) const {
    // The same inverse map, moved by the part's corner.
    cv::Mat moved = inverse_.clone();
    // Subtracting corner times the bottom row lowers the result after the division by w by exactly
    // the corner: with corner.x = 47, a source position of 50 becomes 3 in the part. The bottom
    // row itself stays as it is.
    for (int c = 0; c < 3; ++c) {
        moved.at<double>(0, c) -= corner.x * inverse_.at<double>(2, c);
        moved.at<double>(1, c) -= corner.y * inverse_.at<double>(2, c);
    }
    cv::Mat warped;
    // WARP_INVERSE_MAP is needed because the matrix already leads from output to input; without it
    // OpenCV would invert it again.
    cv::warpPerspective(part, warped, moved, warp_.size, cv::INTER_LINEAR | cv::WARP_INVERSE_MAP);
    return warped;
}

}  // namespace orvelle
