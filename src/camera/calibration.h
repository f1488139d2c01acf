#pragma once

#include <filesystem>
#include <opencv2/core.hpp>
#include <optional>

namespace orvelle {

// Lens calibration from checkerboard photographs, and undistortion.
class CameraCalibration {
public:
    // Uses (and creates) the working folder's config folder and loads
    // camera_calibration.json from it when present.
    CameraCalibration();
    explicit CameraCalibration(const std::filesystem::path& config_dir);

    std::optional<cv::Mat> camera_matrix;
    std::optional<cv::Mat> dist_coeffs;

    bool is_calibrated() const { return camera_matrix.has_value() && dist_coeffs.has_value(); }

    // Undistorted copy, cropped to the valid region.
    cv::Mat undistort_image(const cv::Mat& image) const;

    const std::filesystem::path& calibration_file() const { return calibration_file_; }

private:
    std::filesystem::path calibration_file_;
};

}  // namespace orvelle
