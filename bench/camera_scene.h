#pragma once

#include <functional>
#include <opencv2/core.hpp>

namespace orvelle::bench {

// A camera with a known lens: intrinsic matrix and the five-coefficient
// distortion k1, k2, p1, p2, k3 that OpenCV's calibration estimates.
struct Lens {
    cv::Size size;
    cv::Matx33d matrix;
    cv::Matx<double, 1, 5> distortion;
};

// A lens of focal length `focal` pixels centred on a `size` frame.
Lens make_lens(cv::Size size, double focal, double k1 = 0.0, double k2 = 0.0);

// Maps a point of the board plane (inches; x right, y down) to its ideal,
// undistorted pixel, for a camera at `height` inches above the board point
// `aim`, tilted by `tilt_x` and `tilt_y` degrees (about the board's x and
// y axes) and turned by `roll` degrees about its own axis.
cv::Matx33d board_to_image(const Lens& lens, cv::Point2d aim, double height, double tilt_x,
                           double tilt_y, double roll);
// Same, for a board at a general pose (rotation vector, translation in inches).
cv::Matx33d board_to_image(const Lens& lens, const cv::Vec3d& rvec, const cv::Vec3d& tvec);
// The centre of the camera that the first board_to_image places, board
// inches with z negative above the board: on the camera's axis, `height`
// inches before the aim.
cv::Point3d camera_centre(cv::Point2d aim, double height, double tilt_x, double tilt_y,
                          double roll);

// Brightness of the scene at a board point: 0 black, 1 lit board.
using Shade = std::function<float(double x, double y)>;

// How the photograph is made from the scene.
struct Exposure {
    int supersample = 4;       // samples per pixel side: anti-aliased edges
    double blur_sigma = 0.8;   // optical blur, pixels
    double noise_sigma = 2.0;  // sensor noise, grey levels
    double black = 25.0;       // grey level of shade 0
    double white = 235.0;      // grey level of shade 1
    unsigned seed = 1;
};

// The scene as the lens sees it: each pixel averages the shade over its
// area (through the distortion and the board homography), then blur and
// noise. 8-bit BGR.
cv::Mat photograph(const Lens& lens, const cv::Matx33d& board_to_ideal, const Shade& shade,
                   const Exposure& exposure);

// Board point to distorted pixel, as the camera puts it.
cv::Point2d project(const Lens& lens, const cv::Matx33d& board_to_ideal, cv::Point2d board);

}  // namespace orvelle::bench
