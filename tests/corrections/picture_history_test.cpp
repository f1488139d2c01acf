/*
 * Checks how the corrections applied to a capture are recorded and put into words, and whether a
 * scale may be used on a picture with a given record. The first test builds up one Corrections
 * step by step and reads its history after each change; the second runs a table of scale
 * assumptions against histories and picture sizes.
 */
#include "corrections/picture_history.h"

#include <gtest/gtest.h>

#include "calibration/calibration.h"
#include "fakes/temp_home.h"

namespace orvelle::testing {
namespace {

TEST(PictureHistoryTest, CaptureHistoryNamesTheStagesTheChainRuns) {
    TempDir config;
    CameraCalibration lens(config.path());
    Corrections corrections;
    EXPECT_EQ(history_text(capture_history(corrections)), "no corrections");
    // A lens model that is not calibrated corrects nothing.
    corrections.lens = &lens;
    EXPECT_EQ(history_text(capture_history(corrections)), "no corrections");
    // Corrections holds a pointer to this lens, so filling in the matrix and distortion here is
    // enough for the next capture_history to count it.
    lens.camera_matrix = cv::Mat(cv::Matx33d(700, 0, 320, 0, 700, 240, 0, 0, 1));
    lens.dist_coeffs = cv::Mat(cv::Matx<double, 1, 5>(-0.1, 0, 0, 0, 0));
    corrections.perspective = PerspectiveWarp{cv::Mat::eye(3, 3, CV_64F), {600, 400}};
    const PictureHistory history = capture_history(corrections);
    EXPECT_TRUE(history.known && history.lens && history.perspective && !history.spatial);
    EXPECT_EQ(history_text(history), "lens, perspective");
    // A default history is not the same as a capture with nothing applied, which reads "no
    // corrections" above.
    EXPECT_EQ(history_text(PictureHistory{}), "opened as it is");
}

TEST(PictureHistoryTest, AScaleFitsOnlyPicturesThroughTheStagesItAssumes) {
    const ScaleBasis warped = perspective_scale_basis({700, 500}, true);
    ScaleBasis lens_only;
    lens_only.lens = true;
    // With no recorded stages, only size can rule an opened picture out: 700x500 fits the warped
    // scale, 2592x1944 does not.
    const PictureHistory opened{};
    const PictureHistory raw_capture{true, false, false, false};
    const PictureHistory lens_capture{true, true, false, false};
    const PictureHistory warped_capture{true, true, false, true};
    const struct {
        const char* name;
        ScaleBasis basis;
        PictureHistory history;
        cv::Size size;
        bool fits;
    } cases[] = {
        {"warped capture", warped, warped_capture, {700, 500}, true},
        {"capture without the warp", warped, lens_capture, {700, 500}, false},
        {"opened picture of the warp's size", warped, opened, {700, 500}, true},
        {"opened photo of another size", warped, opened, {2592, 1944}, false},
        {"lens scale, lens capture", lens_only, lens_capture, {640, 480}, true},
        {"lens scale, capture without the lens", lens_only, raw_capture, {640, 480}, false},
        {"lens scale, opened picture", lens_only, opened, {640, 480}, true},
        {"no assumptions", ScaleBasis{}, raw_capture, {640, 480}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty result means the scale fits; otherwise it holds the message.
        const auto problem = scale_mismatch(c.basis, c.history, c.size, 100.0);
        EXPECT_EQ(!problem.has_value(), c.fits);
        if (problem) {
            // rfind from position 0 matches only at the start, so this tests the prefix, with
            // 100.0 printed to two decimals.
            EXPECT_EQ(problem->rfind("The scale of 100.00 px/inch ", 0), 0u);
        }
    }
}

}  // namespace
}  // namespace orvelle::testing
