// Drawings of edges located between pixels, read back with ezdxf and
// compared with the shape that was photographed.
#include <gtest/gtest.h>

#include <cmath>

#include "dxf_readers.h"
#include "export/drawing_export.h"
#include "fakes/temp_home.h"
#include "processing/board_photo.h"
#include "processing/part_extraction.h"

namespace orvelle::testing {
namespace {

constexpr double kPpi = 100.0;

// A 9 x 5 inch plate whose top edge bows out by 1.5 pixels in its middle, as
// a trace of residual lens distortion would: a long, nearly straight edge.
std::vector<cv::Point2d> bowed_plate(cv::Point2d origin) {
    std::vector<cv::Point2d> pixels{{origin.x, origin.y}, {origin.x + 900, origin.y}};
    const int steps = 300;
    for (int i = 0; i <= steps; ++i) {
        const double t = double(i) / steps;
        const double bow = 1.5 * 4 * t * (1 - t);
        pixels.emplace_back(origin.x + 900 * (1 - t), origin.y - 500 - bow);
    }
    return pixels;
}

struct Drawn {
    double worst = 0.0;  // pixels from the photographed edge, away from corners
    int checked = 0;
};

// Every line end and middle of the drawing, back in picture pixels, against
// the photographed outline grown as the rendering grew it.
Drawn compare(const std::vector<std::array<double, 4>>& lines, double baseline,
              const std::vector<cv::Point2d>& truth) {
    const std::vector<cv::Point2f> outline(truth.begin(), truth.end());
    const cv::Point2d corners[] = {truth[0], truth[1], truth[2], truth.back()};
    Drawn drawn;
    const auto check = [&](double x, double y) {
        const cv::Point2d p(x * kPpi, (baseline - y) * kPpi);
        for (const cv::Point2d& c : corners)
            if (std::hypot(p.x - c.x, p.y - c.y) < 6) return;
        const double outward =
            -cv::pointPolygonTest(outline, cv::Point2f(float(p.x), float(p.y)), true);
        drawn.worst = std::max(drawn.worst, std::fabs(outward - kBoardPhotoGrowth));
        ++drawn.checked;
    };
    for (const auto& l : lines) {
        check(l[0], l[1]);
        check((l[0] + l[2]) / 2, (l[1] + l[3]) / 2);
    }
    return drawn;
}

TEST(SubpixelExportTest, ALongNearlyStraightEdgeIsDrawnWhereItIsNotCutByTheSimplification) {
    const std::vector<cv::Point2d> truth = bowed_plate({50, 570});
    const cv::Mat photo = board_photo({1000, 640}, {truth}, 1.2, 4.0);
    ImageProcessor processor;
    processor.set_scale(kPpi);
    const Extraction found = extract_part(processor, photo);
    ASSERT_EQ(found.edges.size(), 1u);
    double baseline = 0.0;
    for (const cv::Point2d& p : found.edges[0]) baseline = std::max(baseline, p.y / kPpi);

    TempDir dir;
    const struct {
        const char* name;
        bool tolerance_in_inches;
    } rules[] = {{"tolerance in inches", true}, {"share of the perimeter", false}};
    double worst[2] = {0.0, 0.0};
    for (int r = 0; r < 2; ++r) {
        SCOPED_TRACE(rules[r].name);
        const std::filesystem::path file = dir.path() / (std::to_string(r) + ".dxf");
        if (rules[r].tolerance_in_inches) {
            export_drawing(processor, found.edges, file.string(), DrawingOptions{});
        } else {
            DXFExporter(processor).contours_to_dxf(found.edges, file.string());
        }
        const auto drawing = read_with_ezdxf(file);
        const auto lines = lines_on(drawing, "PART_1");
        ASSERT_GE(lines.size(), 4u);
        // Closed: every line starts where the one before it ended.
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const auto& before = lines[(i + lines.size() - 1) % lines.size()];
            ASSERT_NEAR(lines[i][0], before[2], 1e-9) << "line " << i;
            ASSERT_NEAR(lines[i][1], before[3], 1e-9) << "line " << i;
        }
        const Drawn drawn = compare(lines, baseline, truth);
        // The old rule leaves a handful of long lines; the new one follows
        // the fitted outline's pieces, more of them than the bow's chord.
        ASSERT_GT(drawn.checked, rules[r].tolerance_in_inches ? 12 : 2);
        worst[r] = drawn.worst;
    }
    // Within the located edge's own noise, a small part of a pixel.
    EXPECT_LT(worst[0], 0.35);
    // The old rule cuts the bow's chord: the drawing is off by most of it.
    EXPECT_GT(worst[1], 0.8);
}

}  // namespace
}  // namespace orvelle::testing
