// Where the camera stands, recovered from what the board's homography says.
#include "processing/camera_position.h"

#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>

#include "calibration/calibration.h"
#include "fakes/temp_home.h"

namespace orvelle::testing {
namespace {

constexpr double kDegree = CV_PI / 180;

// A camera `height` inches above board point `over`, tilted about the
// board's axes and turned about its own: its centre and the homography it
// sees the board through.
struct Pose {
    cv::Matx33d board_to_camera;
    cv::Vec3d centre;
    cv::Vec3d translation() const { return -(board_to_camera * centre); }
};

Pose pose(cv::Point2d over, double height, double tilt_x, double tilt_y, double roll) {
    cv::Matx33d x, y, z;
    cv::Rodrigues(cv::Vec3d(tilt_x * kDegree, 0, 0), x);
    cv::Rodrigues(cv::Vec3d(0, tilt_y * kDegree, 0), y);
    cv::Rodrigues(cv::Vec3d(0, 0, roll * kDegree), z);
    // Board z points down into the board; the camera sits at negative z.
    return {(x * y * z).t(), cv::Vec3d(over.x, over.y, -height)};
}

cv::Matx33d board_homography(const cv::Matx33d& camera, const Pose& p) {
    const cv::Matx33d& r = p.board_to_camera;
    const cv::Vec3d t = p.translation();
    return camera *
           cv::Matx33d(r(0, 0), r(0, 1), t[0], r(1, 0), r(1, 1), t[1], r(2, 0), r(2, 1), t[2]);
}

TEST(CameraOverBoard, GivesTheCentreOfEveryPose) {
    const cv::Matx33d camera(2400, 0, 1295.5, 0, 2400, 971.5, 0, 0, 1);
    const struct {
        cv::Point2d over;
        double height, tilt_x, tilt_y, roll;
    } cases[] = {{{8, 6}, 22, 0, 0, 0},
                 {{8, 6}, 22, 6, -4, 1.5},
                 {{-3, 15}, 18, -12, 9, 90},
                 {{2, 2}, 40, 1, 1, -30},
                 {{8, 6}, 9, 20, 0, 180}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        const Pose p = pose(c.over, c.height, c.tilt_x, c.tilt_y, c.roll);
        // Any scale of the homography describes the same view.
        for (const double scale : {1.0, -0.002, 350.0}) {
            const std::optional<CameraPosition> found =
                camera_over_board(camera, board_homography(camera, p) * scale);
            ASSERT_TRUE(found.has_value());
            EXPECT_NEAR(found->height, c.height, 1e-9);
            EXPECT_NEAR(found->nadir.x, c.over.x, 1e-9);
            EXPECT_NEAR(found->nadir.y, c.over.y, 1e-9);
        }
    }
    // A board seen from below the board plane (its axes mirrored) or a
    // homography that is no view at all has no camera above it.
    const Pose below = pose({8, 6}, 22, 0, 0, 0);
    const cv::Matx33d mirrored =
        board_homography(camera, below) * cv::Matx33d(1, 0, 0, 0, -1, 0, 0, 0, 1);
    EXPECT_FALSE(camera_over_board(camera, mirrored).has_value());
    EXPECT_FALSE(camera_over_board(camera, cv::Matx33d::zeros()).has_value());
}

TEST(CameraFromCorrections, ComesFromTheLensAndThePerspectiveTogether) {
    const TempDir dir;
    CameraCalibration lens(dir.path());
    const cv::Matx33d camera(1800, 0, 959.5, 0, 1800, 719.5, 0, 0, 1);
    const cv::Size frame(1920, 1440);
    const double density = 100;

    // The perspective correction a camera at a known place gives: the
    // lens-corrected picture warped onto the board at `density`, the board
    // point (1, 1) at the warp's origin.
    const Pose p = pose({8.6, 6}, 20, 6, -4, 1.5);
    const auto warp_for = [&](const CameraCalibration& engine) {
        const UndistortedFrame geometry = engine.undistorted_geometry(frame);
        cv::Matx33d corrected;
        geometry.new_matrix.convertTo(cv::Mat(3, 3, CV_64F, corrected.val), CV_64F);
        corrected(0, 2) -= geometry.crop.x;
        corrected(1, 2) -= geometry.crop.y;
        const cv::Matx33d board_to_warp(density, 0, -density, 0, density, -density, 0, 0, 1);
        return PerspectiveWarp{cv::Mat(board_to_warp * board_homography(corrected, p).inv()),
                               cv::Size(1600, 1000)};
    };

    EXPECT_EQ(camera_from_corrections(nullptr, std::nullopt, density).unknown,
              "no lens calibration");
    lens.camera_matrix = cv::Mat(camera);
    lens.dist_coeffs = (cv::Mat_<double>(1, 5) << -0.2, 0.05, 0, 0, 0);
    lens.framing = LensFraming::camera_density;
    EXPECT_EQ(camera_from_corrections(&lens, std::nullopt, density).unknown,
              "no perspective correction");
    const PerspectiveWarp warp = warp_for(lens);
    EXPECT_NE(
        camera_from_corrections(&lens, warp, density).unknown.find("does not record the size"),
        std::string::npos);

    for (const LensFraming framing :
         {LensFraming::camera_density, LensFraming::all_source_pixels}) {
        SCOPED_TRACE(framing_name(framing));
        lens.framing = framing;
        lens.quality = CalibrationQuality{};
        lens.quality->image_size = frame;
        const CameraPlacement placement = camera_from_corrections(&lens, warp_for(lens), density);
        ASSERT_TRUE(placement.position.has_value()) << placement.unknown;
        EXPECT_NEAR(placement.position->height, 20, 1e-6);
        // In the warped picture's inches: the board point (1, 1) is its origin.
        EXPECT_NEAR(placement.position->nadir.x, 7.6, 1e-6);
        EXPECT_NEAR(placement.position->nadir.y, 5.0, 1e-6);
        EXPECT_EQ(camera_position_text(placement, LengthUnit::inches),
                  "Camera position: 20.0 in above the board, over (7.6, 5.0) in");
        EXPECT_EQ(camera_position_text(placement, LengthUnit::millimetres),
                  "Camera position: 508 mm above the board, over (193, 127) mm");
    }
}

}  // namespace
}  // namespace orvelle::testing
