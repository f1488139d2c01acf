// orvelle-cli lens PHOTO...
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "camera/calibration.h"
#include "cli/command_parser.h"
#include "cli/commands.h"
#include "cli/lens_report.h"

namespace orvelle::cli {

namespace fs = std::filesystem;

namespace {

// The engine reads the photos itself one by one, so that a long series
// never sits in memory at once; here they are only checked to be pictures.
bool is_picture(const std::string& path) {
    std::error_code error;
    if (!fs::is_regular_file(fs::path(path), error)) return false;
    try {
        return cv::haveImageReader(path);
    } catch (const cv::Exception&) {
        return false;
    }
}

}  // namespace

int run_lens(const Stores& stores, const QStringList& arguments) {
    CommandParser command("lens",
                          "Lens calibration from photographs of a printed checkerboard or "
                          "ChArUco board; writes camera_calibration.json in the config folder.");
    command.parser().addPositionalArgument(
        "photos", "Board photographs (a ChArUco board also counts when only part of it shows).",
        "PHOTO...");
    if (!command.parse(arguments, 1, -1)) return kSuccess;
    check_config_folder(stores.config_dir, true);

    std::vector<std::string> photos;
    bool failed = false;
    for (const QString& argument : command.positional()) {
        const std::string photo = utf8(argument);
        if (is_picture(photo)) {
            photos.push_back(photo);
        } else {
            print_error("Could not read image file " + photo);
            failed = true;
        }
    }

    CameraCalibration engine(stores.config_dir);
    const CalibrationResult result = engine.calibrate(photos);
    if (!result.success) throw StepFailed(result.message);
    print_out(lens_report_text(result));
    return failed ? kFailed : kSuccess;
}

}  // namespace orvelle::cli
