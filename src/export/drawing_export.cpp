/*
 * Turns traced contours into drawing files in two ways. The closed-outline way fits them into
 * parts in inches, offsets the parts if asked, checks the number of segments and files, then
 * scales to the chosen unit and calls the format's writer. The line way lends the processor the
 * export scale for one call and lets DXFExporter write the contours. Both get their scale from the
 * same helper, so the multipliers mean the same in either. The names of per-part files are made
 * and recognised here too.
 */
#include "export/drawing_export.h"

#include <filesystem>
#include <stdexcept>
#include <string>

#include "export/drawing_formats.h"
#include "processing/measured_dimensions.h"
#include "support/number_format.h"

namespace orvelle {

namespace {

// Puts the remembered scale back when the export ends, however it ends.
class ScaleRestore {
  public:
    // The old scale is passed in, not read here, because the processor already holds the export
    // scale when the guard is built.
    ScaleRestore(ImageProcessor& processor, double x, double y)
        : processor_(processor), x_(x), y_(y) {}
    ~ScaleRestore() { processor_.set_scale(x_, y_); }
    // A copy would put the scale back a second time, when it is destroyed itself.
    ScaleRestore(const ScaleRestore&) = delete;
    ScaleRestore& operator=(const ScaleRestore&) = delete;

  private:
    ImageProcessor& processor_;
    double x_;
    double y_;
};

// The scale the drawing is written at: the processor's, divided by the
// multipliers. A multiplier of zero, a negative or a non-finite one would
// give an infinite or mirrored scale and a drawing that only looks valid.
MeasurementScale drawing_scale(const ImageProcessor& processor, const DrawingOptions& options) {
    // export_drawing dereferences both values as soon as this returns, so they are tested here
    // along with the flag.
    if (!processor.scale_is_set() || !processor.pixels_per_inch_x || !processor.pixels_per_inch_y) {
        throw std::runtime_error("The pixel scale is not set. Set the scale first.");
    }
    const std::optional<MeasurementScale> scale =
        export_scale(processor, options.scale_multiplier, options.y_multiplier);
    if (!scale) throw std::runtime_error("The pixel scale is not set. Set the scale first.");
    return *scale;
}

OutlineShape scaled_shape(OutlineShape shape, double factor) {
    if (shape.circle) {
        shape.circle->centre *= factor;
        shape.circle->radius *= factor;
    }
    // A bulge is a ratio of lengths, the same in any unit.
    for (OutlineVertex& v : shape.vertices) v.point *= factor;
    return shape;
}

// The parts, fitted in inches, written in the drawing's unit.
OutlineStatistics write_outlines(std::vector<PartOutline> parts, const std::string& filename,
                                 const MeasurementScale& scale, DrawingStyle style,
                                 LengthUnit unit) {
    // The parts are this function's own copy, so the caller's stay in inches. In inches the factor
    // is 1 and no coordinate is touched.
    if (const double factor = unit_factor(unit); factor != 1.0) {
        for (PartOutline& part : parts) {
            part.outline = scaled_shape(std::move(part.outline), factor);
            for (OutlineShape& hole : part.holes) hole = scaled_shape(std::move(hole), factor);
        }
    }
    // The line style has a null writer in the format table; export_outline_drawing turns that
    // style away before it can get here.
    return drawing_format(style).write_outlines(parts, filename, scale, unit);
}

}  // namespace

// "plate.dxf" with number 3 gives "plate_part3.dxf". Only the last extension is split off, so
// "plate.v2.dxf" gives "plate.v2_part3.dxf". The bytes go through u8string so that they are read
// as UTF-8 on every platform.
std::string part_file_name(const std::string& filename, int number) {
    const std::filesystem::path path(std::u8string(filename.begin(), filename.end()));
    std::filesystem::path named = path.parent_path() / path.stem();
    const std::u8string text =
        named.u8string() + u8"_part" +
        std::u8string(reinterpret_cast<const char8_t*>(std::to_string(number).c_str())) +
        path.extension().u8string();
    return std::string(text.begin(), text.end());
}

bool is_part_file_name(const std::string& filename, const std::filesystem::path& name) {
    // The number is read from where part_file_name puts it, and the name is
    // then made again, so both agree on every other detail.
    const std::filesystem::path path(std::u8string(filename.begin(), filename.end()));
    const std::u8string text = name.filename().u8string();
    const std::u8string head = path.stem().u8string() + u8"_part";
    const std::u8string tail = path.extension().u8string();
    // At least one character must remain between head and tail; this also keeps the length in the
    // substr below from wrapping under zero.
    if (text.size() <= head.size() + tail.size() || !text.starts_with(head)) return false;
    const std::u8string digits = text.substr(head.size(), text.size() - head.size() - tail.size());
    // At most as many digits as the limit itself, four for 1000, so the number built below stays
    // under 10000 and cannot overflow.
    if (digits.size() > std::to_string(kMaxDrawingFiles).size()) return false;
    int number = 0;
    for (const char8_t digit : digits) {
        if (digit < u8'0' || digit > u8'9') return false;
        number = number * 10 + (digit - u8'0');
    }
    // The folder is dropped because `name` is compared without one.
    const std::u8string own = path.filename().u8string();
    const std::string file = part_file_name(std::string(own.begin(), own.end()), number);
    // Comparing with the name made again refuses leading zeros: "plate_part03.dxf" reads as 3, but
    // part 3 is "plate_part3.dxf". The range check refuses 0 and 1001 to 9999.
    return number >= 1 && static_cast<std::size_t>(number) <= kMaxDrawingFiles &&
           std::u8string(file.begin(), file.end()) == text;
}

OutlineStatistics export_outline_drawing(const ImageProcessor& processor,
                                         const SubpixelContourList& contours,
                                         const std::string& filename, const DrawingOptions& options,
                                         DrawingStyle style) {
    if (style == DrawingStyle::lines) throw std::logic_error("The line drawing has its own export");
    const MeasurementScale scale = drawing_scale(processor, options);
    // Written as a negated comparison so that NaN is refused as well.
    if (!(options.outline_tolerance >= kMinOutlineTolerance)) {
        throw std::invalid_argument("The outline tolerance must be at least " +
                                    format_shortest(kMinOutlineTolerance) + " in.");
    }
    std::vector<PartOutline> parts =
        fit_part_outlines(contours, scale, {options.outline_tolerance});
    std::vector<std::string> vanished;
    // The offset works on the fitted parts while they are still in inches, and before the count
    // below, so the limits apply to what will really be written.
    if (options.offset != 0.0) {
        OffsetParts offset = offset_parts(parts, {options.offset, options.offset_corners});
        parts = std::move(offset.parts);
        vanished = std::move(offset.vanished_holes);
    }
    // Refused before anything is written, as line drawings are.
    OutlineStatistics planned;
    planned.add(parts);
    // The cast on the first term makes the whole sum run in long long. All parts are counted
    // together, so the limit holds for the export as a whole even with one file per part.
    const long long segments =
        static_cast<long long>(planned.lines) + planned.arcs + planned.circles;
    if (segments == 0) throw std::runtime_error(kEmptyDrawingText);
    // The message spells the limit out as text; change it together with kMaxDrawingSegments.
    if (segments > kMaxDrawingSegments) {
        throw std::runtime_error("The drawing would need " + std::to_string(segments) +
                                 " lines and arcs, more than 1,000,000. Check the pixel scale "
                                 "and the outline tolerance (" +
                                 format_shortest(options.outline_tolerance) + " in).");
    }
    if (options.per_part && parts.size() > kMaxDrawingFiles) {
        throw std::runtime_error("The picture has " + std::to_string(parts.size()) +
                                 " parts; one drawing per part is written for at most " +
                                 std::to_string(kMaxDrawingFiles) +
                                 ". Check the threshold and the photo.");
    }
    if (!options.per_part) {
        // The writer is given only the holes that are left, so the vanished ones are put into its
        // result afterwards.
        OutlineStatistics written = write_outlines(parts, filename, scale, style, options.units);
        written.vanished_holes = vanished;
        return written;
    }

    OutlineStatistics total;
    total.vanished_holes = vanished;
    for (const PartOutline& part : parts) {
        // at_origin supplies a separate part for the writer, and the one in `parts` keeps its
        // place in the picture.
        const OutlineStatistics written = write_outlines(
            {at_origin(part)}, part_file_name(filename, part.number), scale, style, options.units);
        total.add({part});
        // The counts come from the part itself; the writer's result supplies just the file name,
        // and front() needs it to have listed one.
        total.files.push_back(written.files.front());
    }
    return total;
}

ExportStatistics export_drawing(ImageProcessor& processor, const SubpixelContourList& contours,
                                const std::string& filename, const DrawingOptions& options) {
    // Throws before the processor is changed, so a bad scale leaves nothing to put back.
    const MeasurementScale scale = drawing_scale(processor, options);
    const double original_x = *processor.pixels_per_inch_x;
    const double original_y = *processor.pixels_per_inch_y;

    // The multipliers hold only for this export; the writer reads the
    // processor's scale while it writes.
    processor.set_scale(scale.x_pixels_per_inch, scale.y_pixels_per_inch);
    // Declared before the exporter, so it is destroyed after it: the export scale stays in force
    // until the exporter is gone and the returned statistics are made.
    ScaleRestore restore(processor, original_x, original_y);
    DXFExporter exporter(processor);
    exporter.set_units(options.units);
    exporter.set_offset(options.offset, options.offset_corners);
    return exporter.contours_to_dxf(contours, filename, options.epsilon, options.min_line,
                                    options.max_line, options.simplify_tolerance);
}

}  // namespace orvelle
