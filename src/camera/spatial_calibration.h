#pragma once

#include <filesystem>
#include <opencv2/core.hpp>

namespace orvelle {

// Grid-based correction of the remaining spatial distortion (beta).
class SpatialCalibration {
public:
    explicit SpatialCalibration(const std::filesystem::path& config_dir);

    bool is_calibrated() const { return is_calibrated_flag; }
    cv::Mat apply_correction(const cv::Mat& image) const;

    bool is_calibrated_flag = false;

private:
    std::filesystem::path calibration_file_;
};

}  // namespace orvelle
