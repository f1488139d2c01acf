// Figures hold only at the measure they were taken at.
#include "workspace/run_result.h"

#include <gtest/gtest.h>

#include <ostream>

namespace orvelle::testing {
namespace {

struct MeasureCase {
    const char* name;
    std::optional<double> x_scale, y_scale;
    double scale_multiplier, y_multiplier, thickness;
    bool hold;
};

// Named in test output rather than dumped as bytes.
void PrintTo(const MeasureCase& c, std::ostream* out) { *out << c.name; }

class FiguresAtMeasure : public ::testing::TestWithParam<MeasureCase> {};

// Taken at 100 px/inch, multipliers 1 and 1, 0.125 in thick: any change of
// what the export divides by makes them stale; the thickness is in the
// contours already.
TEST_P(FiguresAtMeasure, HoldOnlyWhileTheExportWritesTheSame) {
    const MeasureCase& c = GetParam();
    ImageProcessor then_processor;
    then_processor.set_scale(100.0);
    const MeasuredAt then = measured_at(then_processor, 1.0, 1.0, 0.125);
    ImageProcessor now_processor;
    now_processor.set_scale(c.x_scale, c.y_scale);
    const MeasuredAt now =
        measured_at(now_processor, c.scale_multiplier, c.y_multiplier, c.thickness);
    EXPECT_EQ(figures_hold(then, now), c.hold);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, FiguresAtMeasure,
    ::testing::Values(MeasureCase{"Unchanged", 100.0, std::nullopt, 1.0, 1.0, 0.125, true},
                      MeasureCase{"OtherThickness", 100.0, std::nullopt, 1.0, 1.0, 0.0, true},
                      MeasureCase{"ScaleMultiplier", 100.0, std::nullopt, 0.5, 1.0, 0.125, false},
                      MeasureCase{"YMultiplier", 100.0, std::nullopt, 1.0, 1.01, 0.125, false},
                      MeasureCase{"NewScale", 100.5, std::nullopt, 1.0, 1.0, 0.125, false},
                      MeasureCase{"OtherYScale", 100.0, 98.0, 1.0, 1.0, 0.125, false},
                      MeasureCase{"ScaleGone", std::nullopt, std::nullopt, 1.0, 1.0, 0.125, false}),
    [](const ::testing::TestParamInfo<MeasureCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvelle::testing
