// Every stage of the chain says what it makes: the size it claims is the
// size of its picture, and points carried through the list of stages land
// where the corrected picture shows the marks drawn at them.
#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "calibration/calibration.h"
#include "calibration/spatial_calibration.h"
#include "corrections/build_corrections.h"
#include "corrections/picture_history.h"
#include "corrections/point_corrections.h"
#include "fakes/temp_home.h"
#include "settings/settings_record.h"

namespace orvelle::testing {
namespace {

// The lens models below centre at (243, 176), close to this frame's middle (240, 180). They record
// no photo size, so the size check judges a frame by that centre; another frame size needs other
// lens numbers.
const cv::Size kFrame(480, 360);

// Small bright marks on a dark, noisy, unevenly lit board, slightly blurred
// as a camera would show them.
cv::Mat marked_frame(const std::vector<cv::Point2d>& marks) {
    // The board runs from 20 at the left to 31 at the right (479 / 40 = 11 in whole numbers), far
    // under the 100 that mark_centre subtracts. An empty list of marks gives just this board.
    cv::Mat frame(kFrame, CV_8UC3);
    for (int y = 0; y < kFrame.height; ++y) {
        for (int x = 0; x < kFrame.width; ++x)
            frame.at<cv::Vec3b>(y, x) = cv::Vec3b::all(static_cast<uchar>(20 + x / 40));
    }
    // OpenCV reads the centre and radius as sixteenths of a pixel: 130.3 becomes 2085, which is
    // 130.3125, and 3 << 4 is a radius of 3 pixels. Whole-pixel centres could be off by half a
    // pixel, more than the 0.25 the test allows.
    constexpr int kShift = 4;  // sub-pixel centres
    for (const cv::Point2d& mark : marks) {
        cv::circle(frame,
                   cv::Point(cvRound(mark.x * (1 << kShift)), cvRound(mark.y * (1 << kShift))),
                   3 << kShift, cv::Scalar::all(230), cv::FILLED, cv::LINE_AA, kShift);
    }
    cv::GaussianBlur(frame, frame, cv::Size(0, 0), 0.8);
    // Noise goes on after the blur, which would otherwise smooth it away. The matrix is unsigned,
    // so negative samples saturate to 0 and the noise can only brighten.
    cv::Mat noise(kFrame, CV_8UC3);
    cv::randn(noise, 0, 2);
    cv::add(frame, noise, frame);
    return frame;
}

// The brightness-weighted centre of the mark near `near`; nothing when no
// mark is there.
std::optional<cv::Point2d> mark_centre(const cv::Mat& picture, cv::Point2d near) {
    cv::Mat grey;
    cv::cvtColor(picture, grey, cv::COLOR_BGR2GRAY);
    // The window reaches 8 pixels each way and is cut to the picture. If `near` lies well outside,
    // the box is empty, the sum stays 0 and the result is nothing. Marks are over 70 pixels apart
    // in the frame, so a window does not take in a neighbour.
    const cv::Rect box = cv::Rect(cvRound(near.x) - 8, cvRound(near.y) - 8, 17, 17) &
                         cv::Rect(cv::Point(), grey.size());
    double sum = 0, sx = 0, sy = 0;
    for (int y = box.y; y < box.y + box.height; ++y) {
        for (int x = box.x; x < box.x + box.width; ++x) {
            // Subtracting 100 gives the board no weight, even after the test's adjustment: 31 *
            // 1.1 + 12 is about 46. Without this the board would pull the centre towards the
            // middle of the window.
            const double w = std::max(0.0, grey.at<uchar>(y, x) - 100.0);
            sum += w, sx += w * x, sy += w * y;
        }
    }
    // One pixel weighs at most 155, so at least four bright ones are needed to count as a mark.
    // The early return also keeps the division below away from a zero sum.
    if (sum < 500) return std::nullopt;
    return cv::Point2d(sx / sum, sy / sum);
}

// A smooth map over a picture of `size` that bends it by a few pixels.
void bent_map(SpatialCalibration& spatial, cv::Size size, bool after_warp) {
    cv::Mat x(size, CV_32F), y(size, CV_32F);
    for (int r = 0; r < size.height; ++r) {
        for (int c = 0; c < size.width; ++c) {
            // The tables say where each output pixel reads from. Row 71 has sin(71 / 45) near 1,
            // so its pixels come from 2.5 further right and what they show moves left by that
            // much.
            x.at<float>(r, c) = static_cast<float>(c + 2.5 * std::sin(r / 45.0));
            y.at<float>(r, c) = static_cast<float>(r + 1.5 * std::cos(c / 60.0));
        }
    }
    spatial.map_x = x;
    spatial.map_y = y;
    spatial.is_calibrated_flag = true;
    spatial.measured_after_perspective = after_warp;
}

TEST(CorrectionStages, EachSaysItsSizeAndCarriesPointsWhereThePictureShowsThem) {
    TempDir folder;
    CameraCalibration lens(folder.path());
    lens.camera_matrix = (cv::Mat_<double>(3, 3) << 430, 0, 243, 0, 430, 176, 0, 0, 1);
    lens.dist_coeffs = (cv::Mat_<double>(1, 5) << -0.22, 0.05, 0.001, -0.0005, 0);
    const cv::Size lens_out = lens.undistorted_geometry(kFrame).crop.size();
    // A camera tilted a little: the warp squares the board and shrinks it.
    const PerspectiveWarp warp{cv::Mat(cv::Matx33d(0.93, 0.04, 6, -0.03, 0.95, 9, 6e-5, -4e-5, 1)),
                               {430, 330}};

    // The history names grid before perspective even where the map runs after the warp: it tells
    // what was applied, not the order. The adjustment is not named in it at all.
    const struct {
        const char* name;
        bool lens, grid, after_warp, warp;
        const char* history;
    } cases[] = {
        {"adjustment only", false, false, false, false, "no corrections"},
        {"lens", true, false, false, false, "lens"},
        {"lens and grid", true, true, false, false, "lens, grid"},
        {"lens and warp", true, false, false, true, "lens, perspective"},
        {"lens, grid, warp", true, true, false, true, "lens, grid, perspective"},
        {"lens, warp, grid after it", true, true, true, true, "lens, grid, perspective"},
        {"grid and warp", false, true, false, true, "grid, perspective"},
    };
    // Fractional positions make a rounding to whole pixels show up. The marks span 130.3 to 348.1
    // across and 105.7 to 254.1 down, leaving a margin for the lens crop, the map and the warp.
    std::vector<cv::Point2d> marks;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 4; ++col) marks.push_back({130.3 + 72.6 * col, 105.7 + 74.2 * row});
    }
    const cv::Mat frame = marked_frame(marks);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpatialCalibration spatial(folder.path());
        // A map must fit the picture it meets: the warp's 430 x 330 when it runs after it,
        // otherwise the lens's cropped output, or the whole frame without a lens.
        const cv::Size before_map = c.lens ? lens_out : kFrame;
        if (c.grid) bent_map(spatial, c.after_warp ? warp.size : before_map, c.after_warp);
        Corrections corrections;
        corrections.adjustment = {12, 1.1};
        corrections.lens = c.lens ? &lens : nullptr;
        // Set in every case. Where no map was made the engine is uncalibrated, and the expected
        // history shows that it then counts as no stage.
        corrections.spatial = &spatial;
        if (c.warp) corrections.perspective = warp;

