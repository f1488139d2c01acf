#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "camera_scene.h"

namespace orvelle::bench {

// Photographs made in code for the timings, at one camera size: the lens
// has a mild barrel distortion and the camera looks down slightly tilted
// at a field of about 16 x 12 inches.
struct BenchFrames {
    explicit BenchFrames(cv::Size size);
    Lens lens;
    double pixels_per_inch = 0.0;  // near the centre of the field
    cv::Mat part;                  // the 4 x 2 inch plate on the light board
    cv::Mat board;                 // the letter calibration board
    cv::Mat partial_board;         // the same board, half of it out of view
    cv::Mat grid;                  // a printed one-inch grid
    // Ten photographs of the letter board in different positions.
    std::vector<cv::Mat> board_views() const;
};

}  // namespace orvelle::bench
