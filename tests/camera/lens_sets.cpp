/*
 * Supplies the calibration tests with sets of board poses and turns a pose into either a rendered
 * photograph or exact corner positions. Both routes go through board_pose(), so the photograph and
 * the true corners for one lens and pose describe the same view.
 */
#include "lens_sets.h"

#include <opencv2/calib3d.hpp>

namespace orvelle::testing {

namespace {

// Squares count as one inch, the unit of the poses, so the board's centre is at (3.5, 4.5).
const PrintedBoard kLetter{7, 9};

// Rotation and translation that put the board's centre at the pose.
void board_pose(const BoardPose& pose, cv::Vec3d& rvec, cv::Vec3d& tvec) {
    // The pose's rotation is an axis-angle vector in radians. Its matrix form is needed only to
    // turn the centre.
    cv::Matx33d rotation;
    cv::Rodrigues(pose.rotation, rotation);
    rvec = pose.rotation;
    // A board point p lands at R * p + t, so t is the pose minus the turned centre. Unrotated at
    // (0, 0, 10), that gives (-3.5, -4.5, 10).
    tvec = cv::Vec3d(pose.x, pose.y, pose.z) -
           rotation * cv::Vec3d(kLetter.cols / 2.0, kLetter.rows / 2.0, 0.0);
}

}  // namespace

// At 12 inches the frame spans about 15.4 x 11.4 inches of board plane; the
// board's inner corners span 6 x 8, so these reach close to every edge.
const std::vector<BoardPose>& well_spread_poses() {
    static const std::vector<BoardPose> poses{
        {{0.2, -0.2, 0.1}, -4.4, -1.8, 12},  {{0.2, 0.2, -0.1}, 4.4, -1.8, 12},
        {{-0.2, -0.2, -0.1}, -4.4, 1.8, 12}, {{-0.2, 0.2, 0.1}, 4.4, 1.8, 12},
        {{0.25, 0.0, 0.0}, 0.0, -1.6, 12},   {{-0.25, 0.0, 0.0}, 0.0, 2.0, 12},
        {{0.0, 0.3, 0.0}, -4.7, 0.0, 12},    {{0.0, -0.3, 0.0}, 4.7, 0.0, 12},
        {{0.0, 0.0, 0.0}, 0.0, 0.0, 10},     {{0.45, 0.1, 0.3}, 0.0, 0.0, 13},
        {{0.05, -0.45, -0.4}, 0.0, 0.0, 13}, {{0.3, 0.3, 1.4}, 0.0, 0.0, 12},
    };
    return poses;
}

const std::vector<BoardPose>& three_central_poses() {
    static const std::vector<BoardPose> poses{
        {{0.0, 0.0, 0.0}, 0.0, 0.0, 16},
        {{0.08, 0.0, 0.05}, 0.5, 0.3, 16.5},
        {{0.0, -0.08, -0.05}, -0.5, -0.3, 15.5},
    };
    return poses;
}

const std::vector<BoardPose>& poses_avoiding_top_right() {
    // In camera axes x runs right and y down, so top right means x > 0 with y < 0. No pose here
    // combines the two; one added later must not either.
    static const std::vector<BoardPose> poses{
        {{0.2, -0.2, 0.1}, -6.3, -3.4, 17}, {{-0.2, -0.2, -0.1}, -6.3, 3.4, 17},
        {{-0.2, 0.2, 0.1}, 6.3, 3.4, 17},   {{-0.25, 0.0, 0.0}, 0.0, 3.8, 17},
        {{0.0, 0.3, 0.0}, -6.5, 0.0, 17},   {{0.25, 0.1, 0.0}, -3.5, -3.5, 17},
        {{-0.1, -0.3, 0.2}, 3.5, 3.5, 17},  {{0.1, 0.3, -0.2}, -3.0, 1.0, 18},
        {{0.3, 0.0, 0.5}, -2.0, 2.0, 18},
    };
    return poses;
}

BoardPhoto letter_view(const TestLens& lens, const BoardPose& pose, int seed) {
    cv::Vec3d rvec;
    cv::Vec3d tvec;
    board_pose(pose, rvec, tvec);
    Lighting light;
    light.seed = seed;
    return photograph_with_lens(lens.frame, kLetter, lens.matrix, lens.distortion, rvec, tvec,
                                light);
}

TrueViews true_views(const TestLens& lens, const std::vector<BoardPose>& poses) {
    std::vector<cv::Point3f> board;
    // Starting at 1 and stopping before the last leaves out the outer border: 6 x 8 = 48 inner
    // corners, x running fastest.
    for (int j = 1; j < kLetter.rows; ++j) {
        for (int i = 1; i < kLetter.cols; ++i) board.emplace_back(float(i), float(j), 0.0f);
    }
    TrueViews views;
    for (const BoardPose& pose : poses) {
        cv::Vec3d rvec;
        cv::Vec3d tvec;
        board_pose(pose, rvec, tvec);
        std::vector<cv::Point2f> corners;
        cv::projectPoints(board, rvec, tvec, cv::Mat(lens.matrix), cv::Mat(lens.distortion),
                          corners);
        // The same board points are repeated for each view because OpenCV's calibration expects
        // one object list per image list.
        views.object_points.push_back(board);
        views.image_points.push_back(corners);
    }
    return views;
}

cv::Mat empty_light_board(const TestLens& lens) {
    return cv::Mat(lens.frame, CV_8UC3, cv::Scalar::all(235));
}

}  // namespace orvelle::testing
