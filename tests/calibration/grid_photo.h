#pragma once

#include <functional>
#include <opencv2/core.hpp>
#include <vector>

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

namespace orvelle::testing {

// How a camera sees the sheet on the backlit board.
struct PhotoLook {
    int paper = 225;           // grey level of the lit paper
    int ink = 40;              // grey level of the printed lines
    double blur_sigma = 0.8;   // pixels
    double noise_sigma = 2.5;  // grey levels
    unsigned seed = 1;
};

// grid_photo with the paper and ink levels, blur and sensor noise of `look`.
cv::Mat realistic_grid_photo(cv::Size size, double spacing, cv::Point2d origin,
                             const ToSheet& to_sheet, int thickness = 3,
                             const PhotoLook& look = {});

// Where the crossings of that grid show in the photograph (those inside it
// by at least `margin` pixels).
std::vector<cv::Point2d> photographed_crossings(cv::Size size, double spacing, cv::Point2d origin,
                                                const ToSheet& to_sheet, double margin);

// `to_sheet` after turning the camera by `degrees` about the picture centre.
ToSheet tilted(cv::Size size, const ToSheet& to_sheet, double degrees);

// `to_sheet` seen by a camera that leans a little, a homography about the
// picture centre: the right edge lies further away than the left and the
// bottom further than the top, so the corners move by up to about
// `corner_shift` pixels.
ToSheet leaning(cv::Size size, const ToSheet& to_sheet, double corner_shift);

}  // namespace orvelle::testing
