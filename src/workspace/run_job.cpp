/*
 * Copies settings record fields into a processor, into drawing options and into a scale check;
 * nothing is kept between calls.
 */
#include "workspace/run_job.h"

namespace orvelle {

void configure_processor(ImageProcessor& processor, const SettingsRecord& record) {
    processor.set_scale(record.pixels_per_inch);
    configure_processing(processor, record);
}

void configure_processing(ImageProcessor& processor, const SettingsRecord& record) {
    processor.blur_size = record.blur_size;
    processor.threshold_method = record.threshold_method;
    processor.threshold_value = record.threshold_value;
    processor.grayscale_levels = record.grayscale_levels;
    processor.edge_precision = record.edge_precision;
}

DrawingOptions drawing_options(const SettingsRecord& record) {
    // Options not assigned below keep the defaults of DrawingOptions.
    DrawingOptions options;
    options.scale_multiplier = record.scale_multiplier;
    options.y_multiplier = record.y_multiplier;
    options.epsilon = record.epsilon;
    options.min_line = record.min_line;
    options.max_line = record.max_line;
    options.simplify_tolerance = record.simplify_tolerance;
    options.outline_tolerance = record.outline_tolerance;
    options.units = record_unit(record);
    return options;
}

std::optional<std::string> scale_problem(const ScaleBasis& basis, const PictureHistory& history,
                                         cv::Size size, std::optional<double> pixels_per_inch) {
    // A record with 0.0 is treated like one without a scale, so scale_mismatch is called with a
    // nonzero value only: 100.0 goes on to the check, 0.0 and nullopt return here.
    if (!pixels_per_inch || *pixels_per_inch == 0.0) return std::nullopt;
    return scale_mismatch(basis, history, size, *pixels_per_inch);
}

}  // namespace orvelle
