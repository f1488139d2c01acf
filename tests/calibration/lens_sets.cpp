/*
 * Makes synthetic calibration input for a known lens, so that a fitted calibration can be measured
 * against the truth. Board poses, fixed or drawn from a seed, go either to a renderer that returns
 * photographs or to a projection that returns exact corner positions, with noise added on request.
 * Both routes turn a pose into rotation and translation through the same helper, so photographs
 * and computed corners agree on where the board lies. A separate measure compares a fitted matrix
 * and distortion with the true lens and gives one error in pixels.
 */
#include "lens_sets.h"

#include <algorithm>
#include <opencv2/calib3d.hpp>
#include <random>

#include "calibration/remaining_error.h"

namespace orvelle::testing {

namespace {

const PrintedBoard kLetter{7, 9};

}  // namespace

// A board point X lands at rotation * X + tvec, with the board's origin at its outer corner.
// Subtracting the rotated centre (3.5, 4.5, 0) puts the centre on the pose: untilted at (0, 0,
// 12), tvec is (-3.5, -4.5, 12).
void board_pose(const BoardPose& pose, cv::Vec3d& rvec, cv::Vec3d& tvec) {
    cv::Matx33d rotation;
    cv::Rodrigues(pose.rotation, rotation);
    rvec = pose.rotation;
    tvec = cv::Vec3d(pose.x, pose.y, pose.z) -
           rotation * cv::Vec3d(kLetter.cols / 2.0, kLetter.rows / 2.0, 0.0);
}

// At 12 inches the frame spans about 15.4 x 11.4 inches of board plane; the
// board's inner corners span 6 x 8, so these reach close to every edge.
const std::vector<BoardPose>& well_spread_poses() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid; the other fixed sets work alike.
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
    // At 16 inches a square is about 62 px wide (1000 / 16), so the board covers some 440 of the
    // 1280 px across and no corners come near the frame's sides.
    static const std::vector<BoardPose> poses{
        {{0.0, 0.0, 0.0}, 0.0, 0.0, 16},
        {{0.08, 0.0, 0.05}, 0.5, 0.3, 16.5},
        {{0.0, -0.08, -0.05}, -0.5, -0.3, 15.5},
    };
    return poses;
}

const std::vector<BoardPose>& poses_avoiding_top_right() {
    // Camera x runs right and y down, so the top-right quarter has positive x and negative y; no
    // centre here combines the two.
    static const std::vector<BoardPose> poses{
        {{0.2, -0.2, 0.1}, -6.3, -3.4, 17}, {{-0.2, -0.2, -0.1}, -6.3, 3.4, 17},
        {{-0.2, 0.2, 0.1}, 6.3, 3.4, 17},   {{-0.25, 0.0, 0.0}, 0.0, 3.8, 17},
        {{0.0, 0.3, 0.0}, -6.5, 0.0, 17},   {{0.25, 0.1, 0.0}, -3.5, -3.5, 17},
        {{-0.1, -0.3, 0.2}, 3.5, 3.5, 17},  {{0.1, 0.3, -0.2}, -3.0, 1.0, 18},
        {{0.3, 0.0, 0.5}, -2.0, 2.0, 18},
    };
    return poses;
}

// At 12 inches the frame spans about +-7.7 x +-5.7 inches; centres beyond
// +-4 x +-2 put part of the 7 x 9 inch board outside.
const std::vector<BoardPose>& charuco_reaching_poses() {
    static const std::vector<BoardPose> poses{
        {{0.2, -0.2, 0.1}, -6.0, -4.3, 12},  {{0.2, 0.2, -0.1}, 6.0, -4.3, 12},
        {{-0.2, -0.2, -0.1}, -6.0, 4.3, 12}, {{-0.2, 0.2, 0.1}, 6.0, 4.3, 12},
        {{0.3, 0.0, 0.0}, 0.0, -4.6, 12},    {{-0.3, 0.0, 0.0}, 0.0, 4.6, 12},
        {{0.0, 0.3, 0.0}, -7.3, 0.0, 12},    {{0.0, -0.3, 0.0}, 7.3, 0.0, 12},
        {{0.0, 0.0, 0.0}, 0.0, 0.0, 11},     {{0.45, 0.1, 0.3}, -2.0, -1.0, 13},
        {{0.05, -0.45, -0.4}, 2.0, 1.0, 13}, {{0.3, 0.3, 1.4}, 0.0, 0.0, 12},
    };
    return poses;
}

// The board's outer corner is one square beyond its outer inner corner: at
// 12 inches and x 4.35 the outer edge lies about 4 px inside the frame.
const std::vector<BoardPose>& edge_hugging_poses() {
    static const std::vector<BoardPose> poses{
        {{0.0, 0.0, 0.0}, -4.1, -1.2, 12.5}, {{0.0, 0.0, 0.0}, 4.1, 1.2, 12.5},
        {{0.1, -0.1, 0.0}, -4.3, 1.0, 13},   {{-0.1, 0.1, 0.0}, 4.3, -1.0, 13},
        {{0.2, 0.0, 0.0}, 0.0, -1.4, 12},    {{-0.2, 0.0, 0.0}, 0.0, 1.4, 12},
    };
    return poses;
}

