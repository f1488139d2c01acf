// orvelle-cli lens PHOTO...
#include <optional>
#include <string>
#include <vector>

#include "calibration/calibration.h"
#include "calibration/lens_run.h"
#include "cli/command_parser.h"
#include "cli/commands.h"

namespace orvelle::cli {

namespace {

// The report gives distances in inches too at a measured scale, as the
// window's report does; a settings file that cannot be read only costs the
// inches.
std::optional<double> stored_report_scale(const Stores& stores) {
    try {
        return measured_report_scale(stores, load_record(stores));
    } catch (const StepFailed&) {
        return std::nullopt;
    }
}

}  // namespace

int run_lens(const Stores& stores, const QStringList& arguments) {
    CommandParser command("lens");
    command.parser().addPositionalArgument(
        "photos", "Board photographs (a ChArUco board also counts when only part of it shows).",
        "PHOTO...");
    if (!command.parse(arguments, 1, -1)) return kSuccess;
    // Checked under the lock; the engine locks the folder again only while
    // it writes its record, so the window is not kept waiting through the fit.
    { const StoreWrite checked(stores); }

    std::vector<std::string> photos;
    for (const QString& argument : command.positional()) photos.push_back(utf8(argument));

    CalibrationWatch watch;
    watch.photo = [](std::size_t index, std::size_t count, const std::string& name) {
        print_progress(index, count, name);
    };
    CameraCalibration engine(stores.config_dir);
    const LensRun run = run_lens_calibration(engine, photos, stored_report_scale(stores), watch);
    for (const std::string& photo : run.not_pictures)
        print_error(photo_path_problem(photo).value_or("Could not read image file " + photo));
    if (!run.result.success) throw StepFailed(run.result.message);
    // A photo that could not be read fails the command as one that is no
    // picture does, though the lens is calibrated from the others.
    const std::vector<std::string> unread =
        run.result.quality ? run.result.quality->unreadable : std::vector<std::string>{};
    for (const std::string& photo : unread)
        print_error("Could not read image file " + photo +
                    " (damaged or cut short); calibrated from the other photos");
    print_out(lens_report_text(run) + "\n");
    return run.not_pictures.empty() && unread.empty() ? kSuccess : kFailed;
}

}  // namespace orvelle::cli