        // Step by step, each stage's picture has the size it claims, and
        // the whole chain makes the same picture.
        cv::Mat picture = frame.clone();
        for (const auto& stage : correction_stages(corrections)) {
            // Asked before the stage runs, from the size of the picture going in, so the claim
            // cannot be read off the result.
            const cv::Size claimed = stage->output_size(picture.size());
            EXPECT_FALSE(stage->size_problem(picture.size(), kFrame));
            picture = stage->apply(picture);
            EXPECT_EQ(picture.size(), claimed);
        }
        const cv::Mat captured = correct_capture(frame, corrections);
        // Has to stop the test on a mismatch, since absdiff throws for pictures of different
        // sizes.
        ASSERT_EQ(captured.size(), picture.size());
        cv::Mat difference;
        cv::absdiff(captured, picture, difference);
        // The norm is the largest difference in any channel of any pixel, so one misplaced mark
        // fails here where an average would hide it.
        EXPECT_LE(cv::norm(difference, cv::NORM_INF), 2.0);
        EXPECT_FALSE(frame_size_problem(kFrame, corrections));
        EXPECT_EQ(history_text(capture_history(corrections)), c.history);

        const std::vector<cv::Point2d> carried = correct_points(marks, kFrame, corrections);
        // The way back from corrected picture to photo, starting from the carried points, so an
        // error in either direction shows in the round trip.
        const std::vector<cv::Point2d> back = photo_points(carried, kFrame, corrections);
        ASSERT_EQ(carried.size(), marks.size());
        for (std::size_t i = 0; i < marks.size(); ++i) {
            SCOPED_TRACE(i);
            const std::optional<cv::Point2d> shown = mark_centre(captured, carried[i]);
            ASSERT_TRUE(shown);
            // This bound is looser than the next because the centre is measured from noisy,
            // resampled pixels; the round trip is arithmetic alone.
            EXPECT_LT(cv::norm(*shown - carried[i]), 0.25);
            EXPECT_LT(cv::norm(back[i] - marks[i]), 0.05);
        }
    }
}

