#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "board_photos.h"
#include "calibration/calibration_quality.h"

namespace orvelle::testing {

// The camera the rendered calibration sets are taken with: a 1280 x 960
// frame with clear barrel distortion.
struct TestLens {
    cv::Size frame{1280, 960};
    cv::Matx33d matrix{1000, 0, 652, 0, 1010, 466, 0, 0, 1};
    cv::Vec<double, 5> distortion{-0.22, 0.09, 0.0, 0.0, 0.0};
};

// Where the letter board lies in front of the camera: its rotation, and the
// position of its centre in inches (z is the distance from the lens).
struct BoardPose {
    cv::Vec3d rotation;
    double x, y, z;
};

// Rotation and translation that put the letter board's centre at the pose.
void board_pose(const BoardPose& pose, cv::Vec3d& rvec, cv::Vec3d& tvec);

// Twelve views spread over the whole frame: the four corners, the four
// edges, the centre and three steep tilts.
const std::vector<BoardPose>& well_spread_poses();
// Three nearly frontal views near the centre: a close fit that says little.
const std::vector<BoardPose>& three_central_poses();
// Nine views that stay away from the frame's top-right quarter.
const std::vector<BoardPose>& poses_avoiding_top_right();

// Twelve views of the ChArUco letter board reaching into the frame's corners
// and edges, most of them partly outside the frame.
const std::vector<BoardPose>& charuco_reaching_poses();
// Checkerboard views whose outer board corners come within a few pixels of
// the frame's edges, with some wholly inside and some partly outside.
const std::vector<BoardPose>& edge_hugging_poses();
// `count` views at random places and tilts over the frame (seeded), the
// board's centre always in view.
std::vector<BoardPose> random_poses(int count, unsigned seed);
// `count` random views (seeded) that show the whole letter board, its inner
// corners at least 90 px inside the frame.
std::vector<BoardPose> whole_board_poses(int count, unsigned seed);

// The letter board (7 x 9 squares) at `pose`, through the test lens, with
// sensor noise and blur.
BoardPhoto letter_view(const TestLens& lens, const BoardPose& pose, int seed);
// The same with the ChArUco letter board.
BoardPhoto charuco_view(const TestLens& lens, const BoardPose& pose, int seed);

// The error of a fitted lens model where it matters: at the corners and the
// centre of the corrected picture, after the homography that best maps the
// true lens's corrected picture onto the fitted one (a perspective
// correction takes that up), px; the largest of the five.
double true_remaining_error(const TestLens& lens, const cv::Mat& matrix, const cv::Mat& coeffs);

// The true corners of the letter board at each pose, as the lens puts them,
// with the board points that belong to them (inner corners, unit squares).
struct TrueViews {
    std::vector<std::vector<cv::Point3f>> object_points;
    std::vector<std::vector<cv::Point2f>> image_points;
};
TrueViews true_views(const TestLens& lens, const std::vector<BoardPose>& poses);

// The corners of `poses` as `lens` puts them, each moved by sensor-like
// noise of `sigma` px; corners outside the frame are left out, as a ChArUco
// board's are, and views with fewer than 8 left are dropped.
CalibrationViews noisy_views(const TestLens& lens, const std::vector<BoardPose>& poses,
                             double sigma, unsigned seed);

// A frame of the bare light board.
cv::Mat empty_light_board(const TestLens& lens);

}  // namespace orvelle::testing
