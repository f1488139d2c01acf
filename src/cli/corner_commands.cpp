// orvelle-cli perspective / scale --corners "..." --size WxH PHOTO
#include "cli/argument_text.h"
#include "cli/command_parser.h"
#include "cli/commands.h"
#include "cli/correction_models.h"
#include "processing/point_corrections.h"
#include "processing/reference_rectangle.h"
#include "support/number_format.h"

namespace orvelle::cli {

namespace {

// The corners, the rectangle and the photo of a corner command, with the
// corners moved into the picture a capture of that photo would be.
struct CornerRun {
    Corners corners;
    RectangleInches size;
    SettingsRecord record;
};

CornerRun gather(const Stores& stores, CommandParser& command, const QStringList& arguments,
                 ChainStages stages, bool* help_shown) {
    QCommandLineParser& parser = command.parser();
    parser.addPositionalArgument("photo", "The photograph as the camera took it.", "PHOTO");
    parser.addOption({"corners",
                      "Pixel positions in PHOTO: top-left, top-right, bottom-right, bottom-left, "
                      "as \"x1,y1 x2,y2 x3,y3 x4,y4\".",
                      "corners"});
    parser.addOption({"size", "The rectangle's width and height in inches, as WxH.", "WxH"});
    parser.addOption({"as-captured", "PHOTO already went through the capture corrections."});
    *help_shown = !command.parse(arguments, 1, 1);
    if (*help_shown) return {};
    if (!parser.isSet("corners")) throw UsageError("--corners is required");
    if (!parser.isSet("size")) throw UsageError("--size is required");
    const std::optional<Corners> corners = parse_corners(utf8(parser.value("corners")));
    if (!corners) {
        throw UsageError("--corners needs four pairs of numbers, as \"x1,y1 x2,y2 x3,y3 x4,y4\"");
    }
    const std::optional<RectangleInches> size = parse_size(utf8(parser.value("size")));
    if (!size) throw UsageError("--size needs two numbers above zero, as WxH (e.g. 16x10)");

    check_config_folder(stores.config_dir, true);
    CornerRun run{*corners, *size, load_record(stores)};
    const cv::Mat photo = read_photo(utf8(command.positional().front()));
    if (!parser.isSet("as-captured")) {
        const CorrectionModels models(stores.config_dir);
        run.corners = correct_points(run.corners, photo.size(),
                                     capture_corrections(models, run.record, stages));
    }
    return run;
}

void store(const Stores& stores, const SettingsRecord& record) {
    try {
        write_settings_record(stores.settings_file(), record);
    } catch (const std::exception& error) {
        throw StepFailed(std::string("Could not save settings: ") + error.what());
    }
}

}  // namespace

int run_perspective(const Stores& stores, const QStringList& arguments) {
    CommandParser command("perspective",
                          "Perspective correction and scale from a rectangle of known size; "
                          "stored in user_settings.json.");
    bool help_shown = false;
    // The warp is computed on the picture a capture gives before its own warp.
    CornerRun run = gather(stores, command, arguments, {true, false}, &help_shown);
    if (help_shown) return kSuccess;
    if (const auto problem =
            perspective_corner_problem(run.corners, run.size.width, run.size.height)) {
        throw StepFailed(*problem);
    }
    const PerspectiveCorrection correction =
        perspective_from_corners(run.corners, run.size.width, run.size.height);
    run.record.perspective_matrix = correction.matrix;
    run.record.perspective_size = correction.size;
    run.record.pixels_per_inch = kPerspectivePixelsPerInch;
    store(stores, run.record);
    print_out("Perspective correction configured: " + std::to_string(correction.size.width) +
              " x " + std::to_string(correction.size.height) + " px\nScale set to " +
              format_fixed(kPerspectivePixelsPerInch, 2) + " px/inch\n");
    return kSuccess;
}

int run_scale(const Stores& stores, const QStringList& arguments) {
    CommandParser command("scale",
                          "Scale from a rectangle of known size; stored in user_settings.json.");
    bool help_shown = false;
    // The scale holds for captures, so the corners go through the whole chain.
    CornerRun run = gather(stores, command, arguments, {true, true}, &help_shown);
    if (help_shown) return kSuccess;
    if (const auto problem = scale_corner_problem(run.corners, run.size.width, run.size.height)) {
        throw StepFailed(*problem);
    }
    const RectangleMeasurement m = measure_rectangle(run.corners, run.size.width, run.size.height);
    // The store keeps one scale, the X one, as the program does.
    run.record.pixels_per_inch = m.pixels_per_inch_x;
    store(stores, run.record);
    print_out("Scale calibrated!\nX-axis: " + format_fixed(m.pixels_per_inch_x, 2) +
              " px/inch\nY-axis: " + format_fixed(m.pixels_per_inch_y, 2) + " px/inch\n");
    return kSuccess;
}

}  // namespace orvelle::cli
