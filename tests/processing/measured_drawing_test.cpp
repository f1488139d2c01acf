#include <gtest/gtest.h>

#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "export/dxf_exporter.h"
#include "export/dxf_readers.h"
#include "fakes/temp_home.h"
#include "processing/measured_dimensions.h"

namespace orvelle::testing {
namespace {

struct Box {
    double left, bottom, right, top;
};

Box box_of(const std::vector<std::array<double, 4>>& lines) {
    Box b{lines.at(0)[0], lines.at(0)[1], lines.at(0)[0], lines.at(0)[1]};
    for (const auto& line : lines) {
        for (int end = 0; end < 2; ++end) {
            b.left = std::min(b.left, line[2 * end]);
            b.right = std::max(b.right, line[2 * end]);
            b.bottom = std::min(b.bottom, line[2 * end + 1]);
            b.top = std::max(b.top, line[2 * end + 1]);
        }
    }
    return b;
}

// The figures are what a CAD program measures on the exported drawing, read
// back by an independent reader: same multipliers, same Y direction, same
// corner. The figures are those of the fitted closed outlines; the line
// drawing's straight-edged shapes keep their corners through the export's
// simplification, so the boxes agree to a ten-thousandth of an inch.
TEST(MeasuredDrawingTest, FiguresMatchTheExportedDrawing) {
    cv::Mat binary(500, 700, CV_8UC1, cv::Scalar(0));
    cv::rectangle(binary, cv::Rect(50, 80, 560, 330), cv::Scalar(255), cv::FILLED);
    cv::rectangle(binary, cv::Rect(120, 300, 90, 60), cv::Scalar(0), cv::FILLED);
    cv::rectangle(binary, cv::Rect(400, 130, 150, 40), cv::Scalar(0), cv::FILLED);
    ImageProcessor processor;
    const ContourList contours = processor.find_contours(binary);
    ASSERT_EQ(contours.size(), 3u);

    processor.set_scale(100.0, 104.0);
    constexpr double kMultiplier = 0.935;
    constexpr double kYMultiplier = 1.02;
    const auto scale = export_scale(processor, kMultiplier, kYMultiplier);
    ASSERT_TRUE(scale);
    const MeasuredDimensions measured = measure_parts(to_subpixel(contours), *scale);

    // The export command's own steps: the scale divided for the export.
    const TempDir dir;
    const auto file = dir.path() / "plate.dxf";
    processor.set_scale(100.0 / kMultiplier, 104.0 / kMultiplier / kYMultiplier);
    DXFExporter(processor).contours_to_dxf(contours, file.string());
    const nlohmann::json drawing = read_with_ezdxf(file);

    constexpr double kAgree = 1e-4;
    ASSERT_EQ(measured.parts.size(), 1u);
    const PartDimensions& part = measured.parts[0];
    ASSERT_EQ(part.outline.contour, 0u);
    const Box outline = box_of(lines_on(drawing, "PART_1"));
    EXPECT_NEAR(part.outline.width, outline.right - outline.left, kAgree);
    EXPECT_NEAR(part.outline.height, outline.top - outline.bottom, kAgree);

    ASSERT_EQ(part.holes.size(), 2u);
    // The holes' layers are numbered in the same reading order as the figures.
    for (std::size_t m = 0; m < part.holes.size(); ++m) {
        const HoleDimensions& hole = part.holes[m];
        const Box drawn = box_of(lines_on(drawing, "PART_1_HOLE_" + std::to_string(m + 1)));
        EXPECT_NEAR(hole.figures.width, drawn.right - drawn.left, kAgree);
        EXPECT_NEAR(hole.figures.height, drawn.top - drawn.bottom, kAgree);
        EXPECT_NEAR(hole.centre.x, (drawn.left + drawn.right) / 2 - outline.left, kAgree);
        EXPECT_NEAR(hole.centre.y, (drawn.bottom + drawn.top) / 2 - outline.bottom, kAgree);
    }
    // Reading order: the hole further up the picture comes first and lies
    // higher in the drawing.
    EXPECT_GT(part.holes[0].centre.y, part.holes[1].centre.y);
}

}  // namespace
}  // namespace orvelle::testing
