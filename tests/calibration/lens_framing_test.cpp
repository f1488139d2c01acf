// How a lens calibration frames its undistorted pictures: the density at
// the centre, the region shown, and the framing kept with the record.
#include "calibration/lens_framing.h"

#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "board_photos.h"
#include "calibration/board_search.h"
#include "calibration/calibration.h"
#include "fakes/temp_home.h"
#include "lens_sets.h"
#include "support/picture_limits.h"

namespace orvelle::testing {
namespace {

struct NamedLens {
    const char* name;
    TestLens lens;
};

TestLens lens_with(const cv::Vec<double, 5>& distortion,
                   const cv::Matx33d& matrix = TestLens{}.matrix) {
    TestLens lens;
    lens.matrix = matrix;
    lens.distortion = distortion;
    return lens;
}

std::string lens_name(const ::testing::TestParamInfo<NamedLens>& info) { return info.param.name; }

// The letter board's inner corners in `photo` as the program finds them;
// empty when the board is not found.
std::vector<cv::Point2f> board_corners(const cv::Mat& photo) {
    std::optional<BoardMatch> match = search_board(photo, {cv::Size(6, 8)});
    return match ? match->corners : std::vector<cv::Point2f>{};
}

// Mean spacing of neighbouring corners in the middle 4 x 4 corners of the
// board, px. The block maps onto itself whichever end the search starts
// from, so two searches need not agree on the order.
double central_spacing(const std::vector<cv::Point2f>& corners) {
    const auto at = [&](int column, int row) { return corners[row * 6 + column]; };
    double sum = 0.0;
    int count = 0;
    for (int row = 2; row <= 5; ++row) {
        for (int column = 1; column <= 4; ++column) {
            if (column < 4) sum += cv::norm(at(column + 1, row) - at(column, row)), ++count;
            if (row < 5) sum += cv::norm(at(column, row + 1) - at(column, row)), ++count;
        }
    }
    return sum / count;
}

// The letter board centred on the lens axis, 40 units away, slightly tilted
// and turned, with noise and blur: its middle lies where the lens bends
// nothing.
BoardPhoto centred_board(const TestLens& lens) {
    const cv::Vec3d rotation(0.03, -0.02, 0.2);
    cv::Matx33d turn;
    cv::Rodrigues(rotation, turn);
    const cv::Vec3d tvec = cv::Vec3d(0, 0, 40.0) - turn * cv::Vec3d(3.5, 4.5, 0.0);
    Lighting light;
    light.seed = 5;
    return photograph_with_lens(lens.frame, PrintedBoard{7, 9}, lens.matrix, lens.distortion,
                                rotation, tvec, light);
}

// A lens record of `lens` in `framing`, held in memory only.
CameraCalibration lens_record(const TestLens& lens, LensFraming framing) {
    CameraCalibration engine(TempDir().path());
    engine.camera_matrix = cv::Mat(lens.matrix);
    engine.dist_coeffs = cv::Mat(lens.distortion).reshape(1, 1);
    engine.framing = framing;
    return engine;
}

class NewCalibration : public ::testing::TestWithParam<NamedLens> {};

// The framing a calibration records from now on keeps the camera's own
// density where the lens bends nothing, while the earlier framing shrinks a
// barrel lens's picture by its far corners.
TEST_P(NewCalibration, KeepsTheCameraDensityAtTheCentre) {
    const TestLens& lens = GetParam().lens;
    CameraCalibration engine = lens_record(lens, kNewCalibrationFraming);

    const BoardPhoto board = centred_board(lens);
    const std::vector<cv::Point2f> raw = board_corners(board.image);
    ASSERT_EQ(raw.size(), 48u);
    const cv::Mat undistorted = engine.undistort_image(board.image);
    const std::vector<cv::Point2f> corrected = board_corners(undistorted);
    ASSERT_EQ(corrected.size(), 48u);
    const double ratio = central_spacing(corrected) / central_spacing(raw);
    EXPECT_NEAR(ratio, 1.0, 0.004);

    // The same model in the framing of records without one: what the
    // density check above tells apart.
    engine.framing = LensFraming::all_source_pixels;
    const std::vector<cv::Point2f> shrunk = board_corners(engine.undistort_image(board.image));
    ASSERT_EQ(shrunk.size(), 48u);
    const double earlier = central_spacing(shrunk) / central_spacing(raw);
    if (lens.distortion[0] < 0) {
        EXPECT_LT(earlier, 0.95);
    }
    EXPECT_GT(std::abs(earlier - 1.0), 0.01);
}

INSTANTIATE_TEST_SUITE_P(
    Lenses, NewCalibration,
    ::testing::Values(NamedLens{"barrel", lens_with({-0.22, 0.09, 0.0, 0.0, 0.0})},
                      NamedLens{"pincushion", lens_with({0.12, 0.03, 0.0, 0.0, 0.0})}),
    lens_name);

class CameraDensityFraming : public ::testing::TestWithParam<NamedLens> {};

// Every pixel of the picture shows the frame (no black fill), and on each
// side the picture reaches the frame's own edge (nothing cut that every row
// or column could have shown).
TEST_P(CameraDensityFraming, ShowsTheWholeRegionTheFrameCoversAndNoFill) {
    const TestLens& lens = GetParam().lens;
    CameraCalibration engine = lens_record(lens, LensFraming::camera_density);

    cv::Mat lit = empty_light_board(lens);
    cv::Mat noise(lit.size(), CV_8UC3);
    cv::randn(noise, cv::Scalar::all(0), cv::Scalar::all(2));
    lit -= noise;
    const cv::Mat picture = engine.undistort_image(lit);
    double darkest = 0.0;
    cv::minMaxLoc(picture.reshape(1), &darkest);
    EXPECT_GT(darkest, 200.0) << "black fill in a " << picture.cols << " x " << picture.rows
                              << " picture";

    // A red rim two pixels wide round the frame.
    cv::Mat rimmed = empty_light_board(lens);
    cv::rectangle(rimmed, cv::Rect(cv::Point(0, 0), lens.frame), cv::Scalar(0, 0, 255), 2);
    const cv::Mat shown = engine.undistort_image(rimmed);
    ASSERT_EQ(shown.size(), picture.size());
    const auto rim_on = [&](cv::Rect line) {
        double least_blue = 255.0;
        cv::Mat blue;
        cv::extractChannel(shown(line), blue, 0);
        cv::minMaxLoc(blue, &least_blue);
        return least_blue < 120.0;
    };
    EXPECT_TRUE(rim_on(cv::Rect(0, 0, shown.cols, 1))) << "top";
    EXPECT_TRUE(rim_on(cv::Rect(0, shown.rows - 1, shown.cols, 1))) << "bottom";
    EXPECT_TRUE(rim_on(cv::Rect(0, 0, 1, shown.rows))) << "left";
    EXPECT_TRUE(rim_on(cv::Rect(shown.cols - 1, 0, 1, shown.rows))) << "right";

    // The picture's pixels come out at the calibrated focal length.
    const UndistortedFrame frame = engine.undistorted_geometry(lens.frame);
    EXPECT_EQ(frame.new_matrix.at<double>(0, 0), lens.matrix(0, 0));
    EXPECT_EQ(frame.new_matrix.at<double>(1, 1), lens.matrix(1, 1));
    EXPECT_EQ(frame.map_size, picture.size());
}

INSTANTIATE_TEST_SUITE_P(
    Lenses, CameraDensityFraming,
    ::testing::Values(NamedLens{"barrel", lens_with({-0.22, 0.09, 0.0, 0.0, 0.0})},
                      NamedLens{"pincushion", lens_with({0.12, 0.03, 0.0, 0.0, 0.0})},
                      NamedLens{"tangential_off_centre",
                                lens_with({-0.15, 0.05, 0.002, -0.003, 0.0},
                                          {1000, 0, 600, 0, 1010, 500, 0, 0, 1})},
                      NamedLens{"none", lens_with({0.0, 0.0, 0.0, 0.0, 0.0})}),
    lens_name);

// A model that bends the far corners wildly still gives a picture of
// bounded size, and no empty one.
TEST(LensFraming, WildModelGivesABoundedPicture) {
    const cv::Mat matrix(TestLens{}.matrix);
    for (const cv::Vec<double, 5>& wild :
         {cv::Vec<double, 5>(-0.9, 0.0, 0.0, 0.0, 0.0), cv::Vec<double, 5>(0.5, -3.0, 0, 0, 9.0),
          cv::Vec<double, 5>(-0.22, 0.09, 0.0, 0.0, -5.0)}) {
        SCOPED_TRACE(cv::Mat(wild));
        const UndistortedFrame frame = undistorted_frame(
            matrix, cv::Mat(wild).reshape(1, 1), TestLens{}.frame, LensFraming::camera_density);
        EXPECT_GT(frame.crop.area(), 0);
        EXPECT_LE(frame.map_size.width, 2 * TestLens{}.frame.width);
        EXPECT_LE(frame.map_size.height, 2 * TestLens{}.frame.height);
        EXPECT_EQ(cv::Rect(cv::Point(0, 0), frame.map_size) & frame.crop, frame.crop);
    }
}

// A large frame through a barrelled lens would undistort to a picture above
// the size the program opens; it keeps the camera's density and gives up
// its rim instead.
TEST(LensFraming, LargeBarrelledFrameStaysWithinThePictureLimit) {
    const cv::Size frame(10000, 7500);  // 75 megapixels
    const cv::Matx33d matrix(6000, 0, 5000, 0, 6000, 3750, 0, 0, 1);
    const cv::Mat barrel = (cv::Mat_<double>(1, 5) << -0.3, 0.05, 0.0, 0.0, 0.0);
    const UndistortedFrame undistorted =
        undistorted_frame(cv::Mat(matrix), barrel, frame, LensFraming::camera_density);
    const double pixels = static_cast<double>(undistorted.map_size.area());
    EXPECT_GT(pixels, 0.9 * static_cast<double>(kMaxPicturePixels));
    EXPECT_LE(pixels, static_cast<double>(kMaxPicturePixels));
    EXPECT_EQ(cv::Rect(cv::Point(0, 0), undistorted.map_size) & undistorted.crop, undistorted.crop);
    EXPECT_DOUBLE_EQ(undistorted.new_matrix.at<double>(0, 0), 6000);
    EXPECT_DOUBLE_EQ(undistorted.new_matrix.at<double>(1, 1), 6000);
    // The rim goes evenly: the optical axis stays in the middle of the
    // kept picture of a centred lens.
    EXPECT_NEAR(undistorted.new_matrix.at<double>(0, 2), undistorted.map_size.width / 2.0,
                0.001 * undistorted.map_size.width);
    EXPECT_NEAR(undistorted.new_matrix.at<double>(1, 2), undistorted.map_size.height / 2.0,
                0.001 * undistorted.map_size.height);
}

TEST(LensFraming, NamesReadBackAndUnknownNamesAreNot) {
    for (const LensFraming framing :
         {LensFraming::all_source_pixels, LensFraming::camera_density}) {
        EXPECT_EQ(framing_from_name(framing_name(framing)), framing);
    }
    EXPECT_EQ(framing_from_name(""), std::nullopt);
    EXPECT_EQ(framing_from_name("Camera_Density"), std::nullopt);
}

}  // namespace
}  // namespace orvelle::testing
