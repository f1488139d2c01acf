// orvelle-cli inspect PHOTO... --reference REF.dxf --tolerance T
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "calibration/lens_doubt.h"
#include "cli/command_parser.h"
#include "cli/commands.h"
#include "cli/correction_models.h"
#include "cli/trace_setup.h"
#include "inspect/inspection_report.h"
#include "inspect/reference_drawing.h"
#include "inspect/traced_parts.h"
#include "photo/photo_pipeline.h"
#include "settings/scale_origin.h"
#include "support/clock.h"
#include "support/length_unit.h"
#include "support/number_format.h"
#include "support/path_text.h"
#include "workspace/run_job.h"

namespace orvelle::cli {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// A part smaller than this share of the drawing's outline is a chip or a
// speck on the board, not a part to judge.
constexpr double kSmallestPartShare = 0.25;

// The parsed command line together with the settings record, filled in step by step by
// run_inspect. Tolerances are held in inches whatever unit was typed, and an empty pdf or csv
// means that this report is not written.
struct InspectOptions {
    SettingsRecord record;
    fs::path reference;
    InspectionTolerances tolerances;
    FitKind fit = FitKind::best;
    std::vector<std::string> datums;
    // Inches; at 0 stored_part_height gives no height and the trace is not corrected for one.
    double thickness = 0;
    bool as_captured = false;
    bool json = false;
    std::optional<fs::path> pdf;
    std::optional<fs::path> csv;
};

// A bare number takes `unit`, the drawing's, so the drawing must be read before this is called.
// With a millimetre drawing "0.1" means 0.1 / 25.4, about 0.0039 in; with an inch drawing the same
// text means 0.1 in.
double tolerance_option(const QCommandLineParser& parser, const char* name, LengthUnit unit) {
    const std::string text = utf8(parser.value(name));
    const std::optional<TypedLength> length = parse_length(text, unit);
    // The negated comparisons refuse NaN as well as values out of range. Exactly 1 in still
    // passes.
    if (!length || !(length->inches() > 0) || !(length->inches() <= 1.0)) {
        throw UsageError(std::string("--") + name +
                         " needs a length above 0 and up to 1 in (25.4 mm), not \"" + text + "\"");
    }
    return length->inches();
}

fs::path file_option(const QCommandLineParser& parser, const char* name) {
    const QString text = parser.value(name);
    if (text.isEmpty()) throw UsageError(std::string("--") + name + " needs a file name");
    // The replacement character stands where bytes could not be decoded. The original bytes are
    // lost by then, so a path made from this text would name another file.
    if (text.contains(QChar::ReplacementCharacter))
        throw UsageError(std::string("--") + name + " needs a name in valid UTF-8");
    return path_from_utf8(utf8(text));
}

// Builds the line that goes into each part's report, such as "lens calibrated (remaining error
// 0.31 px), scale calibrated". The as-captured case is tested first, because the stored lens model
// plays no part in such a run, calibrated or not.
std::string calibration_text(const CorrectionModels& models, bool as_captured,
                             bool scale_calibrated, const std::optional<double>& lens_px) {
    std::string text;
    if (as_captured) {
        text = "photos given as already corrected";
    } else if (!models.lens.is_calibrated()) {
        text = "lens not calibrated";
    } else {
        text = "lens calibrated";
        if (lens_px) text += " (remaining error " + format_fixed(*lens_px, 2) + " px)";
    }
    text +=
        scale_calibrated ? ", scale calibrated" : ", scale not measured (the built-in 100 px/inch)";
    return text;
}

// The same file by name or through links and other spellings.
bool same_file(const fs::path& a, const fs::path& b) {
    // The error code keeps a missing file from throwing. A report that does not exist yet cannot
    // be found equivalent to anything, so the resolved paths are compared next; weakly_canonical
    // accepts a path whose last parts are missing.
    std::error_code error;
    if (fs::equivalent(a, b, error)) return true;
    return fs::weakly_canonical(a, error) == fs::weakly_canonical(b, error);
}

// A report written over a photo or the drawing would lose the user's file.
void refuse_overwriting_inputs(const InspectOptions& options, const QStringList& photos) {
    // The drawing and every photo are checked against each report that was asked for.
    std::vector<fs::path> inputs{options.reference};
    for (const QString& photo : photos) inputs.push_back(path_from_utf8(utf8(photo)));
    for (const std::optional<fs::path>& output : {options.pdf, options.csv}) {
        if (!output) continue;
        for (const fs::path& input : inputs) {
            if (same_file(*output, input)) {
                throw UsageError("The report " + utf8_of(*output) +
                                 " would be written over the input " + utf8_of(input));
            }
        }
    }
    // Neither name is an input here, but two reports in one file would clash, the PDF being
    // written after the CSV rows.
    if (options.pdf && options.csv && same_file(*options.pdf, *options.csv))
        throw UsageError("-o and --csv name the same file: " + utf8_of(*options.pdf));
}

}  // namespace

