#pragma once

#include <opencv2/core.hpp>
#include <vector>

namespace orvelle::testing {

// How a photograph of the printed perspective target is taken.
struct PatternShot {
    cv::Size photo_size{1920, 1080};
    // Where the target's corners (top-left, top-right, bottom-right,
    // bottom-left) lie in the photograph; they fix the homography.
    cv::Point2d corners[4] = {{250, 180}, {1650, 140}, {1700, 960}, {200, 1000}};
    double blur_sigma = 1.0;   // optical blur, photo pixels
    double noise_sigma = 3.0;  // sensor noise, grey levels
    int board = 225;           // grey level of the lit board around the sheet
    unsigned seed = 7;
};

// The program's own perspective target PDF, rendered by poppler in colour,
// and seen as `shot` says: bilinear warp at twice the size averaged down, so
// thin lines are not aliased, then blur and noise. 8-bit BGR.
cv::Mat pattern_photo(const PatternShot& shot);

}  // namespace orvelle::testing
