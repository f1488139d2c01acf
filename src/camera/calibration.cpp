/*
 * Settles where the calibration file lives and makes sure its folder exists; the constructor
 * throws std::filesystem::filesystem_error when the folder cannot be created.
 */
#include "camera/calibration.h"

#include "support/working_folder.h"

namespace orvelle {

CameraCalibration::CameraCalibration() : CameraCalibration(working_folder().config_dir) {}

CameraCalibration::CameraCalibration(const std::filesystem::path& config_dir)
    : calibration_file_(config_dir / "camera_calibration.json") {
    std::filesystem::create_directories(config_dir);
}

cv::Mat CameraCalibration::undistort_image(const cv::Mat& image) const { return image.clone(); }

}  // namespace orvelle
