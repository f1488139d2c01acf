#include "corrections/correction_chain.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <string>
#include <utility>
#include <vector>

#include "calibration/calibration.h"
#include "calibration/spatial_calibration.h"
#include "fakes/temp_home.h"

namespace orvelle::testing {
namespace {

double max_difference(const cv::Mat& a, const cv::Mat& b) {
    if (a.size() != b.size() || a.type() != b.type()) return -1.0;
    return cv::norm(a, b, cv::NORM_INF);
}

// A textured, noisy frame: every stage leaves a visible trace on it.
cv::Mat textured_frame(cv::Size size) {
    cv::Mat frame(size, CV_8UC3);
    cv::RNG rng(3);
    rng.fill(frame, cv::RNG::UNIFORM, 0, 256);
    cv::GaussianBlur(frame, frame, cv::Size(0, 0), 1.2);
    return frame;
}

// A lens with clear barrel distortion for a 160 x 120 frame.
void calibrate(CameraCalibration& lens) {
    lens.camera_matrix = (cv::Mat_<double>(3, 3) << 150, 0, 80, 0, 150, 60, 0, 0, 1);
    lens.dist_coeffs = (cv::Mat_<double>(1, 5) << -0.25, 0.06, 0, 0, 0);
}

// Tables that take each output pixel from `shift` further right.
void shift_map(SpatialCalibration& spatial, cv::Size size, float shift) {
    cv::Mat x(size, CV_32F), y(size, CV_32F);
    for (int r = 0; r < size.height; ++r) {
        for (int c = 0; c < size.width; ++c) {
            x.at<float>(r, c) = static_cast<float>(c) + shift;
            y.at<float>(r, c) = static_cast<float>(r);
        }
    }
    spatial.map_x = x;
    spatial.map_y = y;
    spatial.is_calibrated_flag = true;
}

PerspectiveWarp half_width_warp(cv::Size source) {
    return {(cv::Mat_<double>(3, 3) << 0.5, 0, 0, 0, 1, 0, 0, 0, 1),
            cv::Size(source.width / 2, source.height)};
}

TEST(CorrectionChain, NothingNamedGivesTheFrameUnchangedAndNeverTouchesTheInput) {
    const cv::Mat frame = textured_frame({160, 120});
    const cv::Mat before = frame.clone();
    const cv::Mat result = correct_capture(frame, Corrections{});
    EXPECT_EQ(max_difference(result, frame), 0.0);

    TempDir dir;
    CameraCalibration lens(dir.path());
    calibrate(lens);
    Corrections all;
    all.adjustment = {-40, 1.3};
    all.lens = &lens;
    all.perspective = half_width_warp(lens.undistort_image(frame).size());
    correct_capture(frame, all);
    EXPECT_EQ(max_difference(frame, before), 0.0);
}

TEST(CorrectionChain, AdjustmentReflectsBelowZeroAndClampsAbove) {
    const struct {
        ImageAdjustment adjustment;
        int in, out;
    } cases[] = {
        {{-50, 1.0}, 20, 30}, {{100, 3.0}, 200, 255}, {{0, 1.0}, 77, 77}, {{10, 0.5}, 101, 60}};
    for (const auto& c : cases) {
        const cv::Mat frame(3, 4, CV_8UC3, cv::Scalar::all(c.in));
        Corrections corrections;
        corrections.adjustment = c.adjustment;
        const cv::Mat result = correct_capture(frame, corrections);
        EXPECT_EQ(result.at<cv::Vec3b>(2, 3), cv::Vec3b::all(static_cast<uchar>(c.out)))
            << c.adjustment.brightness << " " << c.adjustment.contrast;
        // Other depths take the direct path with the same arithmetic.
        cv::Mat wide;
        frame.convertTo(wide, CV_16UC3);
        EXPECT_EQ(adjust_brightness_contrast(wide, c.adjustment).at<cv::Vec3b>(0, 0),
                  cv::Vec3b::all(static_cast<uchar>(c.out)));
    }
}

// A ramp through the grid map (each pixel from 10 further right) and a warp
// to half the width. A map measured before the warp moves the camera picture:
// output column q shows the ramp at 2q + 10. A map measured after it moves
// the warped picture: 2 (q + 10).
TEST(CorrectionChain, TheGridMapRunsInThePictureSpaceItWasMeasuredIn) {
    cv::Mat ramp(100, 200, CV_8UC3);
    for (int x = 0; x < ramp.cols; ++x) ramp.col(x).setTo(cv::Scalar::all(x));
    for (const bool after_warp : {false, true}) {
        TempDir dir;
        SpatialCalibration spatial(dir.path());
        const PerspectiveWarp warp = half_width_warp(ramp.size());
        shift_map(spatial, after_warp ? warp.size : ramp.size(), 10.0f);
        spatial.measured_after_perspective = after_warp;
        Corrections corrections;
        corrections.adjustment = {-100, 1.0};  // |v - 100|
        corrections.spatial = &spatial;
        corrections.perspective = warp;

        const cv::Mat result = correct_capture(ramp, corrections);
        ASSERT_EQ(result.size(), cv::Size(100, 100));
        for (const int q : {5, 20, 44, 80}) {
            const int seen = after_warp ? 2 * (q + 10) : 2 * q + 10;
            EXPECT_EQ(result.at<cv::Vec3b>(50, q)[0], std::abs(seen - 100))
                << "after warp " << after_warp << " column " << q;
        }
        // Nothing is black that the camera saw (one column is |100 - 100|).
        EXPECT_GE(cv::countNonZero(result.colRange(0, 85).clone().reshape(1)), 85 * 100 * 3 - 300)
            << after_warp;
    }
}

// A map made for one picture size and applied to another would crop or pad
// the capture; it is refused, naming both sizes.
TEST(CorrectionChain, AMapOfAnotherSizeIsRefused) {
    const cv::Mat frame = textured_frame({160, 120});
    const PerspectiveWarp warp = half_width_warp(frame.size());
    const struct {
        bool after_warp;
        cv::Size map_size;
        cv::Size picture_size;
    } cases[] = {{false, warp.size, frame.size()},
                 {true, frame.size(), warp.size},
                 {false, {161, 120}, frame.size()}};
    for (const auto& c : cases) {
        TempDir dir;
        SpatialCalibration spatial(dir.path());
        shift_map(spatial, c.map_size, 0.0f);
        spatial.measured_after_perspective = c.after_warp;
        Corrections corrections;
        corrections.spatial = &spatial;
        corrections.perspective = warp;
        try {
            correct_capture(frame, corrections);
            ADD_FAILURE() << "no refusal for a map of " << c.map_size;
        } catch (const SpatialMapMismatch& mismatch) {
            EXPECT_EQ(mismatch.map_size, c.map_size);
            EXPECT_EQ(mismatch.picture_size, c.picture_size);
            EXPECT_NE(std::string(mismatch.what())
                          .find(std::to_string(c.map_size.width) + " x " +
                                std::to_string(c.map_size.height)),
                      std::string::npos)
                << mismatch.what();
        }
    }
}

// Every combination of the three geometric stages, each engine calibrated:
// only the named ones run, in the order adjustment, lens, map, warp.
TEST(CorrectionChain, EachStageRunsOnlyWhenNamedAndInItsPlace) {
    const cv::Mat frame = textured_frame({160, 120});
    const ImageAdjustment adjustment{-30, 1.4};
    for (int mask = 0; mask < 8; ++mask) {
        const bool with_lens = mask & 1, with_map = mask & 2, with_warp = mask & 4;
        TempDir dir;
        CameraCalibration lens(dir.path());
        calibrate(lens);
        SpatialCalibration spatial(dir.path());

        // The expected picture, one engine after another.
        cv::Mat expected;
        cv::convertScaleAbs(frame, expected, adjustment.contrast, adjustment.brightness);
        if (with_lens) expected = lens.undistort_image(expected);
        shift_map(spatial, expected.size(), 3.5f);
        if (with_map) expected = spatial.apply_correction(expected);
        const PerspectiveWarp warp = half_width_warp(expected.size());
        if (with_warp) cv::warpPerspective(expected.clone(), expected, warp.matrix, warp.size);

        Corrections corrections;
        corrections.adjustment = adjustment;
        if (with_lens) corrections.lens = &lens;
        if (with_map) corrections.spatial = &spatial;
        if (with_warp) corrections.perspective = warp;
        const cv::Mat result = correct_capture(frame, corrections);
        EXPECT_EQ(max_difference(result, expected), 0.0)
            << "lens " << with_lens << " map " << with_map << " warp " << with_warp;
        if (with_lens) {
            EXPECT_LT(result.cols, frame.cols);  // cropped to the valid region
        }
    }
}

TEST(CorrectionChain, EnginesThatAreNotCalibratedLeaveThePictureAlone) {
    const cv::Mat frame = textured_frame({160, 120});
    TempDir dir;
    const CameraCalibration lens(dir.path());
    const SpatialCalibration spatial(dir.path());
    Corrections corrections;
    corrections.adjustment = {12, 1.1};
    corrections.lens = &lens;
    corrections.spatial = &spatial;
    cv::Mat adjusted;
    cv::convertScaleAbs(frame, adjusted, 1.1, 12);
    EXPECT_EQ(max_difference(correct_capture(frame, corrections), adjusted), 0.0);
}

TEST(CorrectionChain, AFailingStageThrows) {
    const cv::Mat frame = textured_frame({160, 120});
    Corrections corrections;
    corrections.perspective = PerspectiveWarp{cv::Mat::eye(2, 2, CV_64F), cv::Size(50, 50)};
    EXPECT_THROW(correct_capture(frame, corrections), std::exception);
    // Also when the lens stage before it would undistort only what it reads.
    TempDir dir;
    CameraCalibration lens(dir.path());
    calibrate(lens);
    corrections.lens = &lens;
    EXPECT_THROW(correct_capture(frame, corrections), std::exception);
}

// A lens record that keeps its photos' size refuses photos of another one;
// an older record without it judges the photo by where the lens centres
// its model, which lies near the middle of the photos it was made on.
TEST(CorrectionChain, APhotoOfAnotherSizeThanTheLensWasMadeOnIsRefused) {
    const TempDir dir;
    CameraCalibration lens(dir.path());
    lens.camera_matrix = (cv::Mat_<double>(3, 3) << 1100, 0, 650, 0, 1100, 483, 0, 0, 1);
    lens.dist_coeffs = (cv::Mat_<double>(1, 5) << -0.2, 0.05, 0, 0, 0);
    Corrections corrections;
    corrections.lens = &lens;
    const struct {
        bool size_recorded;
        cv::Size photo;
        bool refused;
    } cases[] = {{true, {1296, 972}, false},  {true, {1300, 972}, true},
                 {false, {1296, 972}, false}, {false, {2000, 1500}, true},
                 {false, {648, 486}, true},   {false, {1280, 960}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.photo.width) + (c.size_recorded ? " recorded" : ""));
        lens.quality.reset();
        if (c.size_recorded) {
            lens.quality = CalibrationQuality{};
            lens.quality->image_size = {1296, 972};
        }
        const std::optional<std::string> problem = frame_size_problem(c.photo, corrections);
        EXPECT_EQ(problem.has_value(), c.refused) << problem.value_or("");
        if (problem) {
            EXPECT_NE(problem->find(std::to_string(c.photo.width)), std::string::npos) << *problem;
            EXPECT_THROW(undistort_lens(cv::Mat(c.photo, CV_8UC3, cv::Scalar::all(200)), lens),
                         std::runtime_error);
        }
    }
}

// A strong barrel lens, a little off centre and with some decentring, for
// frames of any size.
void calibrate_for(CameraCalibration& lens, cv::Size size) {
    const double f = 0.8 * size.width;
    lens.camera_matrix = (cv::Mat_<double>(3, 3) << f, 0, size.width / 2.0 - 3.5, 0, f,
                          size.height / 2.0 + 2.25, 0, 0, 1);
    lens.dist_coeffs = (cv::Mat_<double>(1, 5) << -0.28, 0.09, 0.001, -0.0015, 0);
}

// Parts of the undistorted picture, made a strip of maps at a time, are
// those parts of the whole picture: over strip joins, at the picture's edges
// and reaching past them. The frame is wide enough for a few hundred rows
// per strip and tall enough for several strips.
TEST(CorrectionChain, APartOfTheUndistortedPictureIsThatPartOfTheWhole) {
    const cv::Size size(4000, 1100);
    const cv::Mat frame = textured_frame(size);
    for (const LensFraming framing :
         {LensFraming::all_source_pixels, LensFraming::camera_density}) {
        TempDir dir;
        CameraCalibration lens(dir.path());
        calibrate_for(lens, size);
        lens.framing = framing;
        const cv::Mat whole = lens.undistort_image(frame);
        const cv::Rect all(cv::Point(), whole.size());
        const cv::Rect regions[] = {all,
                                    {0, 0, whole.cols, 17},
                                    {731, 263, 1500, 700},
                                    {whole.cols - 40, whole.rows - 300, 40, 300},
                                    {-50, -20, 300, 300},
                                    {whole.cols - 10, 5, 100, 2000}};
        for (const cv::Rect& region : regions) {
            SCOPED_TRACE(framing_name(framing) + std::string(" ") + std::to_string(region.x) + "," +
                         std::to_string(region.y) + " " + std::to_string(region.width) + "x" +
                         std::to_string(region.height));
            const cv::Mat part = lens.undistort_region(frame, region);
            EXPECT_EQ(max_difference(part, whole(region & all)), 0.0);
        }
    }
}

// Warps onto a board inside the picture, onto one reaching past its edges,
// onto a small corner of it, and one whose horizon crosses the output: the
// chain, which undistorts only what the warp reads, gives the picture of
// the lens stage and the warp run one after the other over the whole frame,
// whether it keeps the frame or is given it.
TEST(CorrectionChain, BeforeAWarpTheLensStageGivesWhatTheWholeChainWould) {
    const cv::Size size(3000, 1400);
    const cv::Mat frame = textured_frame(size);
    TempDir dir;
    CameraCalibration lens(dir.path());
    calibrate_for(lens, size);
    const ImageAdjustment adjustment{-12, 1.15};
    cv::Mat adjusted;
    cv::convertScaleAbs(frame, adjusted, adjustment.contrast, adjustment.brightness);
    const cv::Mat undistorted = lens.undistort_image(adjusted);
    const double w = undistorted.cols, h = undistorted.rows;
    const auto onto = [](std::vector<cv::Point2f> quad, cv::Size output) {
        const std::vector<cv::Point2f> rectangle = {
            {0, 0},
            {static_cast<float>(output.width), 0},
            {static_cast<float>(output.width), static_cast<float>(output.height)},
            {0, static_cast<float>(output.height)}};
        return PerspectiveWarp{cv::getPerspectiveTransform(quad, rectangle), output};
    };
    const auto f = [](double v) { return static_cast<float>(v); };
    const cv::Mat beyond_horizon = (cv::Mat_<double>(3, 3) << 1, 0, 0, 0, 1, 0, 0, 0.004, -1);
    const struct {
        const char* name;
        PerspectiveWarp warp;
    } cases[] = {
        {"inside", onto({{f(0.2 * w), f(0.2 * h)},
                         {f(0.7 * w), f(0.25 * h)},
                         {f(0.68 * w), f(0.8 * h)},
                         {f(0.22 * w), f(0.75 * h)}},
                        {1500, 900})},
        {"past the edges", onto({{f(-0.05 * w), f(-0.04 * h)},
                                 {f(1.03 * w), f(0.01 * h)},
                                 {f(0.99 * w), f(1.05 * h)},
                                 {f(0.01 * w), f(0.98 * h)}},
                                {2600, 1300})},
        {"a corner", onto({{f(w - 60), f(h - 50)},
                           {f(w - 5), f(h - 48)},
                           {f(w - 4), f(h - 3)},
                           {f(w - 58), f(h - 4)}},
                          {120, 100})},
        {"horizon", PerspectiveWarp{beyond_horizon.inv(), {800, 600}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cv::Mat expected;
        cv::warpPerspective(undistorted, expected, c.warp.matrix, c.warp.size);
        Corrections corrections;
        corrections.adjustment = adjustment;
        corrections.lens = &lens;
        corrections.perspective = c.warp;
        EXPECT_EQ(max_difference(correct_capture(frame, corrections), expected), 0.0);
        cv::Mat given = frame.clone();
        const cv::Mat from_given = correct_capture(std::move(given), corrections);
        EXPECT_TRUE(given.empty());
        EXPECT_EQ(max_difference(from_given, expected), 0.0);
    }
}

// A chain that changes nothing still hands out a picture of its own: drawing
// on the capture must not draw on the frame it came from.
TEST(CorrectionChain, TheCaptureNeverSharesTheFramesPixels) {
    const cv::Mat frame = textured_frame({160, 120});
    const cv::Mat before = frame.clone();
    cv::Mat capture = correct_capture(frame, Corrections{});
    capture.setTo(cv::Scalar::all(0));
    EXPECT_EQ(max_difference(frame, before), 0.0);
}

TEST(LensRule, CapturesAreCorrectedOpenedFilesOnlyWhenNotAskedFor) {
    const struct {
        PictureOrigin origin;
        bool correct_loaded;
        bool done;
    } cases[] = {{PictureOrigin::capture, false, true},
                 {PictureOrigin::capture, true, true},
                 {PictureOrigin::opened_file, false, true},
                 {PictureOrigin::opened_file, true, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(lens_correction_done(c.origin, c.correct_loaded), c.done)
            << static_cast<int>(c.origin) << " " << c.correct_loaded;
    }

    const cv::Mat picture = textured_frame({160, 120});
    TempDir dir;
    CameraCalibration lens(dir.path());
    EXPECT_EQ(lens_corrected(picture, lens, false).data, picture.data);  // nothing to apply
    calibrate(lens);
    EXPECT_EQ(lens_corrected(picture, lens, true).data, picture.data);
    EXPECT_EQ(max_difference(lens_corrected(picture, lens, false), lens.undistort_image(picture)),
              0.0);
    EXPECT_LT(lens_corrected(picture, lens, false).cols, picture.cols);
}

}  // namespace
}  // namespace orvelle::testing
