/*
 * Derives the calibration file's path from the config folder; construction neither creates nor
 * opens anything.
 */
#include "camera/spatial_calibration.h"

namespace orvelle {

SpatialCalibration::SpatialCalibration(const std::filesystem::path& config_dir)
    : calibration_file_(config_dir / "spatial_calibration.npz") {}

cv::Mat SpatialCalibration::apply_correction(const cv::Mat& image) const { return image; }

}  // namespace orvelle
