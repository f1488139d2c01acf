// Until the lens engine calibrates, the report runs without the lens step.
#include <opencv2/core.hpp>
#include <vector>

#include "app/camera_app.h"

bool calibrate_lens(orvelle::CameraApp&, const std::vector<cv::Mat>&, double& rms) {
    rms = 0.0;
    return false;
}
