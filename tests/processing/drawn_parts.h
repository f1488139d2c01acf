#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace orvelle::testing {

// Binary pictures as the contour search sees them: material white on black.
inline cv::Mat binary_washer(cv::Size size, cv::Point centre, int outer_radius, int hole_radius) {
    cv::Mat binary(size, CV_8UC1, cv::Scalar(0));
    cv::circle(binary, centre, outer_radius, cv::Scalar(255), cv::FILLED);
    cv::circle(binary, centre, hole_radius, cv::Scalar(0), cv::FILLED);
    return binary;
}

// A photograph of the light board: lit board light grey, the part dark,
// holes show the board through.
inline cv::Mat board_with_washer(cv::Size size, cv::Point centre, int outer_radius,
                                 int hole_radius) {
    cv::Mat photo(size, CV_8UC3, cv::Scalar(235, 235, 235));
    cv::circle(photo, centre, outer_radius, cv::Scalar(40, 40, 40), cv::FILLED);
    cv::circle(photo, centre, hole_radius, cv::Scalar(235, 235, 235), cv::FILLED);
    return photo;
}

}  // namespace orvelle::testing