TEST(CorrectionStages, AMapOfTheWrongSizeIsNamedWhereItStands) {
    TempDir folder;
    CameraCalibration lens(folder.path());
    lens.camera_matrix = (cv::Mat_<double>(3, 3) << 430, 0, 243, 0, 430, 176, 0, 0, 1);
    lens.dist_coeffs = (cv::Mat_<double>(1, 5) << -0.22, 0.05, 0, 0, 0);
    const cv::Size lens_out = lens.undistorted_geometry(kFrame).crop.size();
    const PerspectiveWarp warp{cv::Mat(cv::Matx33d::eye()), {300, 200}};
    // (map measured after the warp, the size it meets there)
    const struct {
        bool after_warp;
        cv::Size meets;
    } cases[] = {{false, lens_out}, {true, warp.size}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after_warp);
        SpatialCalibration spatial(folder.path());
        // Two columns too many are enough for a refusal. After the warp the map is 302 x 200 where
        // the picture comes to 300 x 200, and the message must give both sizes.
        const cv::Size wrong(c.meets.width + 2, c.meets.height);
        bent_map(spatial, wrong, c.after_warp);
        Corrections corrections;
        corrections.lens = &lens;
        corrections.spatial = &spatial;
        corrections.perspective = warp;
        const std::optional<std::string> problem = frame_size_problem(kFrame, corrections);
        ASSERT_TRUE(problem);
        const auto text = [](cv::Size s) {
            return std::to_string(s.width) + " x " + std::to_string(s.height);
        };
        EXPECT_NE(problem->find("map is " + text(wrong)), std::string::npos) << *problem;
        EXPECT_NE(problem->find("comes to " + text(c.meets)), std::string::npos) << *problem;
        EXPECT_THROW(correct_capture(marked_frame({}), corrections), SpatialMapMismatch);
        // Fitted to where it stands, the same chain runs.
        bent_map(spatial, c.meets, c.after_warp);
        // The corrections hold a pointer to `spatial`, so the refitted map counts without building
        // them again.
        EXPECT_FALSE(frame_size_problem(kFrame, corrections));
        // Both orders end at the warp's size: a map before it feeds the warp, and one after it
        // keeps the 300 x 200 it receives.
        EXPECT_EQ(correct_capture(marked_frame({}), corrections).size(), warp.size);
    }
}

// The one builder takes the stores as they are: a warp needs both its matrix
// and its size, and a front end may leave the map or the warp out.
TEST(BuildCorrections, TakesTheRecordsWarpAndAdjustmentAndLeavesOutWhatItIsTold) {
    TempDir folder;
    CameraCalibration lens(folder.path());
    lens.camera_matrix = (cv::Mat_<double>(3, 3) << 430, 0, 243, 0, 430, 176, 0, 0, 1);
    lens.dist_coeffs = (cv::Mat_<double>(1, 5) << -0.22, 0.05, 0, 0, 0);
    SpatialCalibration spatial(folder.path());
    // Marked as measured after the warp, yet the cases without a warp still expect the grid in the
    // history. Only the history is read here, so the map need not fit any picture.
    bent_map(spatial, cv::Size(400, 300), true);
    const cv::Mat matrix(cv::Matx33d(0.5, 0, 0, 0, 0.5, 0, 0, 0, 1));
    // Empty stages leave everything on, and a designated initializer turns off just the one it
    // names. Half a warp, matrix or size alone, drops the warp and leaves the other stages.
    const struct {
        bool matrix, size;
        ChainStages stages;
        const char* history;
    } cases[] = {
        {true, true, {}, "lens, grid, perspective"},
        {true, false, {}, "lens, grid"},
        {false, true, {}, "lens, grid"},
        {true, true, {.spatial = false}, "lens, perspective"},
        {true, true, {.perspective = false}, "lens, grid"},
    };
    for (const auto& c : cases) {
        // Fresh defaults for each case, so a matrix or size set by an earlier one cannot complete
        // a half warp.
        SettingsRecord record = settings_defaults();
        record.brightness = 20;
        record.contrast = 1.5;
        if (c.matrix) record.perspective_matrix = matrix;
        if (c.size) record.perspective_size = cv::Size(400, 300);
        const Corrections corrections = build_corrections(&lens, &spatial, record, c.stages);
        SCOPED_TRACE(c.history);
        EXPECT_EQ(history_text(capture_history(corrections)), c.history);
        EXPECT_EQ(corrections.perspective.has_value(),
                  std::string(c.history).ends_with("perspective"));
    }
    // Without models only the record's adjustment is left: 100 * 1.5 + 20.
    SettingsRecord record = settings_defaults();
    record.brightness = 20;
    record.contrast = 1.5;
    const cv::Mat grey(8, 8, CV_8UC3, cv::Scalar::all(100));
    // Null models are accepted and count as stages left out; the stages argument falls back to its
    // default.
    const cv::Mat adjusted = correct_capture(grey, build_corrections(nullptr, nullptr, record));
    EXPECT_EQ(adjusted.at<cv::Vec3b>(4, 4), cv::Vec3b::all(170));
}

}  // namespace
}  // namespace orvelle::testing
