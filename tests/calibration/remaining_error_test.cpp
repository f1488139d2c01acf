// The remaining-error estimate of a lens calibration against the true error
// of the fitted model, on rendered photo sets of 5 to 20 views taken with a
// known lens.
#include "calibration/remaining_error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <opencv2/calib3d.hpp>
#include <optional>
#include <random>
#include <string>

#include "calibration/calibration.h"
#include "fakes/temp_home.h"
#include "lens_sets.h"

namespace orvelle::testing {
namespace {

const TestLens kLens;

// Over many sets the true error of one set scatters widely about its
// typical value (it is the largest of five correlated distances); an honest
// estimate sits at the middle of that scatter, so that about as many sets
// come out above it as below, and most within a factor of 2.
TEST(RemainingErrorTest, TheEstimateIsTheTypicalTrueErrorOfSetsOf5To20Views) {
    for (const int count : {5, 9, 20}) {
        SCOPED_TRACE(::testing::Message() << count << " views");
        std::vector<double> ratios;
        for (unsigned trial = 0; trial < 12; ++trial) {
            const CalibrationViews views = noisy_views(
                kLens, random_poses(count, 1000 + 7 * trial + static_cast<unsigned>(count)), 0.1,
                trial);
            cv::Mat matrix;
            cv::Mat coeffs;
            std::vector<cv::Mat> rotations;
            std::vector<cv::Mat> translations;
            cv::calibrateCamera(views.object_points, views.image_points, kLens.frame, matrix,
                                coeffs, rotations, translations);
            const std::optional<double> estimate = estimate_remaining_error(
                LensFit{views, kLens.frame, matrix, coeffs, rotations, translations});
            ASSERT_TRUE(estimate.has_value());
            ratios.push_back(*estimate / true_remaining_error(kLens, matrix, coeffs));
        }
        std::sort(ratios.begin(), ratios.end());
        const double median = (ratios[5] + ratios[6]) / 2.0;
        EXPECT_GT(median, 0.5);
        EXPECT_LT(median, 2.0);
        const auto within = std::count_if(ratios.begin(), ratios.end(),
                                          [](double r) { return r >= 0.5 && r <= 2.0; });
        EXPECT_GE(within, 5);
    }
}

// A calibration from rendered photographs of the letter board at `poses`
// (photo seeds from `first_seed` on), with its estimate and the fitted
// lens's true error; no estimate when the calibration failed.
struct JudgedCalibration {
    std::string message;
    int views = 0;
    std::optional<double> estimate;
    double truth = 0.0;
};

JudgedCalibration calibrate_rendered(const std::vector<BoardPose>& poses, int first_seed) {
    std::vector<CalibrationItem> photos;
    for (std::size_t i = 0; i < poses.size(); ++i)
        photos.emplace_back(letter_view(kLens, poses[i], first_seed + static_cast<int>(i)).image);
    TempDir folder;
    CameraCalibration engine(folder.path() / "config");
    CalibrationResult result;
    {
        StdoutCapture out;
        result = engine.calibrate(photos);
    }
    JudgedCalibration judged;
    judged.message = result.message;
    if (!result.success) return judged;
    judged.views = result.quality->views_used();
    judged.estimate = result.quality->remaining_error;
    judged.truth = true_remaining_error(kLens, *engine.camera_matrix, *engine.dist_coeffs);
    return judged;
}

TEST(RemainingErrorTest, RenderedSetsGetEstimatesOfTheRightSize) {
    // Three nearly frontal views leave the lens far off (some px even with
    // the terms they cannot pin down held at 0), twelve spread ones pin it
    // down; the estimate tells them apart by the true error's size.
    const struct {
        const std::vector<BoardPose>& poses;
        double low, high;  // px
    } sets[] = {{three_central_poses(), 3.0, 500.0}, {well_spread_poses(), 0.01, 0.3}};
    for (const auto& set : sets) {
        const JudgedCalibration judged = calibrate_rendered(set.poses, 1);
        ASSERT_TRUE(judged.estimate.has_value()) << judged.message;
        EXPECT_GT(*judged.estimate, set.low) << "true " << judged.truth;
        EXPECT_LT(*judged.estimate, set.high) << "true " << judged.truth;
        EXPECT_GT(judged.truth, set.low / 4);
        EXPECT_LT(judged.truth, set.high);
    }
}

TEST(RemainingErrorTest, RenderedSetsOf5To20PhotosGetTheirTrueErrorWithinAFactorOf2) {
    // Whole checkerboards at random places and tilts, photographed through
    // the barrelled test lens with noise, blur and uneven light: one set of
    // each size, the estimate against the fitted lens's true error.
    const struct {
        int count;
        unsigned poses_seed;
        int photo_seed;
    } sets[] = {{5, 629, 400}, {9, 633, 400}, {20, 582, 200}};
    for (const auto& set : sets) {
        SCOPED_TRACE(::testing::Message() << set.count << " photographs");
        const JudgedCalibration judged =
            calibrate_rendered(whole_board_poses(set.count, set.poses_seed), set.photo_seed);
        ASSERT_TRUE(judged.estimate.has_value()) << judged.message;
        ASSERT_EQ(judged.views, set.count) << judged.message;
        const double ratio = *judged.estimate / judged.truth;
        EXPECT_GT(ratio, 0.5) << "true " << judged.truth;
        EXPECT_LT(ratio, 2.0) << "true " << judged.truth;
    }
}

TEST(RemainingErrorTest, NoSpareObservationsGiveNoEstimate) {
    // One view of four points fixes nothing beyond itself.
    CalibrationViews views;
    views.object_points.push_back({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    views.image_points.push_back({{100, 100}, {200, 100}, {200, 200}, {100, 200}});
    const cv::Mat matrix = (cv::Mat_<double>(3, 3) << 1000, 0, 640, 0, 1000, 480, 0, 0, 1);
    const cv::Mat coeffs = cv::Mat::zeros(1, 5, CV_64F);
    const std::vector<cv::Mat> rotations{cv::Mat::zeros(3, 1, CV_64F)};
    const std::vector<cv::Mat> translations{(cv::Mat_<double>(3, 1) << -0.5, -0.5, 10)};
    EXPECT_FALSE(estimate_remaining_error(
        LensFit{views, cv::Size(1280, 960), matrix, coeffs, rotations, translations}));
}

TEST(RemainingErrorTest, TheProbesAreTheCorrectedPicturesCornersAndCentre) {
    const cv::Mat matrix(kLens.matrix);
    const cv::Mat coeffs(kLens.distortion);
    const CorrectedPictureGrid grid = corrected_picture_grid(kLens.frame, matrix, coeffs);
    ASSERT_EQ(grid.probes.size(), 5u);
    // Undistorted, the four corners span a rectangle with the centre in it.
    std::vector<cv::Point2f> probes;
    for (const std::size_t probe : grid.probes) probes.push_back(grid.frame_points[probe]);
    std::vector<cv::Point2f> corrected;
    cv::undistortPoints(probes, corrected, matrix, coeffs, cv::noArray(), matrix);
    EXPECT_NEAR(corrected[0].y, corrected[1].y, 0.5);
    EXPECT_NEAR(corrected[2].y, corrected[3].y, 0.5);
    EXPECT_NEAR(corrected[0].x, corrected[2].x, 0.5);
    EXPECT_NEAR(corrected[1].x, corrected[3].x, 0.5);
    EXPECT_NEAR(corrected[4].x, (corrected[0].x + corrected[3].x) / 2, 0.5);
    EXPECT_NEAR(corrected[4].y, (corrected[0].y + corrected[3].y) / 2, 0.5);
    // Every probe lies in the frame: the corrected picture keeps only pixels
    // the camera saw.
    for (const cv::Point2f& probe : probes) {
        EXPECT_GE(probe.x, -0.5);
        EXPECT_GE(probe.y, -0.5);
        EXPECT_LE(probe.x, kLens.frame.width - 0.5);
        EXPECT_LE(probe.y, kLens.frame.height - 0.5);
    }
}

}  // namespace
}  // namespace orvelle::testing
