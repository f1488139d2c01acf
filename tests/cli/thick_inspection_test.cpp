// A plate of real thickness photographed from a camera at a known place and
// inspected against its drawing: judged at its footprint it passes, judged
// at its silhouette (as if as thin as paper) the walls' shadow reads as
// material outside the drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "../inspect/inspection_fixture.h"
#include "camera_scene.h"
#include "inspect/traced_parts.h"
#include "photo/photo_pipeline.h"
#include "prism_scene.h"
#include "spread_scene.h"

namespace orvelle::testing {
namespace {

constexpr double kPpi = 160.0;
const cv::Point2d kBedAt(0.25, 0.25);
const cv::Size2d kBed(10.0, 7.0);
const cv::Size kFrame(1680, 1200);

// The cut plate as a prism on the board (board inches, Y down), its middle
// at `centre`, turned and perhaps face down.
bench::FlatPart plate_on_board(const CutPlate& plate, cv::Point2d centre, double degrees,
                               bool face_down) {
    const double c = std::cos(degrees * CV_PI / 180), s = std::sin(degrees * CV_PI / 180);
    bench::FlatPart part{"plate", {}, degrees, 0, {}};
    for (const auto& loop : plate.loops) {
        std::vector<cv::Point2d> polygon;
        for (const DrawingPiece& piece : loop) {
            const std::vector<cv::Point2d> points = piece_points(piece, 0.004, 1e-5);
            for (std::size_t i = 0; i + 1 < points.size(); ++i) {
                cv::Point2d p = points[i] - cv::Point2d(2.0, 1.25);
                if (face_down) p.x = -p.x;
                polygon.emplace_back(centre.x + c * p.x - s * p.y, centre.y - (s * p.x + c * p.y));
            }
        }
        part.polygons.push_back(std::move(polygon));
    }
    return part;
}

// The board photographed square on through an ideal lens with blur, noise
// and uneven light, the plate standing `thickness` tall under `camera`: the
// picture a perspective-corrected capture shows.
cv::Mat board_picture(const bench::FlatPart& part, cv::Point3d camera, double thickness) {
    const bench::Lens lens = bench::make_lens(kFrame, 1600.0);
    const cv::Matx33d board_to_picture(kPpi, 0, 0, 0, kPpi, 0, 0, 0, 1);
    bench::Exposure exposure;
    exposure.supersample = 3;
    exposure.blur_sigma = 0.9;
    exposure.noise_sigma = 2.5;
    exposure.seed = 7;
    return bench::photograph(
        lens, board_to_picture,
        bench::on_uneven_board_thick({part}, kBedAt, kBed, 0.2, camera, thickness), exposure);
}

// Traced as the command line and the window trace it, the largest part.
TracedContours traced_part(const cv::Mat& picture, const PartHeight* height) {
    ImageProcessor processor;
    processor.set_scale(kPpi);
    const TracedPicture traced = trace_picture(processor, picture, 1.0, 1.0, height);
    if (!traced.dimensions) throw std::runtime_error("the picture did not trace");
    TracedContours best;
    for (TracedContours& part : traced_parts(traced.found.edges, traced.dimensions->scale))
        if (outline_area(part) > outline_area(best)) best = std::move(part);
    return best;
}

struct Case {
    const char* name;
    cv::Point2d centre;  // board inches of the plate's middle
    double degrees;
    bool face_down;
    cv::Point3d camera;
};

class ThickPlateInspection : public ::testing::TestWithParam<Case> {};

TEST_P(ThickPlateInspection, PassesAtItsFootprintAndNotAtItsShadow) {
    const Case c = GetParam();
    constexpr double kThickness = 0.125;
    const double height = -c.camera.z;
    const cv::Mat picture =
        board_picture(plate_on_board(cut_plate(Defect::none), c.centre, c.degrees, c.face_down),
                      c.camera, kThickness);
    const ReferenceDrawing drawing = nominal_drawing();
    const InspectionTolerances tolerances{0.005, 0.005};

    const PartHeight part_height{kThickness, {height, {c.camera.x, c.camera.y}}};
    const PartInspection footprint = inspect_part(drawing, traced_part(picture, &part_height),
                                                  tolerances, FitKind::best, std::nullopt);
    ASSERT_TRUE(footprint.matches) << footprint.mismatch;
    EXPECT_EQ(footprint.verdict, Verdict::pass);
    for (const FeatureResult& feature : footprint.features) {
        EXPECT_LT(std::abs(feature.deviation), 0.003)
            << feature.name << " at " << feature.nominal_centre << ", worst at "
            << feature.worst_at;
        EXPECT_EQ(feature.verdict, Verdict::pass) << feature.name;
    }

    // The silhouette is grown away from the point under the camera by
    // d t / (H - t): at the plate's farthest corner well past the tolerance,
    // so judged as thin the plate reads too large.
    const PartInspection shadow = inspect_part(drawing, traced_part(picture, nullptr), tolerances,
                                               FitKind::best, std::nullopt);
    const double reach = cv::norm(c.centre - cv::Point2d(c.camera.x, c.camera.y)) + 2.0;
    const double grown = reach * kThickness / (height - kThickness);
    ASSERT_GT(grown, 0.01);
    EXPECT_GT(shadow.largest_out, footprint.largest_out + 0.005)
        << "footprint " << footprint.largest_out << ", shadow " << shadow.largest_out;
    std::cerr << c.name << ": largest deviation out " << footprint.largest_out
              << " in at the footprint, " << shadow.largest_out << " in at the silhouette\n";
    EXPECT_NE(shadow.verdict, Verdict::pass);
}

INSTANTIATE_TEST_SUITE_P(
    PlacesAndSides, ThickPlateInspection,
    ::testing::Values(Case{"off_to_a_side", {3.0, 2.5}, 25.0, false, {8.0, 6.0, -20.0}},
                      Case{"face_down_far_corner", {7.2, 4.4}, -140.0, true, {2.0, 1.5, -22.0}},
                      Case{"face_up_far_corner", {7.2, 4.4}, -140.0, false, {2.0, 1.5, -22.0}},
                      Case{"face_down_turned_100", {7.2, 4.4}, -100.0, true, {2.0, 1.5, -22.0}},
                      Case{"face_down_square", {7.2, 4.4}, 0.0, true, {2.0, 1.5, -22.0}},
                      Case{"turned_60", {7.2, 4.4}, 60.0, false, {2.0, 1.5, -22.0}},
                      Case{"under_the_camera", {5, 3.5}, -140.0, true, {5.0, 3.5, -20.0}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvelle::testing
