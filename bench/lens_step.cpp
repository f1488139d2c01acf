// The lens step of the accuracy report, through the program's lens engine.
#include <opencv2/core.hpp>
#include <vector>

#include "app/camera_app.h"

bool calibrate_lens(orvelle::CameraApp& app, const std::vector<cv::Mat>& photos, double& rms) {
    std::vector<orvelle::CalibrationItem> items(photos.begin(), photos.end());
    const orvelle::CalibrationResult result = app.workspace().lens->calibrate(items);
    rms = result.rms;
    return result.success;
}
