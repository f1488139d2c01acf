#include "calibration/calibration.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <stdexcept>
#include <tuple>

#include "calibration/board_search.h"
#include "calibration/lens_model_choice.h"
#include "calibration/quality_json.h"
#include "calibration/quality_report.h"
#include "calibration/remaining_error.h"
#include "patterns/charuco_board.h"
#include "support/atomic_file.h"
#include "support/config_lock.h"
#include "support/diagnostics.h"
#include "support/json_store.h"
#include "support/number_format.h"
#include "support/path_text.h"
#include "support/picture_file.h"
#include "support/picture_limits.h"
#include "support/text_case.h"
#include "support/working_folder.h"

namespace orvelle {

namespace {

using Json = nlohmann::ordered_json;

std::string size_text(cv::Size size) {
    return "(" + std::to_string(size.width) + ", " + std::to_string(size.height) + ")";
}

const char* const kPatternNotDetected =
    "Could not detect checkerboard pattern!\n\nMake sure you're using either:\n"
    "• 8.5×11 pattern (7×9 grid)\n• 11×17 pattern (9×15 grid)\n\n"
    "Pattern must be clearly visible with good contrast.";
const char* const kSolverFailed = "Calibration failed - could not compute camera parameters!";

// Every number of a (possibly nested) array, in order; throws on anything else.
void collect_numbers(const Json& value, const char* key, std::vector<double>& numbers) {
    if (value.is_number()) {
        numbers.push_back(value.get<double>());
    } else if (value.is_array()) {
        for (const Json& item : value) collect_numbers(item, key, numbers);
    } else {
        throw std::runtime_error(std::string("\"") + key + "\" holds a value that is not a number");
    }
}

// Focal lengths and the centre, in pixels, beyond any camera the program can
// take pictures from; distortion coefficients beyond any lens a board calibrates.
constexpr double kLargestFocal = 1e6;
constexpr double kLargestCentre = 1e6;
constexpr double kLargestCoefficient = 1e4;

// A matrix a camera can have: finite positive focal lengths, a finite centre
// and the last row 0 0 1, all within the sizes of the pictures it serves.
void check_camera_matrix(const cv::Mat& m) {
    const auto within = [](double v, double low, double high) {
        return std::isfinite(v) && v >= low && v <= high;
    };
    if (!within(m.at<double>(0, 0), 1e-6, kLargestFocal) ||
        !within(m.at<double>(1, 1), 1e-6, kLargestFocal) ||
        !within(m.at<double>(0, 2), -kLargestCentre, kLargestCentre) ||
        !within(m.at<double>(1, 2), -kLargestCentre, kLargestCentre) ||
        !within(m.at<double>(0, 1), -kLargestFocal, kLargestFocal) || m.at<double>(1, 0) != 0.0 ||
        m.at<double>(2, 0) != 0.0 || m.at<double>(2, 1) != 0.0 || m.at<double>(2, 2) != 1.0) {
        throw std::runtime_error(
            "\"camera_matrix\" is no camera's: focal lengths must be above 0 and at most 1e6 "
            "pixels, the centre within 1e6 pixels and the last row 0, 0, 1");
    }
}

void check_dist_coeffs(const cv::Mat& coeffs) {
    for (int i = 0; i < coeffs.cols; ++i) {
        const double value = coeffs.at<double>(0, i);
        if (!std::isfinite(value) || std::fabs(value) > kLargestCoefficient)
            throw std::runtime_error(
                "\"dist_coeffs\" holds a value that is not a number from -1e4 to 1e4");
    }
}

cv::Mat read_camera_matrix(const Json& value) {
    const char* const shape_error = "\"camera_matrix\" must be 3 rows of 3 numbers";
    if (!value.is_array() || value.size() != 3) throw std::runtime_error(shape_error);
    cv::Mat matrix(3, 3, CV_64F);
    for (int r = 0; r < 3; ++r) {
        const Json& row = value[static_cast<std::size_t>(r)];
        if (!row.is_array() || row.size() != 3) throw std::runtime_error(shape_error);
        for (int c = 0; c < 3; ++c) {
            const Json& number = row[static_cast<std::size_t>(c)];
            if (!number.is_number()) throw std::runtime_error(shape_error);
            matrix.at<double>(r, c) = number.get<double>();
        }
    }
    check_camera_matrix(matrix);
    return matrix;
}

// Any nesting holding exactly five numbers ([[k1, k2, p1, p2, k3]] as written,
// or a flat list) is the five-coefficient model.
cv::Mat read_dist_coeffs(const Json& value) {
    std::vector<double> numbers;
    collect_numbers(value, "dist_coeffs", numbers);
    if (numbers.size() != 5) throw std::runtime_error("\"dist_coeffs\" must hold 5 numbers");
    cv::Mat coeffs = cv::Mat(numbers, true).reshape(1, 1);
    check_dist_coeffs(coeffs);
    return coeffs;
}

cv::Size read_pattern_size(const Json& value) {
    if (!value.is_array() || value.size() != 2 || !value[0].is_number_integer() ||
        !value[1].is_number_integer()) {
        throw std::runtime_error("\"pattern_size\" must be 2 integers");
    }
    const cv::Size size(value[0].get<int>(), value[1].get<int>());
    if (size.width < 2 || size.height < 2 || size.width > 1000 || size.height > 1000)
        throw std::runtime_error("\"pattern_size\" must be 2 integers from 2 to 1000");
    return size;
}

// Files written before the quality was recorded have none.
std::optional<CalibrationQuality> stored_quality(const Json& file) {
    const auto found = file.find("quality");
    if (found == file.end()) return std::nullopt;
    std::optional<CalibrationQuality> quality = quality_from_json(*found);
    // The photos' size is what later photos are checked against; a record
    // whose size cannot be a picture's cannot say which photos it fits.
    if (quality &&
        !is_workable_picture_size(quality->image_size.width, quality->image_size.height)) {
        throw std::runtime_error("\"quality\" names a photo size no picture can have");
    }
    return quality;
}

// Records written before the framing was recorded were all made with the
// framing of that time.
LensFraming stored_framing(const Json& file) {
    const auto found = file.find("framing");
    if (found == file.end()) return kUnrecordedFraming;
    std::optional<LensFraming> framing;
    if (found->is_string()) framing = framing_from_name(found->get<std::string>());
    if (!framing) {
        throw std::runtime_error(std::string("\"framing\" must be \"") +
                                 framing_name(LensFraming::all_source_pixels) + "\" or \"" +
                                 framing_name(LensFraming::camera_density) + "\"");
    }
    return *framing;
}

std::vector<cv::Point3f> board_object_points(cv::Size size, double square_size);

// Records written before the target was recorded were all made with
// checkerboards.
CalibrationTarget stored_target(const Json& file) {
    const auto found = file.find("target");
    if (found == file.end()) return CalibrationTarget::checkerboard;
    std::optional<CalibrationTarget> target;
    if (found->is_string()) target = target_from_name(found->get<std::string>());
    if (!target) throw std::runtime_error("\"target\" must be \"checkerboard\" or \"charuco\"");
    return *target;
}

// How messages name a board: "LETTER", or "LETTER CHARUCO".
std::string board_title(const PatternEntry& entry) {
    const std::string name = to_upper_ascii(entry.name);
    return entry.target == CalibrationTarget::charuco ? name + " CHARUCO" : name;
}

// The board points of a detection's corners, in square units of `square`.
std::vector<cv::Point3f> detection_object_points(const PatternEntry& entry,
                                                 const std::vector<int>& corner_ids,
                                                 double square) {
    if (entry.target == CalibrationTarget::checkerboard)
        return board_object_points(entry.size, square);
    const CharucoTarget& board = charuco_target_for(entry.name);
    std::vector<cv::Point3f> points;
    points.reserve(corner_ids.size());
    for (const int id : corner_ids) points.push_back(charuco_corner_point(board, id) * square);
    return points;
}

// The corners of the already chosen board in a later photograph.
std::optional<PatternDetection> find_chosen_board(const cv::Mat& image, const PatternEntry& entry) {
    if (entry.target == CalibrationTarget::charuco) {
        std::optional<CharucoSighting> sighting = find_charuco(image, kMinimumCharucoCorners);
        if (!sighting || charuco_targets()[sighting->target_index].name != entry.name)
            return std::nullopt;
        return PatternDetection{true, entry, std::move(sighting->corners),
                                std::move(sighting->ids)};
    }
    std::optional<BoardMatch> match = search_board(image, {entry.size});
    if (!match) return std::nullopt;
    return PatternDetection{true, entry, std::move(match->corners)};
}

// A checkerboard of the first of `patterns` whose inner corners all show
// while the frame cuts off outer squares: its corners are as good as a
// whole board's.
std::optional<PatternDetection> find_cut_board(const cv::Mat& image,
                                               const std::vector<PatternEntry>& patterns) {
    for (const PatternEntry& entry : patterns) {
        if (entry.target != CalibrationTarget::checkerboard) continue;
        if (std::optional<std::vector<cv::Point2f>> corners = search_cut_board(image, entry.size))
            return PatternDetection{true, entry, std::move(*corners)};
    }
    return std::nullopt;
}

// Part of a checkerboard shows, but not the whole board looked for; a
// whole board of another size is no board of this calibration, not one
// partly out of view.
bool shows_board_in_part(const cv::Mat& image, const std::optional<PatternEntry>& entry,
                         const std::vector<PatternEntry>& patterns) {
    if (entry && entry->target != CalibrationTarget::checkerboard) return false;
    if (entry) {
        std::vector<cv::Size> others;
        for (const PatternEntry& pattern : patterns) {
            if (pattern.size != entry->size) others.push_back(pattern.size);
        }
        if (!others.empty() && search_board(image, others)) return false;
    }
    return shows_part_of_board(image);
}

const Json& required(const Json& file, const char* key) {
    const auto found = file.find(key);
    if (found == file.end()) throw std::runtime_error(std::string("missing key \"") + key + "\"");
    return *found;
}

bool all_finite(const cv::Mat& matrix) { return cv::checkRange(matrix); }

// Object points of a board of a x b inner corners, row by row, in the order
// OpenCV returns the image corners.
std::vector<cv::Point3f> board_object_points(cv::Size size, double square_size) {
    std::vector<cv::Point3f> points;
    points.reserve(static_cast<std::size_t>(size.area()));
    for (int j = 0; j < size.height; ++j) {
        for (int i = 0; i < size.width; ++i) {
            points.emplace_back(static_cast<float>(i * square_size),
                                static_cast<float>(j * square_size), 0.0f);
        }
    }
    return points;
}

// The item as an image, or an empty matrix when it cannot be read.
cv::Mat read_item(const CalibrationItem& item) {
    if (const auto* path = std::get_if<std::string>(&item)) {
        try {
            return read_picture(path_from_utf8(*path));
        } catch (const std::exception&) {
            return {};  // too large to be a calibration photo
        }
    }
    return std::get<cv::Mat>(item);
}

std::string describe_item(const CalibrationItem& item) {
    if (const auto* path = std::get_if<std::string>(&item)) return *path;
    return "(image in memory)";
}

// How the report names a photograph: its file name, or its place in the list.
std::string item_name(const CalibrationItem& item, std::size_t index) {
    if (const auto* path = std::get_if<std::string>(&item))
        return std::filesystem::path(*path).filename().string();
    return "image " + std::to_string(index + 1);
}

// RMS re-projection error of each view under the solved model, px.
std::vector<double> view_errors(const CalibrationViews& views,
                                const std::vector<cv::Mat>& rotations,
                                const std::vector<cv::Mat>& translations, const cv::Mat& matrix,
                                const cv::Mat& coeffs) {
    std::vector<double> errors;
    for (std::size_t i = 0; i < views.image_points.size(); ++i) {
        std::vector<cv::Point2f> projected;
        cv::projectPoints(views.object_points[i], rotations[i], translations[i], matrix, coeffs,
                          projected);
        const double squares = cv::norm(views.image_points[i], projected, cv::NORM_L2SQR);
        errors.push_back(std::sqrt(squares / static_cast<double>(projected.size())));
    }
    return errors;
}

}  // namespace

CameraCalibration::CameraCalibration() : CameraCalibration(working_folder().config_dir) {}

CameraCalibration::CameraCalibration(const std::filesystem::path& config_dir)
    : config_dir_(config_dir), calibration_file_(config_dir / "camera_calibration.json") {
    std::error_code ignored;
    std::filesystem::create_directories(config_dir, ignored);
    load_calibration();
}

bool CameraCalibration::load_calibration() {
    load_error.reset();
    std::error_code error;
    if (!std::filesystem::exists(calibration_file_, error)) return false;
    try {
        const Json file = read_json_store(calibration_file_);
        if (!file.is_object()) throw std::runtime_error("the file does not hold a JSON object");
        // Everything is checked before anything is taken, so a bad file never
        // leaves a matrix from one calibration beside coefficients of another.
        cv::Mat matrix = read_camera_matrix(required(file, "camera_matrix"));
        cv::Mat coeffs = read_dist_coeffs(required(file, "dist_coeffs"));
        double square = 1.0;
        if (const auto it = file.find("square_size"); it != file.end()) {
            if (!it->is_number() || !std::isfinite(it->get<double>()) || !(it->get<double>() > 0))
                throw std::runtime_error("\"square_size\" must be a number above 0");
            square = it->get<double>();
        }
        cv::Size size(6, 8);
        if (const auto it = file.find("pattern_size"); it != file.end())
            size = read_pattern_size(*it);
        const LensFraming recorded = stored_framing(file);
        const CalibrationTarget recorded_target = stored_target(file);
        std::optional<CalibrationQuality> recorded_quality = stored_quality(file);
        camera_matrix = matrix;
        dist_coeffs = coeffs;
        square_size = square;
        pattern_size = size;
        framing = recorded;
        target = recorded_target;
        quality = std::move(recorded_quality);
        return true;
    } catch (const std::exception& failure) {
        print_line(std::string("Error loading calibration: ") + failure.what());
        load_error = failure.what();
        return false;
    }
}

bool CameraCalibration::save_calibration() {
    if (!is_calibrated()) return false;
    const std::optional<std::string> failure = store_calibration();
    if (failure) print_line("Error saving calibration: " + *failure);
    return !failure;
}

std::optional<std::string> CameraCalibration::store_calibration() {
    if (!camera_matrix || !dist_coeffs) return "no lens model to save";
    try {
        std::filesystem::create_directories(config_dir_);
        cv::Mat matrix;
        camera_matrix->convertTo(matrix, CV_64F);
        cv::Mat coeffs;
        dist_coeffs->convertTo(coeffs, CV_64F);
        if (matrix.rows != 3 || matrix.cols != 3)
            throw std::runtime_error("camera matrix is not 3 x 3");
        coeffs = coeffs.reshape(1, 1);

        Json rows = Json::array();
        for (int r = 0; r < 3; ++r) {
            Json row = Json::array();
            for (int c = 0; c < 3; ++c) row.push_back(matrix.at<double>(r, c));
            rows.push_back(row);
        }
        Json coefficient_row = Json::array();
        for (int i = 0; i < coeffs.cols; ++i) coefficient_row.push_back(coeffs.at<double>(0, i));
        const cv::Size size = pattern_size.value_or(cv::Size(6, 8));

        Json file;
        file["camera_matrix"] = rows;
        file["dist_coeffs"] = Json::array({coefficient_row});
        file["square_size"] = square_size;
        file["pattern_size"] = Json::array({size.width, size.height});
        // Left out for the framing a record without it means, so such a
        // record is written back exactly as it was.
        if (framing != kUnrecordedFraming) file["framing"] = framing_name(framing);
        // A record without it was made with a checkerboard, as every record
        // was before ChArUco boards.
        if (target != CalibrationTarget::checkerboard) file["target"] = target_name(target);
        if (quality) file["quality"] = quality_to_json(*quality);
        // The config folder's other writers wait while the record is replaced.
        const ConfigLock lock(config_dir_);
        // Photo names in the report may be in another encoding than UTF-8 (a
        // Latin-1 disk): they are kept with U+FFFD rather than losing the record.
        write_file_atomically(calibration_file_,
                              file.dump(4, ' ', false, Json::error_handler_t::replace));
        load_error.reset();  // the unusable record is replaced
        return std::nullopt;
    } catch (const std::exception& failure) {
        const std::string reason = failure.what();
        const std::string file = utf8_of(calibration_file_);
        // The writer's own messages name the file; other failures are told where.
        return reason.find(file) == std::string::npos ? file + ": " + reason : reason;
    }
}

const char* target_name(CalibrationTarget target) {
    return target == CalibrationTarget::charuco ? "charuco" : "checkerboard";
}

std::optional<CalibrationTarget> target_from_name(const std::string& name) {
    if (name == "checkerboard") return CalibrationTarget::checkerboard;
    if (name == "charuco") return CalibrationTarget::charuco;
    return std::nullopt;
}

PatternDetection detect_pattern(const cv::Mat& image, const std::vector<PatternEntry>& patterns) {
    // Markers are unambiguous, and a ChArUco board never passes for a
    // checkerboard (its white squares hold markers), so it is looked for
    // first.
    if (std::optional<CharucoSighting> sighting = find_charuco(image, kMinimumCharucoCorners)) {
        const CharucoTarget& board = charuco_targets()[sighting->target_index];
        PatternEntry entry{board.name, board.inner_corners(), board.rows, board.cols,
                           CalibrationTarget::charuco};
        print_line("Detected " + board.name +
                   " ChArUco board: " + std::to_string(sighting->ids.size()) + " corners");
        return {true, std::move(entry), std::move(sighting->corners), std::move(sighting->ids)};
    }
    std::vector<cv::Size> sizes;
    for (const PatternEntry& entry : patterns) sizes.push_back(entry.size);
    std::optional<BoardMatch> match = search_board(image, sizes);
    if (!match) return {};
    const PatternEntry& entry = patterns[match->size_index];
    print_line("Detected " + entry.name + " pattern: " + size_text(entry.size));
    return {true, entry, std::move(match->corners)};
}

void draw_detection(cv::Mat& picture, const PatternDetection& detection) {
    if (!detection.found || !detection.pattern || !detection.corners) return;
    if (detection.pattern->target == CalibrationTarget::charuco) {
        draw_charuco_corners(picture, *detection.corners, detection.corner_ids);
    } else {
        cv::drawChessboardCorners(picture, detection.pattern->size, *detection.corners, true);
    }
}

PatternDetection CameraCalibration::detect_pattern_size(const cv::Mat& image) const {
    return detect_pattern(image, available_patterns);
}

CalibrationResult CameraCalibration::calibrate(const std::vector<std::string>& image_paths,
                                               std::optional<double> pixels_per_inch,
                                               const CalibrationWatch& watch) {
    return calibrate(std::vector<CalibrationItem>(image_paths.begin(), image_paths.end()),
                     pixels_per_inch, watch);
}

CalibrationResult CameraCalibration::calibrate(const std::vector<CalibrationItem>& images,
                                               std::optional<double> pixels_per_inch,
                                               const CalibrationWatch& watch) {
    if (images.empty()) return {false, 0.0, "No images provided for calibration"};
    const std::optional<cv::Size> kept_pattern = pattern_size;
    const auto stop_requested = [&watch] { return watch.cancelled && watch.cancelled(); };
    const CalibrationResult stopped{false, 0.0, "Calibration cancelled.", std::nullopt, true};
    if (stop_requested()) return stopped;
    if (watch.photo) watch.photo(0, images.size(), item_name(images.front(), 0));

    const cv::Mat first = read_item(images.front());
    if (first.empty()) {
        return {false, 0.0,
                "Could not read the first calibration image:\n" + describe_item(images.front())};
    }

    // The board comes from the first photograph that shows one; from then on
    // only that board is searched for.
    std::optional<PatternEntry> entry;
    CalibrationViews views;
    CalibrationQuality measured;
    measured.photographs = static_cast<int>(images.size());
    cv::Size image_size;
    for (std::size_t index = 0; index < images.size(); ++index) {
        const std::string name = item_name(images[index], index);
        if (index > 0) {
            if (stop_requested()) return stopped;
            if (watch.photo) watch.photo(index, images.size(), name);
        }
        const cv::Mat image = index == 0 ? first : read_item(images[index]);
        if (image.empty()) {
            measured.unreadable.push_back(name);
            continue;
        }
        if (image_size.empty()) image_size = image.size();
        if (image.size() != image_size) {
            measured.other_size.push_back(name);
            print_line("  Image skipped: " + size_text(image.size()) + " pixels, not " +
                       size_text(image_size) + " as the first ✗");
            continue;
        }
        std::optional<PatternDetection> detection;
        if (!entry) {
            if (PatternDetection found = detect_pattern_size(image); found.found)
                detection = std::move(found);
        } else {
            detection = find_chosen_board(image, *entry);
        }
        if (!detection) {
            detection = find_cut_board(
                image, entry ? std::vector<PatternEntry>{*entry} : available_patterns);
        }
        if (detection && !entry) {
            entry = *detection->pattern;
            pattern_size = entry->size;
            print_line("\n=== Calibrating with " + board_title(*entry) + " pattern ===");
            print_line("Pattern size: " + size_text(entry->size));
        }
        if (detection) {
            views.object_points.push_back(
                detection_object_points(*entry, detection->corner_ids, square_size));
            views.image_points.push_back(std::move(*detection->corners));
            measured.view_names.push_back(name);
            print_line("  Image " + std::to_string(views.image_points.size()) +
                       ": Pattern found ✓");
        } else if (shows_board_in_part(image, entry, available_patterns)) {
            measured.not_wholly_in_view.push_back(name);
            print_line("  Image skipped: board not wholly in view ✗");
        } else {
            measured.no_board.push_back(name);
            print_line("  Image skipped: Pattern not found ✗");
        }
    }
    if (!entry) {
        std::string message = kPatternNotDetected;
        if (!measured.not_wholly_in_view.empty()) {
            std::string names;
            for (const std::string& name : measured.not_wholly_in_view)
                names += (names.empty() ? "" : ", ") + name;
            message += "\n\nBoard not wholly in view in: " + names +
                       ".\nA checkerboard counts only when all of it shows; a ChArUco board "
                       "also counts in part.";
        }
        return {false, 0.0, message};
    }

    const std::size_t found = views.image_points.size();
    if (found < 3) {
        return {
            false, 0.0,
            "Only found pattern in " + std::to_string(found) + " of " +
                std::to_string(images.size()) +
                " images.\n\nNeed at least 3 images with clear checkerboard.\n\nTips:\n"
                "• Ensure good lighting and contrast\n• Pattern should be flat and fully visible\n"
                "• Try different angles and positions"};
    }

    if (stop_requested()) return stopped;
    if (watch.fitting) watch.fitting();
    print_line("\nCalibrating with " + std::to_string(found) + " images...");
    FittedLens fitted;
    try {
        fitted = fit_lens(views, image_size);
    } catch (const cv::Exception& failure) {
        print_line(std::string("Calibration error: ") + failure.what());
        return {false, 0.0, kSolverFailed};
    }
    const double rms = fitted.rms;
    const cv::Mat& matrix = fitted.matrix;
    const cv::Mat& coeffs = fitted.coeffs;
    const std::vector<cv::Mat>& rotations = fitted.rotations;
    const std::vector<cv::Mat>& translations = fitted.translations;
    // A result with NaN or infinity in it would ruin every later capture.
    if (rms == 0.0 || !std::isfinite(rms) || !all_finite(matrix) || !all_finite(coeffs)) {
        return {false, 0.0, kSolverFailed};
    }

    measured.image_size = image_size;
    measured.rms = rms;
    measured.view_errors = view_errors(views, rotations, translations, matrix, coeffs);
    const FrameCoverage coverage = measure_coverage(views.image_points, image_size);
    measured.quadrant_coverage = coverage.quadrants;
    measured.coverage = coverage.overall;
    const LensFit fit{views,     image_size,   matrix,       coeffs,
                      rotations, translations, fitted.terms, fitted.free_fit_parameters};
    measured.remaining_error = estimate_remaining_error(fit);
    measured.remaining_error_high = estimate_remaining_error(fit, kRemainingErrorHighQuantile);
    if (!fitted.terms.sixth_order) measured.held_terms.push_back("k3");
    if (!fitted.terms.tangential) {
        measured.held_terms.push_back("p1");
        measured.held_terms.push_back("p2");
    }

    // The last moment a stop leaves the calibration in force untouched.
    if (stop_requested()) return stopped;
    const std::optional<LensFraming> replaced =
        is_calibrated() ? std::optional(framing) : std::nullopt;
    auto kept = std::tuple(camera_matrix, dist_coeffs, framing, target, quality);
    camera_matrix = matrix;
    dist_coeffs = coeffs.reshape(1, 1);
    framing = kNewCalibrationFraming;
    target = entry->target;
    quality = measured;
    // A model the file does not hold would be gone at the next start while
    // the user was told it is calibrated: it is not put in force unsaved.
    if (const std::optional<std::string> failure = store_calibration()) {
        std::tie(camera_matrix, dist_coeffs, framing, target, quality) = std::move(kept);
        pattern_size = kept_pattern;
        return {false, 0.0,
                "Calibration not saved: could not write " + utf8_of(calibration_file_) + "\n\n" +
                    *failure + "\n\nThe calibration in force is unchanged."};
    }
    std::string message = "Calibration successful!\n\n";
    // What the user must still act on comes before the figures.
    if (const std::string notice = warning_notice(measured); !notice.empty())
        message += notice + "\n\n";
    if (const std::string notice =
            replacement_notice(replaced ? std::get<4>(kept) : std::nullopt, measured);
        !notice.empty())
        message += notice + "\n\n";
    message += "Pattern: " + board_title(*entry) + " (" + std::to_string(entry->size.width) + "×" +
               std::to_string(entry->size.height) +
               " corners)\nImages used: " + std::to_string(found) + " of " +
               std::to_string(images.size()) + "\nRMS error: " + format_fixed(rms, 4) +
               "\n\nCamera is now calibrated for lens distortion correction.\n\n" +
               quality_report(measured, pixels_per_inch);
    if (const std::string notice = framing_change_notice(replaced, framing); !notice.empty())
        message += "\n\n" + notice;
    return {true, rms, message, measured};
}

UndistortedFrame CameraCalibration::undistorted_geometry(cv::Size frame_size) const {
    return undistorted_frame(*camera_matrix, *dist_coeffs, frame_size, framing);
}

const CameraCalibration::UndistortCache& CameraCalibration::undistort_maps(cv::Size size) const {
    const auto same = [](const cv::Mat& a, const cv::Mat& b) {
        return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0.0;
    };
    if (undistort_cache_ && undistort_cache_->size == size &&
        undistort_cache_->framing == framing && same(undistort_cache_->matrix, *camera_matrix) &&
        same(undistort_cache_->coeffs, *dist_coeffs)) {
        return *undistort_cache_;
    }
    UndistortCache cache;
    cache.size = size;
    cache.matrix = camera_matrix->clone();
    cache.coeffs = dist_coeffs->clone();
    cache.framing = framing;
    const UndistortedFrame frame = undistorted_geometry(size);
    // The same maps and interpolation cv::undistort uses internally.
    cv::initUndistortRectifyMap(cache.matrix, cache.coeffs, cv::Mat(), frame.new_matrix,
                                frame.map_size, CV_16SC2, cache.map1, cache.map2);
    cache.crop = frame.crop;
    undistort_cache_ = std::move(cache);
    return *undistort_cache_;
}

cv::Mat CameraCalibration::undistort_region(const cv::Mat& image, cv::Rect region) const {
    if (!is_calibrated() || image.empty()) return image.clone();
    const UndistortedFrame frame = undistorted_geometry(image.size());
    region &= cv::Rect(cv::Point(), frame.crop.size());
    cv::Mat undistorted(region.size(), image.type());
    if (region.empty()) return undistorted;
    // About a megapixel of maps per strip: small beside the picture, large
    // enough for the library to spread each strip over its threads.
    constexpr int kStripPixels = 1 << 20;
    const int strip_rows = std::max(16, kStripPixels / region.width);
    const cv::Point origin = frame.crop.tl() + region.tl();
    for (int row = 0; row < region.height; row += strip_rows) {
        const int rows = std::min(strip_rows, region.height - row);
        // The same maps as the whole frame's over these rows: the new camera
        // matrix moved so that its pixel (0, 0) is the strip's first.
        cv::Mat matrix = frame.new_matrix.clone();
        matrix.at<double>(0, 2) -= origin.x;
        matrix.at<double>(1, 2) -= origin.y + row;
        cv::Mat map1, map2;
        cv::initUndistortRectifyMap(*camera_matrix, *dist_coeffs, cv::Mat(), matrix,
                                    cv::Size(region.width, rows), CV_16SC2, map1, map2);
        cv::Mat strip = undistorted.rowRange(row, row + rows);
        cv::remap(image, strip, map1, map2, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    }
    return undistorted;
}

cv::Mat CameraCalibration::undistort_image(const cv::Mat& image) const {
    if (!is_calibrated() || image.empty()) return image;
    const UndistortCache& maps = undistort_maps(image.size());
    cv::Mat undistorted;
    cv::remap(image, undistorted, maps.map1, maps.map2, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    if (maps.crop.size() == undistorted.size()) return undistorted;
    return undistorted(maps.crop);
}

}  // namespace orvelle
