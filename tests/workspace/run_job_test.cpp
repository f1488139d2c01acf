// A job built from the settings record draws a rendered plate at its true
// size, whatever the record's scale, multipliers, unit and edge settings;
// and the record's scale is refused for pictures it was not measured on.
#include "workspace/run_job.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "export/dxf_readers.h"
#include "fakes/temp_home.h"
#include "photo/photo_pipeline.h"
#include "processing/board_photo.h"

namespace orvelle::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

struct RecordCase {
    const char* name;
    double pixels_per_inch;  // the board photo's density, also the record's scale
    double scale_multiplier;
    double y_multiplier;
    const char* units;
    const char* edges;
    const char* threshold;
    int blur;
    DrawingStyle style;
};

// Named in test output rather than dumped as bytes.
void PrintTo(const RecordCase& c, std::ostream* out) { *out << c.name; }

class JobFromRecord : public ::testing::TestWithParam<RecordCase> {};

// The plate (4 x 2 in with a hole and a slot) on a blurred, noisy board at
// the case's density, traced and drawn with nothing but the record; the
// drawing's box is the plate's, times the multipliers, in the record's unit.
TEST_P(JobFromRecord, DrawsThePlateAtItsTrueSize) {
    const RecordCase& c = GetParam();
    SettingsRecord record = settings_defaults();
    record.pixels_per_inch = c.pixels_per_inch;
    record.scale_multiplier = c.scale_multiplier;
    record.y_multiplier = c.y_multiplier;
    record.units = c.units;
    record.edge_precision = c.edges;
    record.threshold_method = c.threshold;
    record.blur_size = c.blur;

    Placement placement;
    placement.x_pixels_per_inch = placement.y_pixels_per_inch = c.pixels_per_inch;
    placement.origin_px = {1.3 * c.pixels_per_inch, 3.6 * c.pixels_per_inch};
    const cv::Size size(static_cast<int>(7 * c.pixels_per_inch),
                        static_cast<int>(5 * c.pixels_per_inch));
    const cv::Mat photo = board_photo(size, DrawnPlate::in_pixels(placement));

    ImageProcessor processor;
    configure_processor(processor, record);
    const DrawingOptions options = drawing_options(record);
    const TracedPicture traced =
        trace_picture(processor, photo, options.scale_multiplier, options.y_multiplier, nullptr,
                      options.outline_tolerance);
    ASSERT_EQ(traced.found.edges.size(), 3u);
    ASSERT_TRUE(traced.dimensions);

    TempHome home;
    const fs::path file = home.path() / "plate.dxf";
    write_drawing(processor, traced.found.edges, file.string(), options, c.style);
    const Json drawing = read_profile(file);
    double box[4] = {1e300, 1e300, -1e300, -1e300};
    for (const auto& [name, layer] : drawing.at("layers").items()) {
        const Json& b = layer.at("box");
        box[0] = std::min(box[0], b[0].get<double>());
        box[1] = std::min(box[1], b[1].get<double>());
        box[2] = std::max(box[2], b[2].get<double>());
        box[3] = std::max(box[3], b[3].get<double>());
    }
    const double unit = std::string(c.units) == "mm" ? 25.4 : 1.0;
    // A pixel's edges are within a fifth of a pixel, located ones far closer.
    const double slack = (std::string(c.edges) == "pixel" ? 0.6 : 0.1) / c.pixels_per_inch;
    const double width = DrawnPlate::kWidth * c.scale_multiplier;
    const double height = DrawnPlate::kHeight * c.scale_multiplier * c.y_multiplier;
    EXPECT_NEAR(box[2] - box[0], width * unit, slack * 4 * unit);
    EXPECT_NEAR(box[3] - box[1], height * unit, slack * 4 * unit);
}

INSTANTIATE_TEST_SUITE_P(
    Records, JobFromRecord,
    ::testing::Values(
        RecordCase{"Defaults", 100, 1.0, 1.0, "in", "subpixel", "otsu", 5, DrawingStyle::lines},
        RecordCase{"MultipliersInMillimetres", 80, 1.25, 0.8, "mm", "subpixel", "otsu", 5,
                   DrawingStyle::outlines},
        RecordCase{"DenseTracedPixels", 160, 0.9, 1.1, "in", "pixel", "otsu", 3, DrawingStyle::r12},
        RecordCase{"ManualThreshold", 120, 1.0, 1.05, "mm", "subpixel", "manual", 7,
                   DrawingStyle::outlines}),
    [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

struct ScaleCase {
    const char* name;
    bool basis_lens;
    bool basis_perspective;
    PictureHistory history;
    std::optional<double> pixels_per_inch;
    bool refused;
};

// Named in test output rather than dumped as bytes.
void PrintTo(const ScaleCase& c, std::ostream* out) { *out << c.name; }

class ScaleForPicture : public ::testing::TestWithParam<ScaleCase> {};

// A scale measured on lens-corrected or warped pictures holds for pictures
// through the same corrections only; without a scale nothing is refused
// (the run says it uses the built-in one).
TEST_P(ScaleForPicture, HoldsOnlyForPicturesThroughTheSameCorrections) {
    const ScaleCase& c = GetParam();
    ScaleBasis basis;
    basis.lens = c.basis_lens;
    basis.perspective = c.basis_perspective;
    if (c.basis_perspective) basis.warped_size = cv::Size(1100, 850);
    const auto problem = scale_problem(basis, c.history, cv::Size(1920, 1440), c.pixels_per_inch);
    EXPECT_EQ(problem.has_value(), c.refused) << problem.value_or("");
}

PictureHistory through(bool lens, bool perspective) {
    PictureHistory history;
    history.known = true;
    history.lens = lens;
    history.perspective = perspective;
    return history;
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, ScaleForPicture,
    ::testing::Values(ScaleCase{"SameCorrections", true, true, through(true, true), 100.0, false},
                      ScaleCase{"LensMissing", true, false, through(false, false), 100.0, true},
                      ScaleCase{"WarpMissing", true, true, through(true, false), 100.0, true},
                      ScaleCase{"NoScale", true, true, through(false, false), std::nullopt, false},
                      ScaleCase{"ZeroScale", true, false, through(false, false), 0.0, false}),
    [](const ::testing::TestParamInfo<ScaleCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvelle::testing
