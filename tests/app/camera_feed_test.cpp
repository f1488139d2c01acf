#include "fakes/app_fixture.h"

namespace orvelle::testing {
namespace {

class CameraFeedTest : public AppFixture {};

TEST_F(CameraFeedTest, AdjustmentReflectsNegativeValuesAndClamps) {
    start();
    const struct {
        int brightness;
        double contrast;
        int in, out;
    } cases[] = {{-50, 1.0, 20, 30}, {100, 3.0, 200, 255}, {0, 1.0, 77, 77}, {10, 0.5, 101, 60}};
    for (const auto& c : cases) {
        app->brightness = c.brightness;
        app->contrast = c.contrast;
        const cv::Mat frame(2, 2, CV_8UC3, cv::Scalar::all(c.in));
        const cv::Mat adjusted = app->apply_image_adjustments(frame);
        EXPECT_EQ(adjusted.at<cv::Vec3b>(1, 1)[0], c.out) << c.brightness << " " << c.contrast;
        EXPECT_EQ(frame.at<cv::Vec3b>(0, 0)[0], c.in);  // input untouched
    }
}

}  // namespace
}  // namespace orvelle::testing
