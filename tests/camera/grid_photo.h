#pragma once

#include <functional>
#include <opencv2/core.hpp>

namespace orvelle::testing {

// Where on the perfect sheet a photograph's pixel looks.
using ToSheet = std::function<cv::Point2d(const cv::Point2d& pixel)>;

// A photograph of a printed grid: black lines `thickness` pixels wide every
// `spacing` pixels from `origin` on white paper, seen through `to_sheet`.
cv::Mat grid_photo(cv::Size size, double spacing, cv::Point2d origin, const ToSheet& to_sheet,
                   int thickness = 3);

// No distortion at all.
cv::Point2d undistorted(const cv::Point2d& pixel);

// A smooth barrel-like distortion about the picture's centre, moving the
// corners by about `corner_shift` pixels.
ToSheet barrel(cv::Size size, double corner_shift);

// A smooth bulge, largest in the middle (`amplitude` pixels) and nothing at
// the borders, as paper that does not lie flat.
ToSheet bulge(cv::Size size, double amplitude);

}  // namespace orvelle::testing
