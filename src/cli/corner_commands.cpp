// orvelle-cli perspective / scale (--corners "..." | --find-corners) --size WxH PHOTO
#include <cmath>

#include "cli/argument_text.h"
#include "cli/command_parser.h"
#include "cli/commands.h"
#include "cli/correction_models.h"
#include "corrections/picture_history.h"
#include "corrections/point_corrections.h"
#include "processing/corner_finder.h"
#include "processing/reference_rectangle.h"
#include "settings/scale_origin.h"
#include "support/number_format.h"
#include "support/number_parse.h"
#include "support/path_text.h"

namespace orvelle::cli {

namespace {

// The corners, the rectangle and the photo of a corner command, with the
// corners moved into the picture a capture of that photo would be.
struct CornerRun {
    Corners corners;
    RectangleInches size;
    SettingsRecord record;
};

// Corners as --corners takes them, to three decimals.
std::string corners_text(const Corners& corners) {
    std::string text;
    for (const cv::Point2d& p : corners) {
        if (!text.empty()) text += ' ';
        text += format_fixed(p.x, 3) + "," + format_fixed(p.y, 3);
    }
    return text;
}

// The automatic finder of a command and what it says when it finds nothing.
struct Finder {
    std::optional<Corners> (*find)(const cv::Mat& picture);
    const char* not_found;
};

// Leaves `lock` held from before the stores are read, for the caller to write
// its results under.
CornerRun gather(const Stores& stores, CommandParser& command, const QStringList& arguments,
                 ChainStages stages, const Finder& finder, std::optional<StoreWrite>& lock,
                 bool* help_shown) {
    QCommandLineParser& parser = command.parser();
    parser.addPositionalArgument("photo", "The photograph as the camera took it.", "PHOTO");
    parser.addOption({"corners",
                      "Pixel positions in PHOTO: top-left, top-right, bottom-right, bottom-left "
                      "(clockwise), as \"x1,y1 x2,y2 x3,y3 x4,y4\".",
                      "corners"});
    parser.addOption(
        {"find-corners",
         "Find the corners in PHOTO instead of taking them from --corners; they are printed as "
         "--corners takes them."});
    parser.addOption({"size",
                      "The rectangle's width and height in inches, as WxH; with mm after it "
                      "(100x50mm) in millimetres.",
                      "WxH"});
    parser.addOption({"as-captured", "PHOTO already went through the capture corrections."});
    *help_shown = !command.parse(arguments, 1, 1);
    if (*help_shown) return {};
    const bool find = parser.isSet("find-corners");
    if (find && parser.isSet("corners"))
        throw UsageError("--corners and --find-corners cannot be used together");
    if (!find && !parser.isSet("corners"))
        throw UsageError("--corners or --find-corners is required");
    if (!parser.isSet("size")) throw UsageError("--size is required");
    std::optional<Corners> corners;
    if (!find) {
        corners = parse_corners(utf8(parser.value("corners")));
        if (!corners) {
            throw UsageError(
                "--corners needs four pairs of numbers, as \"x1,y1 x2,y2 x3,y3 x4,y4\"");
        }
    }
    const std::optional<RectangleInches> size = parse_size(utf8(parser.value("size")));
    if (!size)
        throw UsageError("--size needs two numbers above zero, as WxH (e.g. 16x10 or 400x250mm)");
    if (const auto problem = rectangle_size_problem(size->width, size->height, LengthUnit::inches))
        throw UsageError("--size: " + *problem);

    lock.emplace(stores);
    std::vector<std::string> settings_problems;
    CornerRun run{{}, *size, load_record(stores, &settings_problems)};
    const cv::Mat photo = read_photo(utf8(command.positional().front()));
    const bool captured = parser.isSet("as-captured");
    const CorrectionModels models(stores.config_dir);
    Corrections chain;
    if (!captured) {
        // The stored value this command replaces may be the broken one.
        require_usable_corrections(models, stores, settings_problems,
                                   {true, stages.spatial, stages.perspective, false});
        chain = capture_corrections(models, run.record, stages);
        if (const auto problem = frame_size_problem(photo.size(), chain))
            throw StepFailed(*problem);
    }
    if (find) {
        // Found where a capture of the photo shows them, as the picker does,
        // and printed where they are in PHOTO, as --corners takes them.
        const cv::Mat picture = captured ? photo : correct_capture(photo, chain);
        corners = finder.find(picture);
        if (!corners) throw StepFailed(finder.not_found);
        run.corners = *corners;
        const Corners shown =
            captured ? run.corners : photo_points(run.corners, photo.size(), chain);
        print_out("Corners found: " + corners_text(shown) + "\n");
        return run;
    }
    if (const auto problem = corner_layout_problem(*corners, photo.size()))
        throw StepFailed(*problem);
    run.corners = captured ? *corners : correct_points(*corners, photo.size(), chain);
    return run;
}

void store(const Stores& stores, const SettingsRecord& record) {
    try {
        write_settings_record(stores.settings_file(), record);
    } catch (const std::exception& error) {
        throw StepFailed(std::string("Could not save settings: ") + error.what());
    }
}

// Where the new scale came from, for the window and `status`, and which
// pictures it holds for, which `trace` checks: a record left from the last
// scale would judge the new one by the old one's pictures, so a failure
// here is the command's failure too.
void store_origin(const Stores& stores, ScaleSource source, const ScaleBasis& basis) {
    const std::string unsaved = "The scale is saved in " + utf8_of(stores.settings_file()) +
                                ", but where it holds could not be recorded in " +
                                utf8_of(stores.prefs_file()) + ": ";
    try {
        if (!store_scale_origin(stores.prefs_file(), source, basis))
            throw StepFailed(unsaved +
                             "the file is unreadable; mend or remove it and measure "
                             "the scale again");
    } catch (const StepFailed&) {
        throw;
    } catch (const std::exception& error) {
        throw StepFailed(unsaved + error.what());
    }
}

}  // namespace

int run_perspective(const Stores& stores, const QStringList& arguments) {
    CommandParser command("perspective");
    bool help_shown = false;
    std::optional<StoreWrite> lock;
    command.parser().addOption(
        {"ppi",
         "Density of the corrected picture in pixels per inch (default 100); at most the "
         "camera's own density on the rectangle.",
         "N"});
    // The warp is computed on the picture a capture gives before its own warp.
    CornerRun run = gather(stores, command, arguments, {true, false},
                           {find_pattern_corners,
                            "Could not find the four corner crosshairs of the perspective pattern "
                            "in the photo."},
                           lock, &help_shown);
    if (help_shown) return kSuccess;
    double density = kPerspectivePixelsPerInch;
    if (command.parser().isSet("ppi")) {
        const std::optional<double> value = parse_number(utf8(command.parser().value("ppi")));
        if (!value) throw UsageError("--ppi needs a number of pixels per inch");
        density = *value;
    }
    if (!(std::isfinite(density) && density > 0.0))
        throw UsageError("--ppi needs a number above 0");
    if (const auto problem =
            perspective_corner_problem(run.corners, run.size.width, run.size.height, density)) {
        throw StepFailed(*problem);
    }
    if (const auto problem =
            density_problem(run.corners, run.size.width, run.size.height, density)) {
        throw StepFailed(*problem);
    }
    const PerspectiveCorrection correction =
        perspective_from_corners(run.corners, run.size.width, run.size.height, density);
    run.record.perspective_matrix = correction.matrix;
    run.record.perspective_size = correction.size;
    run.record.perspective_px_per_inch = density;
    run.record.pixels_per_inch = density;
    store(stores, run.record);
    store_origin(stores, ScaleSource::perspective,
                 perspective_scale_basis(correction.size,
                                         CorrectionModels(stores.config_dir).lens.is_calibrated()));
    print_out("Perspective correction configured: " + std::to_string(correction.size.width) +
              " x " + std::to_string(correction.size.height) + " px\nScale set to " +
              format_fixed(density, 2) + " px/inch\n");
    return kSuccess;
}

int run_scale(const Stores& stores, const QStringList& arguments) {
    CommandParser command("scale");
    bool help_shown = false;
    std::optional<StoreWrite> lock;
    // The scale holds for captures, so the corners go through the whole chain.
    CornerRun run = gather(stores, command, arguments, {true, true},
                           {find_scale_corners,
                            "Could not find the perspective pattern's corner crosshairs or a dark "
                            "rectangle on the light board in the photo."},
                           lock, &help_shown);
    if (help_shown) return kSuccess;
    if (const auto problem = scale_corner_problem(run.corners, run.size.width, run.size.height)) {
        throw StepFailed(*problem);
    }
    const RectangleMeasurement m = measure_rectangle(run.corners, run.size.width, run.size.height);
    // The store keeps one scale, the X one, as the program does.
    run.record.pixels_per_inch = m.pixels_per_inch_x;
    store(stores, run.record);
    // Measured on a capture, so it holds for pictures through the same chain.
    ScaleBasis basis;
    basis.lens = CorrectionModels(stores.config_dir).lens.is_calibrated();
    basis.perspective = run.record.perspective_matrix && run.record.perspective_size;
    if (basis.perspective) basis.warped_size = run.record.perspective_size;
    if (!basis.perspective)
        basis.board_to_picture = rectangle_homography(run.corners, run.size.width, run.size.height);
    store_origin(stores, ScaleSource::rectangle, basis);
    print_out("Scale calibrated!\nX-axis: " + format_fixed(m.pixels_per_inch_x, 2) +
              " px/inch\nY-axis: " + format_fixed(m.pixels_per_inch_y, 2) + " px/inch\n");
    return kSuccess;
}

}  // namespace orvelle::cli
