#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "calibration/calibration.h"

namespace orvelle::testing {

// The quality a calibration from `views` photographs of 800 x 600 records:
// the board over 60% of every quarter, each view 0.2 px off, and the given
// remaining error estimate.
inline CalibrationQuality recorded_quality(int views, std::optional<double> remaining_error) {
    CalibrationQuality quality;
    quality.image_size = {800, 600};
    quality.photographs = views;
    for (int i = 0; i < views; ++i) {
        quality.view_names.push_back("board_" + std::to_string(i) + ".png");
        quality.view_errors.push_back(0.2);
    }
    quality.rms = 0.2;
    quality.quadrant_coverage = {60.0, 60.0, 60.0, 60.0};
    quality.coverage = 60.0;
    quality.remaining_error = remaining_error;
    return quality;
}

// Stores, in `config_dir`, a plainly barrelled lens of an 800 x 600 camera
// with `quality`; false when it could not be written.
inline bool store_lens(const std::filesystem::path& config_dir, const CalibrationQuality& quality) {
    CameraCalibration lens(config_dir);
    lens.camera_matrix = cv::Mat(cv::Matx33d(760, 0, 402, 0, 765, 297, 0, 0, 1));
    lens.dist_coeffs = cv::Mat(cv::Matx<double, 1, 5>(-0.2, 0.06, 0.0, 0.0, 0.0));
    lens.quality = quality;
    return lens.save_calibration();
}

}  // namespace orvelle::testing
