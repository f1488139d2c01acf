/*
 * Keeps a pair of remapping tables in memory and in one npz archive, and runs pictures through
 * them. Construction tries to load the archive; a new calibration instead has its tables stored by
 * the caller in map_x and map_y, then save_calibration writes them. Both paths end by raising
 * is_calibrated_flag, without which apply_correction hands pictures back unchanged. Loading and
 * saving turn exceptions into a printed line and a false result, and loading also records the
 * reason in load_error. Printing the grid, finding its crossings and building the tables are
 * passed on to free functions.
 */
#include "calibration/spatial_calibration.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <opencv2/imgproc.hpp>
#include <span>
#include <stdexcept>
#include <string>
#include <system_error>

#include "calibration/grid_detection.h"
#include "patterns/grid_pattern.h"
#include "support/config_lock.h"
#include "support/diagnostics.h"
#include "support/npz.h"
#include "support/number_format.h"
#include "support/picture_limits.h"
#include "support/working_folder.h"

namespace orvelle {

namespace fs = std::filesystem;

namespace {

// The remapping of the toolkit addresses pixels with 16-bit offsets.
constexpr std::size_t kMaxMapSide = SHRT_MAX - 1;
// 65534, about twice the largest table side, so positions somewhat outside the picture still pass
// and come out black in apply_correction.
constexpr double kMaxMapReach = 2.0 * SHRT_MAX;
// Grid spacings, in inches, that a printed grid can have.
constexpr double kLargestGridSpacing = 1000.0;

// Throws when the folder cannot be created, and so does the default constructor, which calls this
// before any loading starts.
fs::path default_config_dir() {
    const fs::path dir = working_folder().config_dir;
    fs::create_directories(dir);
    return dir;
}

// A view, not a copy: the matrix must outlive it and be continuous, because the length counts
// elements only and no padding between rows.
std::span<const std::byte> bytes_of(const cv::Mat& matrix) {
    return {reinterpret_cast<const std::byte*>(matrix.data), matrix.total() * matrix.elemSize()};
}

// A float64 scalar, 1.0 when the tables were measured after the perspective
// warp; numpy reads it, and readers that look members up by name ignore it.
// Without it (or with 0.0) the tables were measured before the warp.
constexpr const char* kAfterPerspective = "measured_after_perspective";

// Points at the caller's variable, so pass a named value that lives until the bytes have been
// used, not a temporary.
std::span<const std::byte> scalar_bytes(const double& value) {
    return std::as_bytes(std::span<const double>(&value, 1));
}

// The starting value of -1 makes an array with no element or several fail the same check as a
// wrong number; NaN fails it too, being unequal to both 0 and 1.
bool read_yes_no(const NpyArray& array, const char* name) {
    double value = -1;
    if (array.element_count() == 1) std::memcpy(&value, array.data.data(), sizeof value);
    if (value != 0.0 && value != 1.0)
        throw std::runtime_error(std::string(name) + " is not a single 0 or 1");
    return value == 1.0;
}

cv::Mat map_from(const NpyArray& array, const char* name) {
    if (array.shape.size() != 2 || array.shape[0] == 0 || array.shape[1] == 0) {
        throw std::runtime_error(std::string(name) + " is not a two-dimensional table");
    }
    // Checked before the casts to int below, which therefore cannot overflow.
    if (array.shape[0] > kMaxMapSide || array.shape[1] > kMaxMapSide) {
        throw std::runtime_error(std::string(name) +
                                 " is larger than any picture the program handles");
    }
    cv::Mat map(static_cast<int>(array.shape[0]), static_cast<int>(array.shape[1]), CV_32F);
    // A newly created Mat is continuous, so one copy fills all rows; the caller must have read the
    // array as float32 for the sizes to agree.
    std::memcpy(map.data, array.data.data(), array.data.size());
    // A table points at source pixels; NaN, infinity or places far outside
    // any picture are no correction (remapping through them is undefined).
    if (!cv::checkRange(map, true, nullptr, -kMaxMapReach, kMaxMapReach)) {
        throw std::runtime_error(std::string(name) +
                                 " holds values that are not pixel positions (not finite, or "
                                 "beyond any picture)");
    }
    return map;
}

}  // namespace

SpatialCalibration::SpatialCalibration() : SpatialCalibration(default_config_dir()) {}

// The result of loading is not passed on: a missing archive leaves the object uncalibrated, an
// unusable one also sets load_error.
SpatialCalibration::SpatialCalibration(const fs::path& config_dir)
    : calibration_file(config_dir / "spatial_calibration.npz") {
    load_calibration();
}

// False means either no archive or an unusable one; load_error tells them apart.
bool SpatialCalibration::load_calibration() {
    load_error.reset();
    std::error_code missing;
    if (!fs::exists(calibration_file, missing)) return false;
    try {
        NpzReader reader(calibration_file);
        cv::Mat loaded_x =
            map_from(reader.read("map_x", NpyType::float32, kMaxPicturePixels), "map_x");
        cv::Mat loaded_y =
            map_from(reader.read("map_y", NpyType::float32, kMaxPicturePixels), "map_y");
        if (loaded_x.size() != loaded_y.size())
            throw std::runtime_error("map_x and map_y differ in size");
        const NpyArray spacing = reader.read("grid_spacing", NpyType::float64);
        if (spacing.element_count() != 1)
            throw std::runtime_error("grid_spacing is not a single value");
        double value = 0;
        std::memcpy(&value, spacing.data.data(), sizeof value);
        // Written as a negated conjunction so that NaN is refused as well; 0 fails, 1000 passes.
        if (!(std::isfinite(value) && value > 0.0 && value <= kLargestGridSpacing))
            throw std::runtime_error("grid_spacing is not a number of inches above 0 and at most " +
                                     format_shortest(kLargestGridSpacing));
        // An archive without the member gives false before any read is tried.
        const bool after_perspective =
            reader.contains(kAfterPerspective) &&
            read_yes_no(reader.read(kAfterPerspective, NpyType::float64), kAfterPerspective);
        // Members change only from here on, after every check has passed, so a failed reload
        // leaves the earlier tables, spacing and flag as they were.
        map_x = std::move(loaded_x);
        map_y = std::move(loaded_y);
        grid_spacing_inches = value;
        measured_after_perspective = after_perspective;
        is_calibrated_flag = true;
        print_line("Spatial calibration loaded: " + format_shortest(value) + "\" grid");
        return true;
    } catch (const std::exception& error) {
        print_line(std::string("Error loading spatial calibration: ") + error.what());
        load_error = error.what();
        return false;
    }
}

bool SpatialCalibration::save_calibration() {
    if (!map_x || !map_y) return false;
    try {
        // A map that is a window into a larger Mat has gaps between its rows; cloning packs it, as
        // bytes_of requires.
        const cv::Mat x = map_x->isContinuous() ? *map_x : map_x->clone();
        const cv::Mat y = map_y->isContinuous() ? *map_y : map_y->clone();
        if (x.type() != CV_32F || y.type() != CV_32F || x.size() != y.size() || x.empty()) {
            throw std::runtime_error("the maps are not two tables of floats of the same size");
        }
        fs::create_directories(calibration_file.parent_path());
        // The config folder's other writers wait while the archive is replaced.
        const ConfigLock lock(calibration_file.parent_path());
        const std::vector<std::size_t> shape{static_cast<std::size_t>(x.rows),
                                             static_cast<std::size_t>(x.cols)};
        const double spacing = grid_spacing_inches;
        // The spans refer to x, y and spacing, which is why these are locals that stay alive until
        // write_npz returns.
        std::vector<NpzMember> members{
            {"map_x", NpyType::float32, shape, bytes_of(x)},
            {"map_y", NpyType::float32, shape, bytes_of(y)},
            {"grid_spacing", NpyType::float64, {}, scalar_bytes(spacing)}};
        // Tables measured before the warp keep the archive as it always was.
        const double after_perspective = 1.0;
        if (measured_after_perspective)
            members.push_back(
                {kAfterPerspective, NpyType::float64, {}, scalar_bytes(after_perspective)});
        write_npz(calibration_file, members);
        // Reached only once the archive is written; if writing throws, the flag and load_error
        // keep their former values.
        is_calibrated_flag = true;
        load_error.reset();  // the unusable archive is replaced
        return true;
    } catch (const std::exception& error) {
        print_line(std::string("Error saving spatial calibration: ") + error.what());
        return false;
    }
}

// The uncalibrated result shares its pixels with the input, so drawing on it alters the caller's
// picture. Otherwise each output pixel looks up its source position: with map_x 10.5 and map_y 20
// it becomes the mean of columns 10 and 11 in row 20.
cv::Mat SpatialCalibration::apply_correction(const cv::Mat& image) const {
    if (!is_calibrated_flag || !map_x || !map_y || image.empty()) return image;
    cv::Mat corrected;
    cv::remap(image, corrected, *map_x, *map_y, cv::INTER_LINEAR, cv::BORDER_CONSTANT,
              cv::Scalar());
    return corrected;
}

bool SpatialCalibration::generate_grid_pdf(const fs::path& filename, double width_inches,
                                           double height_inches, double spacing_inches) const {
    write_grid_pattern_pdf(filename, width_inches, height_inches, spacing_inches);
    return true;
}

std::optional<std::vector<cv::Point2f>> SpatialCalibration::detect_grid_intersections(
    const cv::Mat& image, double expected_spacing) const {
    // The namespace qualifier is essential: the bare name would find this member and call itself
    // without end.
    return orvelle::detect_grid_intersections(image, expected_spacing);
}

CorrectionMaps SpatialCalibration::create_correction_map(const cv::Mat& image,
                                                         const std::vector<cv::Point2f>& points,
                                                         double grid_spacing,
                                                         double pixels_per_inch) const {
    return orvelle::create_correction_map(image, points, grid_spacing, pixels_per_inch);
}

// The tables in memory are dropped even when the file cannot be removed; a file that is already
// absent does not count as an error.
void SpatialCalibration::clear_calibration() {
    std::error_code error;
    fs::remove(calibration_file, error);
    if (error) print_line("Could not remove spatial calibration: " + error.message());
    map_x.reset();
    map_y.reset();
    is_calibrated_flag = false;
    measured_after_perspective = false;
    // While the archive is still on disk, an earlier reason for not loading it remains valid and
    // is kept.
    if (!error) load_error.reset();
}

}  // namespace orvelle
