/*
 * Runs the calibration and OpenCV's plain one on the same rendered photographs and measures both
 * against the lens that took them. Photographs come from seeded random poses and lighting, with
 * each pose redrawn until its inner corners fit the wanted part of the frame. The survey then
 * fills one record per set, and a field keeps its default when the run that would supply it fails.
 */
#include "lens_survey.h"

#include <algorithm>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <random>

#include "calibration/calibration.h"
#include "fakes/temp_home.h"

namespace orvelle::testing {

namespace {

// Must match the board size in lens_sets.cpp: board_pose and true_views use that one, while the
// photographs are rendered with this one.
const PrintedBoard kLetter{7, 9};

bool inner_corners_within(const TestLens& lens, const BoardPose& pose, cv::Rect2d area) {
    const TrueViews truth = true_views(lens, {pose});
    return std::all_of(truth.image_points[0].begin(), truth.image_points[0].end(),
                       [&](const cv::Point2f& p) {
                           return p.x >= area.x && p.y >= area.y && p.x <= area.x + area.width &&
                                  p.y <= area.y + area.height;
                       });
}

// A pose whose inner corners stay away from the frame's edges (an inset of
// a fourteenth of the frame), or one reaching toward a corner chosen by
// `corner` (0 to 3) with every inner corner a few px inside the frame.
BoardPose pose_for(const TestLens& lens, BoardReach reach, int corner, std::mt19937& random) {
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_real_distribution<double> share(0.0, 1.0);
    const double width = lens.frame.width;
    const double height = lens.frame.height;
    // For a 2592 x 1944 frame this spans x from about 185 to 2407 and y from about 139 to 1805.
    const cv::Rect2d middle(width / 14, height / 14, width * 12 / 14, height * 12 / 14);
    const cv::Rect2d frame(4, 4, width - 9, height - 9);
    // There is no limit on attempts, so the lens must be able to show all inner corners inside the
    // area at these distances.
    for (;;) {
        const cv::Vec3d tilt(0.35 * unit(random), 0.35 * unit(random), 0.6 * unit(random));
        if (reach == BoardReach::middle) {
            const double z = 12.0 + 4.0 * share(random);
            const BoardPose pose{tilt, 4.0 * unit(random) * z / 12.0, 2.5 * unit(random) * z / 12.0,
                                 z};
            if (inner_corners_within(lens, pose, middle)) return pose;
        } else {
            const double z = 11.0 + 4.0 * share(random);
            // Bit 0 of `corner` picks right over left and bit 1 bottom over top, y pointing down:
            // 0 is top left, 1 top right, 2 bottom left, 3 bottom right.
            const double sx = corner % 2 ? 1.0 : -1.0;
            const double sy = corner / 2 ? 1.0 : -1.0;
            const BoardPose pose{tilt, sx * (2.0 + 5.0 * share(random)) * z / 12.0,
                                 sy * (1.0 + 4.0 * share(random)) * z / 12.0, z};
            if (inner_corners_within(lens, pose, frame)) return pose;
        }
    }
}

}  // namespace

TestLens shop_camera_lens() {
    TestLens lens;
    lens.frame = cv::Size(2592, 1944);
    lens.matrix = cv::Matx33d(2100, 0, 1309, 0, 2108, 962, 0, 0, 1);
    // OpenCV's order is k1, k2, p1, p2, k3, so this lens has tangential terms at indices 2 and 3
    // and a sixth-order term at 4.
    lens.distortion = cv::Vec<double, 5>(-0.27, 0.11, 6e-4, -4e-4, -0.02);
    return lens;
}

std::vector<BoardPhoto> survey_photos(const TestLens& lens, BoardReach reach, int count,
                                      unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> share(0.0, 1.0);
    std::vector<BoardPhoto> photos;
    // Poses and lighting draw from one generator, so an extra draw for one photograph changes all
    // that follow.
    for (int i = 0; i < count; ++i) {
        // Reaching sets still hold a view of the middle now and then.
        const bool central = reach == BoardReach::corners && i % 5 == 4;
        const BoardPose pose = pose_for(lens, central ? BoardReach::middle : reach, i % 4, random);
        cv::Vec3d rvec;
        cv::Vec3d tvec;
        board_pose(pose, rvec, tvec);
        Lighting light;
        light.light_board = 230.0 + 30.0 * share(random);
        light.paper = 200.0 + 20.0 * share(random);
        light.ink = 30.0 + 30.0 * share(random);
        light.noise_sigma = 1.0 + 3.0 * share(random);
        // Sets with different seeds get different noise seeds as long as they hold at most 100
        // photographs: seed 3 uses 300 to 399.
        light.seed = static_cast<int>(seed) * 100 + i;
        photos.push_back(photograph_with_lens(lens.frame, kLetter, lens.matrix, lens.distortion,
                                              rvec, tvec, light));
    }
    return photos;
}

SurveyedSet survey_set(const std::string& name, const TestLens& lens,
                       const std::vector<BoardPhoto>& photos) {
    SurveyedSet set;
    set.name = name;
    set.photos = static_cast<int>(photos.size());
    {
        TempDir folder;
        CameraCalibration calibration(folder.path() / "config");
        std::vector<CalibrationItem> items;
        for (const BoardPhoto& photo : photos) items.emplace_back(photo.image);
        CalibrationResult result;
        {
            StdoutCapture quiet;
            result = calibration.calibrate(items);
        }
        if (result.success && result.quality) {
            set.used = result.quality->views_used();
            set.truth =
                true_remaining_error(lens, *calibration.camera_matrix, *calibration.dist_coeffs);
            if (result.quality->remaining_error) set.estimate = *result.quality->remaining_error;
            // Depends on the wording of the message; rewording it there turns this flag false.
            set.no_warnings = result.message.find("No warnings.") != std::string::npos;
            const cv::Mat& c = *calibration.dist_coeffs;
            set.sixth_order = c.at<double>(4) != 0.0;
            set.tangential = c.at<double>(2) != 0.0 || c.at<double>(3) != 0.0;
        }
    }
    std::vector<cv::Point3f> board;
    // Corners start at (0, 0) here and at (1, 1) in true_views. The shift only changes each view's
    // translation, not the fitted matrix or distortion.
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 6; ++i) board.emplace_back(float(i), float(j), 0.0f);
    std::vector<std::vector<cv::Point3f>> object_points;
    std::vector<std::vector<cv::Point2f>> image_points;
    for (const BoardPhoto& photo : photos) {
        cv::Mat grey;
        cv::cvtColor(photo.image, grey, cv::COLOR_BGR2GRAY);
        std::vector<cv::Point2f> corners;
        // The detector needs the whole 6 x 8 pattern, so a photograph without it is left out of
        // this run only.
        if (!cv::findChessboardCornersSB(grey, cv::Size(6, 8), corners)) continue;
        object_points.push_back(board);
        image_points.push_back(corners);
    }
    set.opencv_used = static_cast<int>(image_points.size());
    if (image_points.size() >= 3) {
        cv::Mat matrix;
        cv::Mat coeffs;
        std::vector<cv::Mat> rotations;
        std::vector<cv::Mat> translations;
        try {
            cv::calibrateCamera(object_points, image_points, lens.frame, matrix, coeffs, rotations,
                                translations);
            set.opencv = true_remaining_error(lens, matrix, coeffs.reshape(1, 1));
        } catch (const cv::Exception&) {
        }
    }
    return set;
}

}  // namespace orvelle::testing
