// orvelle-cli trace PHOTO... -o OUT
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <opencv2/core/utility.hpp>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "calibration/lens_doubt.h"
#include "cli/batch_progress.h"
#include "cli/command_parser.h"
#include "cli/commands.h"
#include "cli/correction_models.h"
#include "cli/photo_batch.h"
#include "cli/process_arguments.h"
#include "cli/trace_outputs.h"
#include "cli/trace_setup.h"
#include "export/drawing_export.h"
#include "export/drawing_formats.h"
#include "export/dxf_document.h"
#include "photo/photo_pipeline.h"
#include "platform/machine.h"
#include "processing/dimensions_report.h"
#include "processing/drawing_checks.h"
#include "processing/subpixel_contour.h"
#include "settings/scale_origin.h"
#include "settings/settings_record.h"
#include "support/atomic_file.h"
#include "support/clock.h"
#include "support/diagnostics.h"
#include "support/file_kind.h"
#include "support/length_unit.h"
#include "support/number_format.h"
#include "support/number_parse.h"
#include "support/output_names.h"
#include "support/path_text.h"
#include "support/picture_file.h"
#include "support/picture_limits.h"
#include "support/text_case.h"
#include "workspace/run_job.h"

namespace orvelle::cli {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// A number option within [low, high]; `whole` asks for an integer. It
// stands in for the stored `key`.
struct NumberOption {
    const char* name;
    const char* key;
    const char* description;
    double low;
    double high;
    bool whole;
    // Refuses the low end itself. max-line uses it, so 0 is out of range there while min-line
    // accepts 0.
    bool low_excluded;
};

// One row serves three places: run_trace registers the option from it, number_option checks the
// range, and option_for maps the stored key back to the option. read_options still copies each
// value into the record by name, so a new row needs a `take` there too, or its value would be
// checked and then dropped.
const NumberOption kNumberOptions[] = {
    {"blur", "blur_size", "Blur size in pixels.", 1, 999, true, false},
    {"grayscale-levels", "grayscale_levels", "Grey levels before thresholding (2 to 256).", 2, 256,
     true, false},
    {"epsilon", "epsilon", "Outline simplification in inches.", 0, 1, false, false},
    {"min-line", "min_line", "Shortest line in inches.", 0, 12, false, false},
    {"max-line", "max_line", "Longest line in inches.", 0, 1000, false, true},
    {"scale-multiplier", "scale_multiplier", "Scale multiplier (0.01 to 2).", kSmallestMultiplier,
     kLargestMultiplier, false, false},
    {"y-multiplier", "y_multiplier", "Y multiplier (0.01 to 2).", kSmallestMultiplier,
     kLargestMultiplier, false, false},
    {"outline-tolerance", "outline_tolerance",
     "Closed outlines: largest distance of the fitted lines and arcs from the contour, in inches "
     "(0.0001 to 0.1).",
     0.0001, 0.1, false, false},
};

// Returns nullopt only when the option was not given. A value that does not parse, lies out of
// range or has a fraction where a whole number is asked throws UsageError, so callers can use what
// they get unchecked. For grayscale-levels 2 and 256 pass, while 1 and 2.5 are refused.
std::optional<double> number_option(const QCommandLineParser& parser, const NumberOption& option) {
    if (!parser.isSet(option.name)) return std::nullopt;
    const std::string text = utf8(parser.value(option.name));
    const std::optional<double> value = parse_number(text);
    // A NaN makes these comparisons false, so it is refused with the rest.
    const bool in_range = value &&
                          (option.low_excluded ? *value > option.low : *value >= option.low) &&
                          *value <= option.high && (!option.whole || std::floor(*value) == *value);
    if (!in_range) {
        throw UsageError(std::string("--") + option.name + " needs " +
                         (option.whole ? "a whole number" : "a number") + " in range, not \"" +
                         text + "\"");
    }
    return value;
}

// --threshold otsu | adaptive | manual:V
void apply_threshold(const QString& text, SettingsRecord& record) {
    const std::string value = utf8(text);
    if (value == "otsu" || value == "adaptive") {
        // Only the method changes; the stored threshold_value keeps its number.
        record.threshold_method = value;
        return;
    }
    if (value.rfind("manual:", 0) == 0) {
        // Skips the 7 characters of "manual:", so "manual:128" parses "128" and stores 128. A
        // level that fails the test below falls through to the error at the end.
        const std::optional<double> level = parse_number(std::string_view(value).substr(7));
        if (level && *level >= 0 && *level <= 255 && std::floor(*level) == *level) {
            record.threshold_method = "manual";
            record.threshold_value = static_cast<int>(*level);
            return;
        }
    }
    throw UsageError("--threshold needs otsu, adaptive or manual:V with V from 0 to 255, not \"" +
                     value + "\"");
}

// Declared ahead because style_option needs the -o name before the definition comes.
fs::path output_path(const QString& text);

// --offset L: inches, or with its unit ("0.01", "-0.2mm"), within 2 in either way.
double offset_option(const QCommandLineParser& parser) {
    if (!parser.isSet("offset")) return 0.0;
    const std::string text = utf8(parser.value("offset"));
    const std::optional<TypedLength> length = parse_length(text, LengthUnit::inches);
    // The comparison is negated so that a NaN is refused as well. "-0.2mm" is -0.2 / 25.4, about
    // -0.0079 in, and passes; "60mm" is about 2.36 in and does not.
    if (!length || !(std::fabs(length->inches()) <= kLargestOffset)) {
        throw UsageError("--offset needs a length from -2 to 2 in (50.8 mm), not \"" + text + "\"");
    }
    return length->inches();
}

// read_options calls this whether or not --offset is given, so a misspelt value is refused even
// when there is no offset for it to act on.
OffsetCorners corners_option(const QCommandLineParser& parser) {
    if (!parser.isSet("offset-corners")) return OffsetCorners::sharp;
    const std::string text = utf8(parser.value("offset-corners"));
    if (text == "sharp") return OffsetCorners::sharp;
    if (text == "round") return OffsetCorners::round;
    throw UsageError("--offset-corners needs sharp or round, not \"" + text + "\"");
}

// The style asked for, else the one stored as the default (the window's
// save chooser and --keep-style store it). A stored default that writes the
// other format than an -o name ending in .dxf or .svg gives way to that
// name's closed outlines, as the window's chooser does.
DrawingStyle style_option(const QCommandLineParser& parser, const Stores& stores) {
    // A style given as an option does not give way to the -o name here; run_trace passes the two
    // to refuse_other_format afterwards.
    if (parser.isSet("style")) {
        const std::string key = utf8(parser.value("style"));
        const DrawingFormat* format = drawing_format(key);
        if (format == nullptr) {
            throw UsageError("--style needs " + drawing_format_keys() + ", not \"" + key + "\"");
        }
        return format->style;
    }
    const nlohmann::ordered_json prefs = window_prefs(stores);
    // Preferences that are no object, lack the key, or hold something other than a known style's
    // name all end in a null format and so in plain lines. A bad stored default does not stop the
    // run, unlike a bad --style.
    const auto stored = prefs.is_object() ? prefs.find("drawing_type") : prefs.end();
    const DrawingFormat* format = stored != prefs.end() && stored->is_string()
                                      ? drawing_format(stored->get<std::string>())
                                      : nullptr;
    if (format == nullptr) return DrawingStyle::lines;
    const std::string given =
        to_upper_ascii(utf8_of(output_path(parser.value("output")).extension()));
    const bool svg = format->style == DrawingStyle::svg;
    // A stored svg with -o part.dxf gives outlines, and a stored r12 with -o part.svg gives svg. A
    // folder name without either ending leaves the stored style as it is. The comparison is in
    // upper case, so part.DXF counts too.
    if (svg && given == ".DXF") return DrawingStyle::outlines;
    if (!svg && given == ".SVG") return DrawingStyle::svg;
    return format->style;
}

// Filled in two stages: read_options sets what comes from the options and the record, then
// run_trace adds scale_calibrated and the lens warnings. Both must be done before run_batch
// starts, because from then on the tracing threads share one object and only read it.
struct TraceOptions {
    SettingsRecord record;
    DrawingOptions drawing;
    double thickness = 0.0;  // inches
    DrawingStyle style = DrawingStyle::lines;
    bool as_captured = false;
    bool json = false;
    // False for the built-in 100 px/inch nobody measured: said with every
    // drawing, as the window marks its figures.
    bool scale_calibrated = true;
    // The lens calibration's own warnings, with every drawing made through it.
    std::vector<std::string> lens_warnings;
};

// Lays the options over a copy of the stored record, so a stored setting holds wherever its option
// is absent and the store itself is not changed. The order counts: the drawing options are derived
// from the record only after every override is in it.
TraceOptions read_options(const QCommandLineParser& parser, const Stores& stores,
                          SettingsRecord record) {
    TraceOptions options;
    if (parser.isSet("threshold")) apply_threshold(parser.value("threshold"), record);
    if (parser.isSet("edges")) {
        const std::string edges = utf8(parser.value("edges"));
        if (edges != "subpixel" && edges != "pixel")
            throw UsageError("--edges needs subpixel or pixel, not \"" + edges + "\"");
        record.edge_precision = edges;
    }
    // Gathers the number options first, so each one's range is checked before any of them reaches
    // the record.
    std::map<std::string, double> given;
    for (const NumberOption& option : kNumberOptions) {
        if (const auto value = number_option(parser, option)) given[option.name] = *value;
    }
    const auto take = [&given](const char* name, auto& target) {
        if (const auto found = given.find(name); found != given.end()) {
            // `target` is a reference, so decay_t strips it to cast to the field's own type. The
            // options marked whole have passed the floor test by now, so the cast cuts no fraction
            // from them.
            target = static_cast<std::decay_t<decltype(target)>>(found->second);
        }
    };
    take("blur", record.blur_size);
    take("grayscale-levels", record.grayscale_levels);
    take("epsilon", record.epsilon);
    take("min-line", record.min_line);
    take("max-line", record.max_line);
    take("scale-multiplier", record.scale_multiplier);
    take("y-multiplier", record.y_multiplier);
    take("outline-tolerance", record.outline_tolerance);
    // Being given decides, not the value: --thickness 0 overrides a stored height, which a test
    // for a nonzero value would miss.
    options.thickness =
        parser.isSet("thickness") ? thickness_option(parser) : record.part_thickness;
    options.style = style_option(parser, stores);
    const double offset = offset_option(parser);
    const OffsetCorners corners = corners_option(parser);
    if (parser.isSet("units")) {
        const std::string units = utf8(parser.value("units"));
        if (!unit_from_key(units))
            throw UsageError("--units needs in or mm, not \"" + units + "\"");
        record.units = units;
    }
    // Has to follow the last change to the record, which is the units above; derived earlier, the
    // drawing would miss that option. The offset, its corners and per-part come from the command
    // line alone and are set on the result, where a later call would overwrite them.
    options.drawing = drawing_options(record);
    options.drawing.offset = offset;
    options.drawing.offset_corners = corners;
    options.drawing.per_part = parser.isSet("per-part");
    // Tests the resolved style and not the option, so --per-part without --style is accepted when
    // the stored default is a style of closed outlines.
    if (options.drawing.per_part && options.style == DrawingStyle::lines) {
        throw UsageError("--per-part needs --style outlines, r12 or svg");
    }
    // The record is moved from here on, so anything that reads it has to stand above this line.
    options.record = std::move(record);
    options.as_captured = parser.isSet("as-captured");
    options.json = parser.isSet("json");
    return options;
}

// The stored keys a drawing is made with, each with the option that stands
// in for it (null for none); the scale, the perspective and the brightness
// are checked with the corrections.
struct DrawingKey {
    const char* key;
    const char* option;
};
// A null option, as for simplify_tolerance, means that nothing on the command line can make up for
// a bad stored value, so such a problem stops the run in any case.
const DrawingKey kDrawingKeys[] = {
    {"threshold_method", "threshold"}, {"threshold_value", "threshold"},
    {"edge_precision", "edges"},       {"units", "units"},
    {"part_thickness", "thickness"},   {"simplify_tolerance", nullptr},
};

// The result has two kinds of nothing. An empty optional means the key is in neither table, while
// a null pointer inside it means the run draws with the key but no option replaces it. So
// "blur_size" gives "blur", "simplify_tolerance" gives a null pointer, and an unlisted key gives
// nullopt. Callers must test the two apart.
std::optional<const char*> option_for(const std::string& key) {
    for (const DrawingKey& drawing : kDrawingKeys) {
        if (key == drawing.key) return drawing.option;
    }
    for (const NumberOption& option : kNumberOptions) {
        if (key == option.key) return option.name;
    }
    return std::nullopt;
}

// A drawing made with a default in place of a stored setting the user chose
// would be a wrong result without a word: a stored key the run draws with
// that could not be used stops it, unless an option gives the value.
void require_usable_settings(const QCommandLineParser& parser, const Stores& stores,
                             std::span<const std::string> problems) {
    for (const std::string& problem : problems) {
        const std::string key = problem_key(problem);
        const std::optional<const char*> option = option_for(key);
        // Unlisted keys are passed over here. The pointer is tested before isSet sees it, so a
        // null one skips the parser and goes on to the error.
        if (!option || (*option && parser.isSet(*option))) continue;
        std::string text = "The setting " + key + " in " + utf8_of(stores.settings_file()) +
                           " cannot be used: " + problem + "\nMend the file";
        if (*option) text += std::string(" or give --") + *option;
        throw StepFailed(text + " before tracing.");
    }
}

// The -o value as a path. A name in another encoding would go into the
// drawing's texts and the JSON report garbled, so new files get UTF-8 names.
fs::path output_path(const QString& text) {
    if (text.isEmpty()) throw UsageError("-o needs a file or folder name");
    if (has_bytes_of_no_utf8(text)) throw UsageError("-o needs a name in valid UTF-8");
    return path_from_utf8(utf8(text));
}

// The folder that several photos' drawings go into, made when missing.
void make_output_folder(const fs::path& out) {
    std::error_code error;
    fs::create_directories(out, error);
    // The outcome is judged by what is there afterwards and not by the error code: a folder that
    // already existed passes, and a plain file of that name is refused.
    if (!fs::is_directory(out, error)) {
        throw StepFailed("The output folder cannot be made: " + out.string());
    }
}

// One drawing per photo, named after it; two photos of the same name from
// different folders must not overwrite each other's drawing.
std::vector<fs::path> drawing_paths(const QStringList& photos, const fs::path& out,
                                    const std::string& extension) {
    // A single photo whose -o is no existing folder is drawn to exactly that name, with no
    // extension added. If the folder exists, the code falls through and names the drawing after
    // the photo, as in a batch.
    if (photos.size() == 1) {
        std::error_code error;
        if (!fs::is_directory(out, error)) return {out};
    }
    std::vector<std::string> stems;
    for (const QString& photo : photos)
        stems.push_back(utf8_of(path_from_utf8(utf8(photo)).stem()));
    std::vector<fs::path> paths;
    // a/part.jpg and b/part.jpg both give the stem "part", which has to be told apart here.
    // run_trace pairs photos with drawings by index, so the names must come back one for each stem
    // and in the same order.
    for (const std::string& name : unique_drawing_names(stems)) {
        paths.push_back(out / path_from_utf8(name + extension));
    }
    return paths;
}

// Temporaries younger than this may be another run's writes in progress.
constexpr std::chrono::seconds kUnfinishedWriteAge = std::chrono::minutes(1);

// Height and nadir take the same factor, so the camera entry is in the unit of the drawing and of
// the dimensions beside it.
Json camera_json(const CameraPosition& camera, LengthUnit unit) {
    const double factor = unit_factor(unit);
    return {{"height", camera.height * factor},
            {"nadir", {{"x", camera.nadir.x * factor}, {"y", camera.nadir.y * factor}}}};
}

// What the part's height hides and what is too narrow to draw, on stderr:
// nothing is left out in silence.
void report_hidden(const std::string& photo, const MeasuredDimensions& dimensions,
                   LengthUnit unit) {
    // Parts and holes are counted from 0 in the vectors but from 1 in the messages, hence the + 1
    // in each text.
    for (std::size_t p = 0; p < dimensions.parts.size(); ++p) {
        const PartDimensions& part = dimensions.parts[p];
        for (std::size_t h = 0; h < part.holes.size(); ++h) {
            if (part.holes[h].narrowed_by_height) {
                print_error(photo + ": part " + std::to_string(p + 1) + ", hole " +
                            std::to_string(h + 1) +
                            ": its wall hides as much of it as shows; check its size");
            }
        }
        if (part.openings_hidden_below)
            print_error(photo + ": " +
                        hidden_openings_text(p + 1, *part.openings_hidden_below, unit));
    }
    for (const FineFeature& feature : dimensions.fine_openings)
        print_error(photo + ": " +
                    fine_feature_text(feature, dimensions.scale.x_pixels_per_inch, unit));
}

// Takes one photo from its file to a written drawing and returns its JSON entry; every failure
// leaves as an exception, which trace_held turns into a line. The checks that refuse a photo come
// before write_drawing, so a refused one leaves no drawing behind. It can run on several threads
// at once: options, models and height are shared and const, while the picture and the processor
// are local, so the processor's counts belong to this photo alone.
Json trace_photo(const std::string& photo, const fs::path& drawing, const TraceOptions& options,
                 const CorrectionModels& models, const std::optional<PartHeight>& height) {
    // Each picture is given up to the next step, which frees it as soon as
    // its own is made: a large photo's trace holds little more than two
    // copies of it at any time.
    cv::Mat picture = read_photo(photo);
    // Photos marked as captured skip this step, because the corrections would otherwise be applied
    // to them a second time.
    if (!options.as_captured) {
        picture = capture_photo(std::move(picture),
                                capture_corrections(models, options.record, ChainStages{}));
    }
    // Taken now because the picture is moved into trace_picture, while the frame and border checks
    // further down still need its size.
    const cv::Size picture_size = picture.size();
    ImageProcessor processor;
    configure_processor(processor, options.record);
    const TracedPicture traced =
        trace_picture(processor, std::move(picture), options.drawing.scale_multiplier,
                      options.drawing.y_multiplier, height ? &*height : nullptr,
                      options.drawing.outline_tolerance);
    if (traced.found.contours.empty()) throw StepFailed("No part detected in image " + photo);
    // A scale of zero would pass the writer's check and give an empty drawing.
    if (!traced.dimensions) throw StepFailed(traced.unmeasured);
    // A copy, because mark_border_parts changes the dimensions and `traced` is const.
    MeasuredDimensions dimensions = *traced.dimensions;
    if (const auto problem = frame_only_problem(dimensions, traced.found.edges, picture_size,
                                                traced.found.greys.separation)) {
        throw StepFailed("Nothing to draw in " + photo + ": " + *problem);
    }
    // A warning and not a refusal: the drawing is still made, and the entry's scale_calibrated
    // lets a reader of the JSON see the same thing.
    if (!options.scale_calibrated) {
        print_error(photo + ": drawn at the built-in scale of " +
                    format_fixed(options.record.pixels_per_inch.value_or(0.0), 2) +
                    " px/inch, which nobody measured: its sizes are not true; set the scale first");
    }
    // Has to run before the loop that reads touches_border and before the dimensions are turned
    // into JSON, or the marks would be missing from both.
    mark_border_parts(dimensions, traced.found.edges, picture_size);
    report_hidden(photo, dimensions, options.drawing.units);
    for (std::size_t p = 0; p < dimensions.parts.size(); ++p) {
        if (dimensions.parts[p].touches_border) print_error(photo + ": " + border_part_text(p + 1));
    }
    Json entry;
    entry["photo"] = photo;
    entry["drawing"] = drawing.string();
    entry["contours"] = traced.found.contours.size();
    // These counts are members of the processor, left there by the trace, and are read before the
    // processor is handed to write_drawing.
    entry["outer_contours"] = processor.last_outer_count;
    entry["holes"] = processor.last_hole_count;
    entry["scale_calibrated"] = options.scale_calibrated;
    entry["warnings"] = options.lens_warnings;
    const WrittenDrawing written = write_drawing(processor, traced.found.edges, utf8_of(drawing),
                                                 options.drawing, options.style);
    // write_drawing has to fill either `lines` or `outlines`: the other branch reads `outlines`
    // without a test. The two branches also give different JSON, so "line_segments" appears only
    // for plain lines, and "style", "files" and the counts by kind only for outlines.
    if (written.lines) {
        entry["line_segments"] = written.lines->lines;
        // The offset is held in inches whatever the drawing's unit, so 0.01 is reported as 0.254
        // when the unit is mm.
        entry["offset"] = to_unit(options.drawing.offset, options.drawing.units);
        entry["vanished_holes"] = written.lines->vanished_holes;
        for (const std::string& hole : written.lines->vanished_holes) {
            print_error(photo + ": the offset closes " + hole +
                        ", which is left out of the drawing");
        }
    } else {
        const OutlineStatistics& stats = *written.outlines;
        entry["style"] = drawing_format(options.style).key;
        entry["offset"] = to_unit(options.drawing.offset, options.drawing.units);
        entry["vanished_holes"] = stats.vanished_holes;
        // A hole closed by the offset is named both in the JSON and on a line of its own, so it is
        // noticed without --json too.
        for (const std::string& hole : stats.vanished_holes) {
            print_error(photo + ": the offset closes " + hole +
                        ", which is left out of the drawing");
        }
        entry["files"] = stats.files;
        entry["parts"] = stats.parts;
        entry["polylines"] = stats.polylines;
        entry["circles"] = stats.circles;
        entry["lines"] = stats.lines;
        entry["arcs"] = stats.arcs;
    }
    entry["dimensions"] = dimensions_to_json(dimensions, options.drawing.units);
    // The key is left out altogether when no part height is in use, since the camera's place then
    // had no part in the measures.
    if (height) entry["camera"] = camera_json(height->camera, options.drawing.units);
    return entry;
}

// --jobs N: how many photos are traced at once.
std::optional<unsigned> jobs_option(const QCommandLineParser& parser) {
    // An empty result is not an error: it tells run_trace to work out the number from the cores
    // and the memory.
    if (!parser.isSet("jobs")) return std::nullopt;
    const std::string text = utf8(parser.value("jobs"));
    const std::optional<double> value = parse_number(text);
    // 1 and 64 pass, while 0, 2.5 and 65 are refused. A NaN is unequal to its own floor and so
    // fails as well.
    if (!value || std::floor(*value) != *value || *value < 1 || *value > kMostJobs) {
        throw UsageError("--jobs needs a whole number from 1 to " + std::to_string(kMostJobs) +
                         ", not \"" + text + "\"");
    }
    return static_cast<unsigned>(*value);
}

// The pixels of the largest photo by the sizes their headers state; the
// largest picture the program opens for one whose header does not say.
// What is no regular file is left to its trace to refuse: a named pipe
// would block the read.
std::uint64_t largest_photo_pixels(const std::vector<fs::path>& photos) {
    // Room for a JPEG's metadata, which comes before its size.
    constexpr std::streamsize kHeaderBytes = 256 << 10;
    // Stays 0 when none of the photos is a regular file; trace_peak_bytes then still asks for its
    // fixed spare amount.
    std::uint64_t largest = 0;
    for (const fs::path& photo : photos) {
        if (not_a_regular_file(photo)) continue;
        std::ifstream in(photo, std::ios::binary);
        std::string bytes(static_cast<std::size_t>(kHeaderBytes), '\0');
        in.read(bytes.data(), kHeaderBytes);
        // Cuts the buffer to what was really read. A short file would otherwise end in zeros that
        // are not its own, and a file that did not open leaves an empty string.
        bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
        const std::optional<PictureSize> size = picture_size_in_header(bytes);
        // An unknown size counts as the largest one, which errs towards fewer jobs rather than
        // towards running out of memory.
        largest = std::max(largest, size ? size->width * size->height : kMaxPicturePixels);
    }
    // A header can state any size, but a picture above the limit is not opened, so it should not
    // push the estimate beyond that limit.
    return std::min(largest, kMaxPicturePixels);
}

// What one photo's trace gave: its JSON entry, or none when it failed, and
// the lines it printed on the way.
struct TracedPhoto {
    std::optional<Json> entry;
    std::vector<std::string> lines;
};

// Turns a failed trace into a result without an entry. run_batch stops the whole batch at an
// exception, so catching here is what lets the other photos go on. The handlers print while `held`
// still exists, so the error joins the photo's own warnings and comes out in its turn, not in the
// middle of another photo's lines.
TracedPhoto trace_held(const std::string& photo, const fs::path& drawing,
                       const TraceOptions& options, const CorrectionModels& models,
                       const std::optional<PartHeight>& height) {
    TracedPhoto traced;
    HeldLines held;
    try {
        traced.entry = trace_photo(photo, drawing, options, models, height);
    } catch (const StepFailed& error) {
        print_error(error.what());
    } catch (const std::exception& error) {
        print_error("Could not trace " + photo + ": " + error.what());
    }
    traced.lines = held.take();
    return traced;
}

}  // namespace

