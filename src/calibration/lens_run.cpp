/*
 * Sorts the given files into pictures and others, hands the pictures to the calibration engine in
 * one call, and turns the outcome into report text. The sorting looks at the start of each file's
 * contents, so its name plays no part. Around this path stand helpers that list stored
 * photographs, work out the scale for report distances and copy a lens model between engines. No
 * state is kept here between calls; the engine passed in is what a run changes.
 */
#include "calibration/lens_run.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <system_error>

#include "platform/regular_file.h"
#include "support/path_text.h"
#include "support/picture_file.h"

namespace orvelle {

namespace fs = std::filesystem;

namespace {

// Only checked to be a kind of picture the program reads here: reading it
// is the engine's, one photograph at a time. Opened so that a named pipe
// put in its place cannot block.
bool is_picture(const std::string& path) {
    try {
        const OpenedFile file = open_regular_file(path_from_utf8(path));
        char first[8] = {};
        // A file shorter than 8 bytes gives a smaller count, and the view covers just those bytes.
        const std::size_t count = std::fread(first, 1, sizeof first, file.get());
        return starts_like_a_picture(std::string_view(first, count));
    } catch (const std::exception&) {
        // A file that cannot be opened ends up among those left out instead of stopping the run.
        return false;
    }
}

}  // namespace

LensRun run_lens_calibration(CameraCalibration& engine, const std::vector<std::string>& photos,
                             std::optional<double> pixels_per_inch, const CalibrationWatch& watch) {
    LensRun run;
    std::vector<std::string> pictures;
    for (const std::string& photo : photos) {
        if (is_picture(photo)) {
            pictures.push_back(photo);
        } else {
            run.not_pictures.push_back(photo);
        }
    }
    run.result = engine.calibrate(pictures, pixels_per_inch, watch);
    return run;
}

std::string lens_report_text(const LensRun& run) {
    std::string text = run.result.message;
    if (!run.not_pictures.empty()) {
        text += "\n\nLeft out, not pictures:";
        for (const std::string& file : run.not_pictures)
            text += "\n• " + utf8_of(path_from_utf8(file).filename());
    }
    return text;
}

std::optional<double> lens_report_scale(std::optional<double> pixels_per_inch, double multiplier) {
    // Written as negated comparisons so that NaN is turned away along with 0 and negatives. A
    // scale of 200 with a multiplier of 2 gives 100.
    if (!pixels_per_inch || !(*pixels_per_inch > 0.0) || !(multiplier > 0.0)) return std::nullopt;
    return *pixels_per_inch / multiplier;
}

std::vector<std::string> calibration_photos_in(const fs::path& folder) {
    std::vector<std::string> photos;
    std::error_code error;
    // The error_code overloads keep a missing or unreadable folder from throwing; the list is then
    // empty, or holds what was found before the failure.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = utf8_of(it->path().filename());
        std::error_code kind;
        if (name.starts_with("calib_") && it->path().extension() == ".png" &&
            it->is_regular_file(kind)) {
            photos.push_back(utf8_of(it->path()));
        }
    }
    // Directory order is unspecified. Sorting compares text, so calib_10.png comes before
    // calib_2.png.
    std::sort(photos.begin(), photos.end());
    return photos;
}

void take_lens_model(CameraCalibration& to, const CameraCalibration& from) {
    to.camera_matrix = from.camera_matrix;
    to.dist_coeffs = from.dist_coeffs;
    to.square_size = from.square_size;
    to.pattern_size = from.pattern_size;
    to.quality = from.quality;
    to.framing = from.framing;
    to.target = from.target;
}

}  // namespace orvelle
