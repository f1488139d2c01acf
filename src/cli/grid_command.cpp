// orvelle-cli grid --spacing S PHOTO
#include "calibration/grid_calibration.h"
#include "cli/command_parser.h"
#include "cli/commands.h"
#include "cli/correction_models.h"
#include "support/number_format.h"
#include "support/number_parse.h"

namespace orvelle::cli {

int run_grid(const Stores& stores, const QStringList& arguments) {
    CommandParser command("grid");
    QCommandLineParser& parser = command.parser();
    parser.addPositionalArgument("photo", "The grid photograph as the camera took it.", "PHOTO");
    parser.addOption({"spacing", "Grid spacing in inches.", "S"});
    parser.addOption({"as-captured", "PHOTO already went through the capture corrections."});
    if (!command.parse(arguments, 1, 1)) return kSuccess;
    if (!parser.isSet("spacing")) throw UsageError("--spacing is required");
    const std::optional<double> spacing = parse_number(utf8(parser.value("spacing")));
    if (!spacing || !(*spacing > 0)) {
        throw UsageError("--spacing needs a number of inches above zero");
    }

    // The map is made from the stored scale and perspective: neither may
    // change before it is written.
    const StoreWrite lock(stores);
    std::vector<std::string> settings_problems;
    const SettingsRecord record = load_record(stores, &settings_problems);
    CorrectionModels models(stores.config_dir);
    // The grid map this command writes replaces the stored one, broken or not.
    require_usable_corrections(models, stores, settings_problems,
                               parser.isSet("as-captured")
                                   ? CorrectionUse{false, false, false, true}
                                   : CorrectionUse{true, false, true, true});
    if (!record.pixels_per_inch || !(*record.pixels_per_inch > 0)) {
        throw StepFailed("The pixel scale is not set. Set the scale first.");
    }
    cv::Mat photo = read_photo(utf8(command.positional().front()));
    if (!parser.isSet("as-captured")) {
        // The grid is photographed without the grid correction it replaces.
        photo = correct_capture(photo, capture_corrections(models, record, {false, true}));
    }
    std::size_t found = 0;
    try {
        // A grid photo taken with a perspective correction in force is warped,
        // so its map belongs after the warp.
        const bool after_perspective =
            record.perspective_matrix.has_value() && record.perspective_size.has_value();
        found = calibrate_grid(models.spatial, photo, *spacing, *record.pixels_per_inch,
                               after_perspective);
    } catch (const GridCalibrationError& error) {
        throw StepFailed(error.what());
    }
    print_out("Spatial calibration complete!\nDetected " + std::to_string(found) +
              " grid points\nGrid spacing: " + format_shortest(*spacing) + " inches\n");
    return kSuccess;
}

}  // namespace orvelle::cli
