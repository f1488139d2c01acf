#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "calibration/calibration_quality.h"
#include "calibration/lens_framing.h"

namespace orvelle {

// The kinds of printed board a lens calibration accepts: a plain
// checkerboard, which must show whole, or a ChArUco board, whose corners are
// known one by one, so any part of it that shows counts.
enum class CalibrationTarget { checkerboard, charuco };
// As recorded in camera_calibration.json: "checkerboard" or "charuco".
const char* target_name(CalibrationTarget target);
std::optional<CalibrationTarget> target_from_name(const std::string& name);

// One of the printed boards the program knows.
struct PatternEntry {
    std::string name;
    cv::Size size;  // inner corners: per row, per column
    int rows = 0;   // squares down the page
    int cols = 0;   // squares across the page
    CalibrationTarget target = CalibrationTarget::checkerboard;
};

// What detect_pattern_size found; pattern and corners are absent on a miss.
struct PatternDetection {
    bool found = false;
    std::optional<PatternEntry> pattern;
    std::optional<std::vector<cv::Point2f>> corners;
    // ChArUco boards: the number of each corner (row by row from the
    // top-left inner corner); empty for a checkerboard, whose corners are all
    // there in OpenCV's order.
    std::vector<int> corner_ids{};
};

// A ChArUco photograph counts when it shows at least this many corners.
constexpr int kMinimumCharucoCorners = 8;

// What calibrate reports; rms is 0 on every failure, message is for a box
// (on success it ends with the quality report). The quality is present only
// on success.
struct CalibrationResult {
    bool success = false;
    double rms = 0.0;
    std::string message;
    std::optional<CalibrationQuality> quality{};
    // Stopped on request before anything was changed or stored.
    bool cancelled = false;
};

// What a long calibration tells its caller, and asks it, on the way; any
// part may be left empty.
struct CalibrationWatch {
    // Before each photograph is read: its place (from 0), the count, its name.
    std::function<void(std::size_t index, std::size_t count, const std::string& name)> photo;
    // Once all photographs are read, before the lens model is fitted.
    std::function<void()> fitting;
    // Asked before each photograph and before the fit; true stops the run.
    std::function<bool()> cancelled;
};

// A ChArUco board in `image` when one shows, otherwise the first of
// `patterns` (in their order) found in `image`, refined, with the line naming
// it printed. Reads nothing else, so it may run on any thread.
PatternDetection detect_pattern(const cv::Mat& image, const std::vector<PatternEntry>& patterns);

// Draws a detection's corners into `picture` (the image it was found in).
void draw_detection(cv::Mat& picture, const PatternDetection& detection);

// An image file path or an image already in memory (8-bit BGR).
using CalibrationItem = std::variant<std::string, cv::Mat>;

// Lens calibration from checkerboard photographs, and undistortion.
class CameraCalibration {
  public:
    // Uses (and creates) the working folder's config folder and loads
    // camera_calibration.json from it when present.
    CameraCalibration();
    explicit CameraCalibration(const std::filesystem::path& config_dir);

    std::optional<cv::Mat> camera_matrix;  // 3 x 3, CV_64F
    std::optional<cv::Mat> dist_coeffs;    // 1 x 5, CV_64F
    double square_size = 1.0;
    std::optional<cv::Size> pattern_size;
    // The kind of board the stored calibration was made with; records
    // written before it was recorded were all made with checkerboards.
    CalibrationTarget target = CalibrationTarget::checkerboard;
    // How far the stored calibration can be trusted; absent for files
    // written before it was recorded.
    std::optional<CalibrationQuality> quality;
    // How undistorted pictures are framed: recorded with the calibration, so
    // corrections measured on its pictures keep their meaning.
    LensFraming framing = kUnrecordedFraming;
    // Larger board first: that is the search order.
    const std::vector<PatternEntry> available_patterns{
        {"tabloid", cv::Size(8, 14), 15, 9},
        {"letter", cv::Size(6, 8), 9, 7},
    };

    // Why the stored record could not be loaded (its reason, without the
    // file's name); empty when it loaded or there is none. A record that is
    // there but unusable stops every correction that would use the lens.
    std::optional<std::string> load_error;

    bool load_calibration();
    bool save_calibration();
    // Writes camera_calibration.json; why it could not (naming the file),
    // or nothing once it is written.
    std::optional<std::string> store_calibration();
    bool is_calibrated() const { return camera_matrix.has_value() && dist_coeffs.has_value(); }

    PatternDetection detect_pattern_size(const cv::Mat& image) const;
    // The board (kind and size) is taken from the first photograph that shows
    // one; photographs without it are skipped and named in the result. The scale
    // only serves the report, which then gives distances in inches too.
    CalibrationResult calibrate(const std::vector<CalibrationItem>& images,
                                std::optional<double> pixels_per_inch = std::nullopt,
                                const CalibrationWatch& watch = {});
    CalibrationResult calibrate(const std::vector<std::string>& image_paths,
                                std::optional<double> pixels_per_inch = std::nullopt,
                                const CalibrationWatch& watch = {});

    // Undistorted copy in the calibration's framing, cropped to the region
    // where every pixel has a source; the input when not calibrated.
    cv::Mat undistort_image(const cv::Mat& image) const;
    // How undistort_image makes the picture of a frame of `frame_size`;
    // only meaningful when calibrated.
    UndistortedFrame undistorted_geometry(cv::Size frame_size) const;
    // The pixels of `region` (clipped to it) of the picture undistort_image
    // makes, with the maps built a strip of rows at a time: the maps of a
    // whole 100-megapixel frame alone would take 600 MB. Keeps nothing
    // between calls, so threads may call it at once. A copy of the input
    // when not calibrated.
    cv::Mat undistort_region(const cv::Mat& image, cv::Rect region) const;

    const std::filesystem::path& calibration_file() const { return calibration_file_; }

  private:
    // Undistortion maps for one image size and one calibration: a capture
    // costs one remap instead of building the maps again.
    struct UndistortCache {
        cv::Size size;
        cv::Mat matrix;
        cv::Mat coeffs;
        LensFraming framing;
        cv::Mat map1;
        cv::Mat map2;
        cv::Rect crop;
    };
    const UndistortCache& undistort_maps(cv::Size size) const;

    std::filesystem::path config_dir_;
    std::filesystem::path calibration_file_;
    mutable std::optional<UndistortCache> undistort_cache_;
};

}  // namespace orvelle
