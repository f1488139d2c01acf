#pragma once

#include <opencv2/core.hpp>
#include <vector>

namespace orvelle {

// A smooth mapping from one set of points onto its partners, for positions
// beyond the points themselves: a homography (a leaning camera) plus a
// low-order polynomial on top (lens residue, paper that does not lie flat).
// The polynomial is held constant beyond a margin around the points, so far
// from them the mapping follows the homography alone instead of a cubic
// running away.
class SmoothMapping {
  public:
    // Least-squares fit taking each `from[i]` to `to[i]`, refitted without
    // the points that lie far off the first fit; `reach` is how far past the
    // points' bounding box the polynomial keeps its shape. Fewer points give
    // a lower order; with too few for any fit, the mapping shifts by the mean
    // offset.
    SmoothMapping(const std::vector<cv::Point2d>& from, const std::vector<cv::Point2d>& to,
                  double reach);

    cv::Point2d operator()(const cv::Point2d& p) const;

  private:
    void fit(const std::vector<cv::Point2d>& from, const std::vector<cv::Point2d>& to);
    cv::Point2d projected(const cv::Point2d& p) const;
    std::vector<double> terms(const cv::Point2d& p) const;

    cv::Matx33d homography_ = cv::Matx33d::eye();
    cv::Point2d centre_;
    double scale_ = 1;
    cv::Point2d low_, high_;  // where the polynomial stops following p
    int order_ = 0;
    cv::Mat coefficients_;  // one column per axis
};

}  // namespace orvelle
