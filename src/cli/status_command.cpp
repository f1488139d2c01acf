// orvelle-cli status [--json]
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "calibration/lens_run.h"
#include "calibration/quality_report.h"
#include "cli/command_parser.h"
#include "cli/commands.h"
#include "cli/correction_models.h"
#include "processing/camera_position.h"
#include "settings/calibration_status.h"

namespace orvelle::cli {

// Gathers the record, the models, the scale's source and the camera placement once, so that the
// JSON and the text form report the same state. When parse returns false the command ends as a
// success before any of them is read.
int run_status(const Stores& stores, const QStringList& arguments) {
    CommandParser command("status");
    command.parser().addOption({"json", "Print the status as JSON."});
    if (!command.parse(arguments, 0, 0)) return kSuccess;

    check_config_folder(stores.config_dir, false);
    const SettingsRecord record = load_record(stores);
    const CorrectionModels models(stores.config_dir);
    const ScaleSource scale_source = stored_scale_source(stores, record);
    const CameraPlacement camera = stored_camera(models, stores, record).placement;
    if (command.parser().isSet("json")) {
        nlohmann::ordered_json status = calibration_status_json(
            models.lens.is_calibrated(), models.spatial.is_calibrated(), record, scale_source);
        if (camera.position) {
            status["camera"] = {
                {"height", camera.position->height},
                {"nadir", {{"x", camera.position->nadir.x}, {"y", camera.position->nadir.y}}}};
        } else {
            // The camera key is there in either case: with a position, or with the reason why
            // there is none.
            status["camera"] = {{"unknown", camera.unknown}};
        }
        // By default dump throws on a string that is not valid UTF-8; the replace handler writes
        // U+FFFD in its place.
        print_out(status.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
    } else {
        // Stays empty when the lens is not calibrated or has no quality figures; the text is
        // printed all the same.
        std::vector<std::string> quality_lines;
        if (models.lens.is_calibrated() && models.lens.quality) {
            // Distances in inches at the scale an export converts with.
            quality_lines =
                quality_report_lines(*models.lens.quality, measured_report_scale(stores, record));
        }
        // The perspective counts as set only when both its matrix and its size are stored.
        print_out(calibration_status_text(
                      models.lens.is_calibrated(), record, scale_source,
                      record.perspective_matrix.has_value() && record.perspective_size.has_value(),
                      quality_lines, camera_position_text(camera, record_unit(record))) +
                  "\n");
    }
    return kSuccess;
}

}  // namespace orvelle::cli
