// Points carried into the corrected picture land where the picture shows
// them, whichever framing the lens record has.
#include "processing/point_corrections.h"

#include <gtest/gtest.h>

#include "../camera/board_photos.h"
#include "../camera/lens_sets.h"
#include "camera/board_search.h"
#include "camera/calibration.h"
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

}  // namespace
}  // namespace orvelle::testing