// Works in two phases. Options, drawing, settings and models are checked first, and a problem
// there throws and ends the command before a photo is opened. After that a failure belongs to one
// photo: it is printed and remembered, and the next photo is tried. Results collect in `inspected`
// for the CSV, the PDF and the exit status, and in `report` for the JSON, and are written once all
// photos are done.
int run_inspect(const Stores& stores, const QStringList& arguments) {
    CommandParser command("inspect");
    QCommandLineParser& parser = command.parser();
    parser.addPositionalArgument("photos", "Photographs as the camera took them.", "PHOTO...");
    parser.addOption({"reference", "The part's drawing (DXF).", "REF.dxf"});
    parser.addOption({"tolerance",
                      "Tolerance of every feature, in the drawing's unit unless given with one "
                      "(\"0.005\", \"0.1mm\").",
                      "T"});
    parser.addOption({"hole-tolerance", "Tolerance of the holes' diameter and position.", "T"});
    parser.addOption({"fit",
                      "best (robust least squares, the default) or tolerance (smallest "
                      "deviation relative to each feature's tolerance).",
                      "fit"});
    parser.addOption({"datum",
                      "Lay the part on these features instead of fitting it: two holes "
                      "(\"hole 1,hole 2\") or an edge and a hole (\"edge 1,hole 2\"), named as "
                      "in the report.",
                      "A,B"});
    parser.addOption({"thickness",
                      "Part thickness: inches, or with its unit (\"3mm\"); the drawing is the "
                      "footprint.",
                      "T"});
    parser.addOption({"as-captured", "The photos already went through the capture corrections."});
    parser.addOption({"json", "Print every part's figures and verdicts as JSON."});
    parser.addOption({{"o", "output"}, "The PDF report (one page per part).", "REPORT.pdf"});
    parser.addOption({"csv", "A table of every feature, appended to (header when new).", "FILE"});
    if (!command.parse(arguments, 1, -1)) return kSuccess;
    if (!parser.isSet("reference")) throw UsageError("inspect needs --reference REF.dxf");
    if (!parser.isSet("tolerance")) throw UsageError("inspect needs --tolerance T");
    check_config_folder(stores.config_dir, false);

    InspectOptions options;
    options.reference = file_option(parser, "reference");
    ReferenceDrawing drawing;
    // Read ahead of the tolerances, which need the drawing's unit. A drawing that cannot be read
    // counts as a failed step, not as wrong usage.
    try {
        drawing = read_reference(options.reference);
    } catch (const std::exception& error) {
        throw StepFailed(error.what());
    }
    for (const std::string& note : drawing.notes)
        print_error(utf8_of(options.reference) + ": " + note);
    options.tolerances.general = tolerance_option(parser, "tolerance", drawing.unit);
    // Without an option of their own the holes are held to the general tolerance.
    options.tolerances.hole = parser.isSet("hole-tolerance")
                                  ? tolerance_option(parser, "hole-tolerance", drawing.unit)
                                  : options.tolerances.general;
    if (parser.isSet("fit")) {
        const std::string fit = utf8(parser.value("fit"));
        if (fit == "tolerance") {
            options.fit = FitKind::tolerance;
        } else if (fit != "best") {
            throw UsageError("--fit needs best or tolerance, not \"" + fit + "\"");
        }
    }
    if (parser.isSet("datum")) {
        // Empty parts are dropped, so "hole 1,,hole 2" gives two names, while "," gives none and
        // is refused below. Trimming allows a space after the comma.
        for (const QString& name : parser.value("datum").split(',', Qt::SkipEmptyParts))
            options.datums.push_back(utf8(name.trimmed()));
        if (options.datums.empty() || options.datums.size() > 2)
            throw UsageError("--datum needs one or two feature names, as \"hole 1,hole 2\"");
    }
    options.as_captured = parser.isSet("as-captured");
    options.json = parser.isSet("json");
    if (parser.isSet("output")) options.pdf = file_option(parser, "output");
    if (parser.isSet("csv")) options.csv = file_option(parser, "csv");
    // Needs both output names set, and has to run before anything is written.
    refuse_overwriting_inputs(options, command.positional());

    std::vector<std::string> problems;
    options.record = load_record(stores, &problems);
    // Any problem in the settings stops the command, even one that touches no correction, and only
    // the first is named. Past this point `problems` is empty.
    if (!problems.empty()) {
        throw StepFailed("The settings in " + utf8_of(stores.settings_file()) +
                         " cannot all be used: " + problems.front() +
                         "\nMend the file before inspecting.");
    }
    // The option wins over the thickness stored in the settings.
    options.thickness =
        parser.isSet("thickness") ? thickness_option(parser) : options.record.part_thickness;
    // A stored scale of zero counts as not set, as it does in require_fitting_scale.
    const bool scale_set = options.record.pixels_per_inch && *options.record.pixels_per_inch != 0.0;
    const bool calibrated_scale =
        scale_calibrated(stored_scale_source(stores, options.record), scale_set);
    const CorrectionModels models(stores.config_dir);
    // Photos given as captured skip the correction chain below, so fewer corrections have to be
    // usable for them.
    require_usable_corrections(models, stores, problems,
                               options.as_captured ? CorrectionUse{false, false, false, true}
                                                   : CorrectionUse{true, true, true, true, true});
    // This check supposes that the photos go through the stored chain, which as-captured photos do
    // not.
    if (!options.as_captured) require_fitting_scale(models, stores, options.record);
    std::optional<double> lens_px;
    // lens_px stays empty for as-captured photos, without a calibration, or when the calibration
    // has no quality record. No lens error is then handed to inspect_part.
    if (!options.as_captured) {
        const LensDoubts doubts = lens_doubts(models.lens);
        if (!doubts.empty()) print_error(lens_doubt_line(models.lens.calibration_file(), doubts));
        if (models.lens.is_calibrated() && models.lens.quality)
            lens_px = models.lens.quality->remaining_error;
    }
    // Worked out once for all photos; a camera whose place is not known well enough throws here,
    // before the first photo.
    const std::optional<PartHeight> height =
        stored_part_height(models, stores, options.record, options.thickness);
    // Only a warning: the inspection goes on, and the calibration text in each report says that
    // the scale was not measured.
    if (!calibrated_scale) {
        print_error("Inspecting at the built-in scale of " +
                    format_fixed(options.record.pixels_per_inch.value_or(0.0), 2) +
                    " px/inch, which nobody measured: the figures are not true; set the scale "
                    "first");
    }
    const std::string date = format_local_now("%Y-%m-%d %H:%M");
    const std::string calibration =
        calibration_text(models, options.as_captured, calibrated_scale, lens_px);
    // The first loop stands for the size of the whole drawing when specks are sorted out below, so
    // the drawing must have at least one loop, with the outline in front.
    double drawing_area = drawing.loops.front().area;

    const QStringList photos = command.positional();
    std::vector<InspectedPart> inspected;
    Json report = Json::array();
    // Set instead of throwing, so that one bad photo does not cost the results of the others.
    bool error = false;
    for (qsizetype index = 0; index < photos.size(); ++index) {
        const std::string photo = utf8(photos[index]);
        if (photos.size() > 1) print_progress(index, photos.size(), photo);
        try {
            cv::Mat picture = read_photo(photo);
            if (!options.as_captured) {
                picture = capture_photo(picture,
                                        capture_corrections(models, options.record, ChainStages{}));
            }
            // Made anew for each photo, so nothing carries over from the one before.
            ImageProcessor processor;
            configure_processor(processor, options.record);
            const TracedPicture traced =
                trace_picture(processor, picture, options.record.scale_multiplier,
                              options.record.y_multiplier, height ? &*height : nullptr);
            // Both tests come before `dimensions` is dereferenced for the scale.
            if (traced.found.contours.empty())
                throw StepFailed("No part detected in image " + photo);
            if (!traced.dimensions) throw StepFailed(traced.unmeasured);
            const MeasurementScale& scale = traced.dimensions->scale;
            std::optional<double> lens_error;
            // Turns the lens error from pixels into inches at this picture's scale: 0.5 px at 100
            // px/inch is 0.005 in.
            if (lens_px) lens_error = *lens_px / scale.x_pixels_per_inch;
            // `number` counts every traced part, `judged` only those large enough. The printed
            // numbers can therefore have gaps: with a chip traced first, the real part is reported
            // as part 2.
            int number = 0, judged = 0;
            for (const TracedContours& part : traced_parts(traced.found.edges, scale)) {
                ++number;
                // With a drawing area of 8, a part of 1.9 is skipped and one of 2.0 is judged.
                if (outline_area(part) < kSmallestPartShare * drawing_area) continue;
                ++judged;
                InspectedPart result;
                result.photo = photo;
                result.reference = utf8_of(options.reference);
                result.date = date;
                result.number = number;
                result.calibration = calibration;
                result.tolerances = options.tolerances;
                result.inspection = inspect_part(drawing, part, options.tolerances, options.fit,
                                                 lens_error, options.datums);
                // Goes out through print_error, which leaves print_out to the JSON report.
                print_error(photo + ": part " + std::to_string(number) + ": " +
                            result.inspection.verdict_name() +
                            (result.inspection.matches ? "" : ": " + result.inspection.mismatch));
                // Must come before the next line, which moves `result` away.
                report.push_back(inspection_json(result, drawing.unit));
                inspected.push_back(std::move(result));
            }
            // A photo showing nothing but chips fails like one without any part.
            if (judged == 0) throw StepFailed("No part the size of the drawing in image " + photo);
        } catch (const StepFailed& failure) {
            // The message is printed as it stands, while the handler below adds the photo's name.
            // Parts judged before the failure stay in the results.
            print_error(failure.what());
            error = true;
        } catch (const std::exception& failure) {
            print_error("Could not inspect " + photo + ": " + failure.what());
            error = true;
        }
    }
    // The rows of all parts are joined first and appended in one call. This happens even when no
    // part was judged, whereas the PDF needs at least one.
    if (options.csv) {
        std::string rows;
        for (const InspectedPart& part : inspected) rows += inspection_csv_rows(part, drawing.unit);
        append_inspection_csv(*options.csv, rows);
    }
    if (options.pdf && !inspected.empty()) write_inspection_pdf(*options.pdf, inspected, drawing);
    // Prints an empty array when no part was judged, so the output is still valid JSON.
    if (options.json) print_out(report.dump(2) + "\n");

    // A photo that failed outranks every verdict: with one unreadable photo and one failing part
    // the status is kFailed, not kPartFailed. Among the verdicts a failing part outranks a
    // marginal one.
    if (error) return kFailed;
    bool failed = false, marginal = false;
    for (const InspectedPart& part : inspected) {
        // A part that does not match the drawing counts as failed whatever its verdict says.
        if (!part.inspection.matches || part.inspection.verdict == Verdict::fail) failed = true;
        if (part.inspection.verdict == Verdict::marginal) marginal = true;
    }
    if (failed) return kPartFailed;
    return marginal ? kPartMarginal : kSuccess;
}

}  // namespace orvelle::cli
