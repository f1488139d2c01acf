// Points carried into the corrected picture land where the picture shows
// them, whichever framing the lens record has.
#include "corrections/point_corrections.h"

#include <gtest/gtest.h>

#include "../calibration/board_photos.h"
#include "../calibration/lens_sets.h"
#include "calibration/board_search.h"
#include "calibration/calibration.h"
#include "calibration/spatial_calibration.h"
#include "fakes/temp_home.h"

namespace orvelle::testing {
namespace {

class PointsThroughTheLens : public ::testing::TestWithParam<LensFraming> {};

TEST_P(PointsThroughTheLens, LandWhereTheUndistortedPictureShowsThem) {
    const TestLens lens;
    CameraCalibration engine(TempDir().path());
    engine.camera_matrix = cv::Mat(lens.matrix);
    engine.dist_coeffs = cv::Mat(lens.distortion).reshape(1, 1);
    engine.framing = GetParam();
    Corrections corrections;
    corrections.lens = &engine;

    // Boards all over the frame, out to where the lens bends most; those the
    // crop cuts are not shown whole and are left out.
    int compared = 0;
    for (std::size_t view = 0; view < well_spread_poses().size(); ++view) {
        SCOPED_TRACE(view);
        const BoardPhoto photo = letter_view(lens, well_spread_poses()[view], 40 + int(view));
        const cv::Mat picture = correct_capture(photo.image, corrections);
        const std::optional<BoardMatch> shown = search_board(picture, {cv::Size(6, 8)});
        if (!shown) continue;
        ++compared;

        const std::vector<cv::Point2d> truth(photo.corners.begin(), photo.corners.end());
        const std::vector<cv::Point2d> carried =
            correct_points(truth, photo.image.size(), corrections);
        const std::vector<cv::Point2f> landed(carried.begin(), carried.end());
        EXPECT_LT(corner_error(shown->corners, landed), 0.2);
    }
    EXPECT_GE(compared, 8);
}

INSTANTIATE_TEST_SUITE_P(Framings, PointsThroughTheLens,
                         ::testing::Values(LensFraming::all_source_pixels,
                                           LensFraming::camera_density),
                         [](const auto& info) { return std::string(framing_name(info.param)); });

// Corners found in a capture are given back as corners of the photo: the
// way back through map, warp and lens lands where the way there started.
TEST(PhotoPoints, UndoWhatCorrectPointsDoes) {
    const TestLens lens;
    TempDir folder;
    CameraCalibration engine(folder.path());
    engine.camera_matrix = cv::Mat(lens.matrix);
    engine.dist_coeffs = cv::Mat(lens.distortion).reshape(1, 1);
    const cv::Size frame(1280, 960);
    const cv::Size lens_out = engine.undistorted_geometry(frame).crop.size();
    // A gently bent grid map over the warp's output, and a tilted warp.
    const PerspectiveWarp warp{
        cv::Mat(cv::Matx33d(1.02, 0.03, -30, -0.02, 0.98, -12, 1e-5, 2e-5, 1)), {1100, 800}};
    SpatialCalibration spatial(folder.path());
    for (const bool after_warp : {false, true}) {
        SCOPED_TRACE(after_warp);
        const cv::Size map_size = after_warp ? warp.size : lens_out;
        cv::Mat map_x(map_size, CV_32F), map_y(map_size, CV_32F);
        for (int y = 0; y < map_size.height; ++y) {
            for (int x = 0; x < map_size.width; ++x) {
                map_x.at<float>(y, x) = static_cast<float>(x + 3.0 * std::sin(y / 150.0));
                map_y.at<float>(y, x) = static_cast<float>(y + 2.0 * std::cos(x / 170.0));
            }
        }
        spatial.map_x = map_x;
        spatial.map_y = map_y;
        spatial.is_calibrated_flag = true;
        spatial.measured_after_perspective = after_warp;
        Corrections corrections;
        corrections.lens = &engine;
        corrections.spatial = &spatial;
        corrections.perspective = warp;
        const std::vector<cv::Point2d> photo{{300.5, 250.25}, {900, 260}, {880, 700}, {320, 690}};
        const std::vector<cv::Point2d> back =
            photo_points(correct_points(photo, frame, corrections), frame, corrections);
        ASSERT_EQ(back.size(), photo.size());
        for (std::size_t i = 0; i < photo.size(); ++i)
            EXPECT_LT(cv::norm(back[i] - photo[i]), 0.05);
    }
}

}  // namespace
}  // namespace orvelle::testing