std::vector<BoardPose> random_poses(int count, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<BoardPose> poses;
    for (int i = 0; i < count; ++i) {
        const double z = 12.0 + 1.5 * unit(random);
        // x and y grow with z so that the spread in the picture does not depend on distance: 5.5
        // inches at z 12 and 6.19 at z 13.5 both lie about 458 px from the principal point, before
        // distortion.
        poses.push_back({{0.35 * unit(random), 0.35 * unit(random), 0.5 * unit(random)},
                         5.5 * unit(random) * z / 12.0,
                         3.8 * unit(random) * z / 12.0,
                         z});
    }
    return poses;
}

std::vector<BoardPose> whole_board_poses(int count, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const TestLens lens;
    constexpr float kMargin = 90.0f;
    std::vector<BoardPose> poses;
    // Draws poses until `count` have passed the margin test, so rejected draws also advance the
    // generator. The test uses the default TestLens; for another lens the margin is not assured.
    while (static_cast<int>(poses.size()) < count) {
        const double z = 12.0 + 2.5 * unit(random);
        const BoardPose pose{{0.4 * unit(random), 0.4 * unit(random), 0.5 * unit(random)},
                             4.5 * unit(random) * z / 12.0,
                             2.5 * unit(random) * z / 12.0,
                             z};
        const TrueViews truth = true_views(lens, {pose});
        const bool inside = std::all_of(
            truth.image_points[0].begin(), truth.image_points[0].end(), [&](const cv::Point2f& p) {
                return p.x > kMargin && p.y > kMargin && p.x < lens.frame.width - kMargin &&
                       p.y < lens.frame.height - kMargin;
            });
        if (inside) poses.push_back(pose);
    }
    return poses;
}

namespace {

// The board must measure 7 x 9 squares like kLetter, because board_pose centres by that size.
// Apart from the seed, the lighting keeps its defaults.
BoardPhoto view_of(const TestLens& lens, const BoardPose& pose, int seed, PrintedBoard board) {
    cv::Vec3d rvec;
    cv::Vec3d tvec;
    board_pose(pose, rvec, tvec);
    Lighting light;
    light.seed = seed;
    return photograph_with_lens(lens.frame, board, lens.matrix, lens.distortion, rvec, tvec, light);
}

}  // namespace

BoardPhoto letter_view(const TestLens& lens, const BoardPose& pose, int seed) {
    return view_of(lens, pose, seed, kLetter);
}

BoardPhoto charuco_view(const TestLens& lens, const BoardPose& pose, int seed) {
    return view_of(lens, pose, seed, PrintedBoard{kLetter.cols, kLetter.rows, true});
}

double true_remaining_error(const TestLens& lens, const cv::Mat& matrix, const cv::Mat& coeffs) {
    const CorrectedPictureGrid grid = corrected_picture_grid(lens.frame, matrix, coeffs);
    // The default of undistortPoints stops after a few iterations; the tighter limit keeps its own
    // inaccuracy out of the measured error.
    const cv::TermCriteria exact(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 200, 1e-14);
    // Both corrected pictures in the fitted camera's pixels.
    std::vector<cv::Point2f> fitted;
    std::vector<cv::Point2f> truth;
    cv::undistortPoints(grid.frame_points, fitted, matrix, coeffs, cv::noArray(), matrix, exact);
    cv::undistortPoints(grid.frame_points, truth, cv::Mat(lens.matrix), cv::Mat(lens.distortion),
                        cv::noArray(), matrix, exact);
    // Method 0 is a least-squares fit over all grid points, not just the probes. Without
    // distortion in either lens, a wrong focal length only scales the picture, so the homography
    // absorbs it and the error is about 0.
    const cv::Mat homography = cv::findHomography(truth, fitted, 0);
    std::vector<cv::Point2f> mapped;
    cv::perspectiveTransform(truth, mapped, homography);
    double worst = 0.0;
    for (const std::size_t probe : grid.probes)
        worst = std::max(worst, cv::norm(mapped[probe] - fitted[probe]));
    return worst;
}

TrueViews true_views(const TestLens& lens, const std::vector<BoardPose>& poses) {
    std::vector<cv::Point3f> board;
    // Counting from 1 skips the board's outer edge: 6 x 8 = 48 inner corners, x running fastest.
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
        views.object_points.push_back(board);
        views.image_points.push_back(corners);
    }
    return views;
}

CalibrationViews noisy_views(const TestLens& lens, const std::vector<BoardPose>& poses,
                             double sigma, unsigned seed) {
    const TrueViews truth = true_views(lens, poses);
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    CalibrationViews views;
    for (std::size_t v = 0; v < truth.image_points.size(); ++v) {
        std::vector<cv::Point2f> image;
        std::vector<cv::Point3f> board;
        for (std::size_t i = 0; i < truth.image_points[v].size(); ++i) {
            const cv::Point2f p = truth.image_points[v][i];
            // The true position decides, before noise is added, so a kept corner may end up
            // slightly outside the frame. Its board point is stored in the same pass, which keeps
            // both lists paired by index.
            if (p.x < 0 || p.y < 0 || p.x > lens.frame.width - 1 || p.y > lens.frame.height - 1)
                continue;
            image.emplace_back(static_cast<float>(p.x + noise(random)),
                               static_cast<float>(p.y + noise(random)));
            board.push_back(truth.object_points[v][i]);
        }
        // Dropping a view shifts the later ones, so the result's indices need not match those of
        // `poses`.
        if (image.size() < 8) continue;
        views.image_points.push_back(std::move(image));
        views.object_points.push_back(std::move(board));
    }
    return views;
}

cv::Mat empty_light_board(const TestLens& lens) {
    return cv::Mat(lens.frame, CV_8UC3, cv::Scalar::all(235));
}

}  // namespace orvelle::testing
