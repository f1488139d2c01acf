#pragma once

#include <filesystem>
#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <vector>

#include "calibration/correction_map.h"

namespace orvelle {

// Grid-based correction of the remaining spatial distortion (beta): finds a
// printed grid's crossings in one photograph, builds remapping tables that
// straighten it, and applies them to later captures. The tables live in
// spatial_calibration.npz in the configuration folder.
class SpatialCalibration {
  public:
    // Uses (and creates) the working folder's config folder.
    SpatialCalibration();
    // Loads the stored calibration from the folder when there is one.
    explicit SpatialCalibration(const std::filesystem::path& config_dir);

    bool is_calibrated() const { return is_calibrated_flag; }
    bool load_calibration();
    bool save_calibration();
    // The picture through the tables (black where they point outside it, and
    // always the tables' size), or the very same picture when not calibrated.
    cv::Mat apply_correction(const cv::Mat& image) const;
    bool generate_grid_pdf(const std::filesystem::path& filename, double width_inches,
                           double height_inches, double spacing_inches = 1.0) const;
    std::optional<std::vector<cv::Point2f>> detect_grid_intersections(
        const cv::Mat& image, double expected_spacing) const;
    // Leaves the engine's own maps untouched; the caller stores the result.
    CorrectionMaps create_correction_map(const cv::Mat& image,
                                         const std::vector<cv::Point2f>& points,
                                         double grid_spacing_inches, double pixels_per_inch) const;
    void clear_calibration();

    std::filesystem::path calibration_file;
    std::optional<cv::Mat> map_x;  // H x W, CV_32F
    std::optional<cv::Mat> map_y;
    bool is_calibrated_flag = false;
    // Why the stored archive could not be loaded; empty when it loaded or
    // there is none. An archive that is there but unusable stops every
    // correction that would use the grid map.
    std::optional<std::string> load_error;
    double grid_spacing_inches = 1.0;
    // The grid was photographed through the perspective warp, so the tables
    // belong after the warp. Archives without this record were measured
    // before it.
    bool measured_after_perspective = false;
};

}  // namespace orvelle