// --thickness T: inches, or with its unit ("3mm", "0.125in"), 0 to 2 inches.
double thickness_option(const QCommandLineParser& parser) {
    // Without the option this gives 0 and knows nothing of the stored height; read_options asks
    // isSet itself before it chooses between the two.
    if (!parser.isSet("thickness")) return 0.0;
    const std::string text = utf8(parser.value("thickness"));
    const std::optional<TypedLength> length = parse_length(text, LengthUnit::inches);
    // Both comparisons are negated so that a NaN is refused. "3mm" is 3 / 25.4, about 0.118 in,
    // and passes.
    if (!length || !(length->inches() >= 0) || !(length->inches() <= kLargestThickness)) {
        throw UsageError("--thickness needs a length from 0 to 2 in (50.8 mm), not \"" + text +
                         "\"");
    }
    return length->inches();
}

// The steps go from what is cheap to refuse to what is costly to undo: options and output names
// first, then the stored settings and corrections, then folders and old temporaries, and the
// photos last. An error up to that point ends the run by exception. After it, a photo that fails
// is only noted, and the run goes on and returns kFailed at the end.
int run_trace(const Stores& stores, const QStringList& arguments) {
    CommandParser command("trace");
    QCommandLineParser& parser = command.parser();
    parser.addPositionalArgument("photos", "Photographs as the camera took them.", "PHOTO...");
    parser.addOption({{"o", "output"},
                      "The drawing for one photo; a folder for several (one drawing per photo).",
                      "OUT"});
    parser.addOption({"json", "Print the contours and measured dimensions as JSON."});
    parser.addOption({"as-captured", "The photos already went through the capture corrections."});
    parser.addOption({"threshold", "otsu, adaptive or manual:V (V from 0 to 255).", "method"});
    parser.addOption(
        {"edges", "subpixel (edges between pixels) or pixel (traced pixels).", "mode"});
    parser.addOption({"style",
                      "lines (separate LINEs), outlines (one closed DXF R2010 entity per "
                      "contour), r12 (the same outlines as DXF R12 LINE, ARC and CIRCLE, for "
                      "cutting programs that read nothing newer) or svg (the outlines as SVG). "
                      "Default: the stored one (--keep-style), else lines.",
                      "style"});
    parser.addOption({"keep-style",
                      "Store --style as the default drawing style, for later traces and the "
                      "window's save chooser."});
    parser.addOption({"offset",
                      "Grow the material by this length (outlines outward, holes inward; "
                      "negative shrinks it), in inches or with its unit (0.01, -0.2mm), up to "
                      "2 in either way.",
                      "length"});
    parser.addOption({"offset-corners",
                      "sharp (corners extended until they meet, the default) or round (an arc "
                      "about each corner).",
                      "sharp|round"});
    parser.addOption({"units",
                      "in or mm: the unit of the drawing and the JSON figures (default: the "
                      "stored setting). Lengths given as options stay in inches.",
                      "unit"});
    parser.addOption({"per-part",
                      "With outlines, r12 or svg: one drawing per part, OUT_part{n}, each at the "
                      "origin."});
    // Registers the same names that number_option looks up later, so an option cannot be read
    // without having been declared.
    for (const NumberOption& option : kNumberOptions) {
        parser.addOption({option.name, option.description, "value"});
    }
    parser.addOption({"thickness",
                      "The parts' height above the board, 0 to 2 in: inches, or with its unit "
                      "(3mm, 0.125in). Above 0 it needs the lens calibration and the "
                      "perspective correction (or a scale from a rectangle), which say where the "
                      "camera stands (default: the stored setting).",
                      "length"});
    parser.addOption({"jobs",
                      "How many photos are traced at once (default: one per core, at most " +
                          QString::number(kMostDefaultJobs) +
                          ", as many as the free memory holds).",
                      "N"});
    QCommandLineOption fixed("fixed-metadata", "Constant dates and GUIDs in the drawing.");
    fixed.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(fixed);
    if (!command.parse(arguments, 1, -1)) return kSuccess;
    if (!parser.isSet("output")) throw UsageError("-o OUT is required");

    check_config_folder(stores.config_dir, false);
    // Read this early so that a bad --jobs is refused before any output is touched, although the
    // number is needed only much later.
    const std::optional<unsigned> jobs_given = jobs_option(parser);
    std::vector<std::string> settings_problems;
    // load_record collects the problems instead of throwing them, and two checks use the list: the
    // one just below for the drawing's keys, and require_usable_corrections for the rest. The
    // options are read in between, so a bad option is reported ahead of a bad stored setting.
    TraceOptions options = read_options(parser, stores, load_record(stores, &settings_problems));
    require_usable_settings(parser, stores, settings_problems);
    // A stored scale of 0 px/inch is treated like a missing one.
    options.scale_calibrated =
        scale_calibrated(stored_scale_source(stores, options.record),
                         options.record.pixels_per_inch && *options.record.pixels_per_inch != 0.0);
    // Wrong outputs are refused before anything is read or written.
    const QStringList photos = command.positional();
    const fs::path out = output_path(parser.value("output"));
    const std::vector<fs::path> drawings =
        drawing_paths(photos, out, drawing_extension(options.style));
    std::vector<fs::path> photo_files;
    for (const QString& photo : photos) photo_files.push_back(path_from_utf8(utf8(photo)));
    for (const fs::path& drawing : drawings) refuse_other_format(drawing, options.style);
    refuse_clashing_outputs(photo_files, drawings, options.drawing.per_part, stores.config_dir);
    if (parser.isSet("keep-style")) {
        // Without --style the resolved style may itself be the stored default, or one bent to fit
        // the -o name, and that should not be stored as a choice.
        if (!parser.isSet("style")) throw UsageError("--keep-style needs --style");
        // Comes after the refusals above, so a run with a wrong output name leaves the stored
        // style as it was.
        keep_drawing_style(stores, options.style);
    }
    if (parser.isSet("fixed-metadata")) {
        // Constant header dates and GUIDs, and the drawing's date text at the
        // same instant (2000-01-01 00:00 UTC), so that whole files compare.
        dxf::set_fixed_meta_data(true);
        // 10,957 days of 86,400 seconds lie between 1970 and 2000, which makes 946,684,800. It has
        // to be pinned before the first drawing takes its date.
        pin_clock(std::chrono::system_clock::from_time_t(946684800));
    }
    // Loaded once for the whole run; each tracing thread gets this one object by const reference,
    // so it has to outlive run_batch.
    const CorrectionModels models(stores.config_dir);
    // Photos already through the chain still take the stored scale.
    require_usable_corrections(models, stores, settings_problems,
                               options.as_captured ? CorrectionUse{false, false, false, true}
                                                   : CorrectionUse{true, true, true, true, true});
    if (!options.as_captured) require_fitting_scale(models, stores, options.record);
    // A lens its calibration warned about is used, but never in silence.
    if (!options.as_captured) {
        const LensDoubts doubts = lens_doubts(models.lens);
        // The warnings go into the JSON entry of each photo, while the line on stderr is printed
        // once for the run, before the first photo.
        options.lens_warnings = doubts.warnings;
        if (!doubts.empty()) print_error(lens_doubt_line(models.lens.calibration_file(), doubts));
    }
    const std::optional<PartHeight> height =
        stored_part_height(models, stores, options.record, options.thickness);
    // With a single photo -o may be the drawing's own name, and making a folder of that name would
    // put one in the drawing's place.
    if (photos.size() > 1) make_output_folder(out);
    // Done before any thread starts, so the cleaning cannot meet a temporary that this run is
    // still writing.
    for (const fs::path& folder : drawing_folders(drawings)) {
        remove_stale_temporaries(folder, kUnfinishedWriteAge);
    }

    // hardware_concurrency may return 0 when the number is not known.
    const unsigned cores = std::max(std::thread::hardware_concurrency(), 1u);
    // A single photo stays at one job even with --jobs 8, so OpenCV's thread count is not cut down
    // for it.
    unsigned jobs = 1;
    if (photos.size() > 1) {
        if (jobs_given) {
            // A number given by the user is not held to the free memory. run_batch still starts no
            // more threads than there are photos.
            jobs = *jobs_given;
        } else {
            // Needed here only for the size of the warped picture, which can exceed the photo's.
            // With a photo of 24,000,000 pixels and a warp of 30,000,000 the larger one counts:
            // 270,000,000 + 67,108,864 = 337,108,864 bytes per job. With 2,000,000,000 bytes free,
            // 8 cores and 20 photos, that lowers 8 jobs to 5.
            const Corrections chain = capture_corrections(models, options.record, ChainStages{});
            std::uint64_t pixels = largest_photo_pixels(photo_files);
            // Photos marked as captured are not warped by trace_photo, so the warp's size does not
            // count for them.
            if (!options.as_captured && chain.perspective)
                pixels = std::max<std::uint64_t>(pixels, chain.perspective->size.area());
            jobs = default_jobs(cores, photos.size(), available_memory(), trace_peak_bytes(pixels));
        }
    }
    // Set once, before the workers start. With 8 cores and 5 jobs this is 8 - 5 + 1 = 4; with one
    // job OpenCV keeps its own setting.
    if (jobs > 1) cv::setNumThreads(library_threads(cores, jobs));

    // Photos are traced side by side; their lines, their JSON entries and
    // the progress come out in the order they were given.
    const auto count = static_cast<std::size_t>(photos.size());
    // Sized in full beforehand so that each worker writes to a slot of its own and the vector
    // never moves under another one. run_batch calls the second function only after that index is
    // done, so the slot is read when its writer has finished.
    std::vector<TracedPhoto> traced(count);
    BatchProgress progress(stderr, count, count > 1 && is_terminal(stderr));
    Json report = Json::array();
    bool failed = false;
    std::vector<std::string> names;
    // Converted before the threads start; this list and `drawings` share the photos' order, and
    // the index below ties them together.
    for (const QString& photo : photos) names.push_back(utf8(photo));
    run_batch(
        count, jobs,
        [&](std::size_t index) {
            traced[index] = trace_held(names[index], drawings[index], options, models, height);
        },
        [&](std::size_t index) {
            // This function runs on the calling thread, so the report, the failed flag and the
            // progress need no lock. Moving the result out frees a photo's lines and entry once
            // they are passed on, not at the end of the batch.
            TracedPhoto done = std::move(traced[index]);
            for (const std::string& line : done.lines) progress.print(line);
            if (done.entry) {
                // A failed photo adds nothing here, so the report can be shorter than the list of
                // photos; each entry names its photo for that reason.
                report.push_back(std::move(*done.entry));
            } else {
                failed = true;
            }
            progress.advance();
        });
    progress.finish();
    // A file name that is no UTF-8 shows with U+FFFD; JSON must be UTF-8.
    if (options.json)
        print_out(report.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
    // One failed photo is enough for kFailed, though the drawings of the others have been written.
    return failed ? kFailed : kSuccess;
}

}  // namespace orvelle::cli
