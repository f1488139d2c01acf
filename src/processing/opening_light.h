#pragma once

#include <opencv2/core.hpp>

#include "processing/subpixel_contour.h"

namespace orvelle {

// Openings narrower than this many pixels are sized by the light they let
// through rather than by their located edges: the edge search reads the
// board's grey beyond the edge, which inside them is the far side's blur.
inline constexpr double kNarrowOpeningPixels = 20.0;

// The board's grey over the picture, also where parts hide it: the lit
// board's mean in blocks away from every edge, blocks without board filled
// from their neighbours. `closed` is part white, board black.
class BoardLight {
  public:
    BoardLight(const cv::Mat& grey, const cv::Mat& closed);
    double at(cv::Point2d pixel) const;

  private:
    cv::Mat blocks_;  // CV_64F, one value per block
    double block_ = 1;
};

// Moves the located edge of each narrow opening (those at odd depth in the
// nesting, see group_parts) along its normal until it encloses the light
// the opening lets through: the blur spreads that light but keeps its sum,
// measured against the part's grey around it and the board's behind it.
// An opening with other board or openings within the blur's reach, or with
// pixel points, keeps its edge.
void size_narrow_openings_by_light(SubpixelContourList& edges, const cv::Mat& grey,
                                   const cv::Mat& closed);

}  // namespace orvelle
