// Parts of real thickness photographed from a camera at a known place: the
// traced outline is the footprint, not the silhouette, wherever the part lies
// and however thick it is, and what the height hides is said.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "camera_scene.h"
#include "photo/photo_pipeline.h"
#include "prism_scene.h"
#include "processing/dimensions_report.h"
#include "shop_photos.h"
#include "spread_scene.h"

namespace orvelle::testing {
namespace {

constexpr double kPpi = 100.0;
const cv::Point2d kBedAt(0.5, 0.5);
const cv::Size2d kBed(16.0, 10.0);
const cv::Size kFrame(1700, 1100);

// The board photographed square on at kPpi through an ideal lens, the parts
// standing `thickness` tall under a camera centre `camera`: the picture a
// perspective-corrected capture shows.
cv::Mat board_picture(const std::vector<bench::FlatPart>& parts, cv::Point3d camera,
                      double thickness, unsigned seed) {
    const bench::Lens lens = bench::make_lens(kFrame, 1000.0);
    const cv::Matx33d board_to_picture(kPpi, 0, 0, 0, kPpi, 0, 0, 0, 1);
    bench::Exposure exposure;
    exposure.supersample = 3;
    exposure.blur_sigma = 0.9;
    exposure.noise_sigma = 2.5;
    exposure.seed = seed;
    return bench::photograph(
        lens, board_to_picture,
        bench::on_uneven_board_thick(parts, kBedAt, kBed, 0.2, camera, thickness), exposure);
}

TracedPicture traced(const cv::Mat& picture, const PartHeight* height) {
    ImageProcessor processor;
    processor.set_scale(kPpi);
    return trace_picture(processor, picture, 1.0, 1.0, height);
}

// The measured part whose net area is nearest the true one's.
const PartDimensions& nearest(const MeasuredDimensions& measured, const bench::TruePart& truth) {
    const PartDimensions* best = &measured.parts.front();
    for (const PartDimensions& part : measured.parts) {
        if (std::abs(part.net_area - truth.net_area) < std::abs(best->net_area - truth.net_area))
            best = &part;
    }
    return *best;
}

struct Worst {
    double error = 0;
    std::string where;
    std::vector<std::string> missing;  // parts or holes not found, or not round
    void take(double measured, double truth, const std::string& what) {
        if (std::abs(measured - truth) > error) error = std::abs(measured - truth), where = what;
    }
};

// Every outline and hole size and every round hole's diameter against the
// truth, and what is missing.
Worst compare(const MeasuredDimensions& measured, const std::vector<bench::TruePart>& truth) {
    Worst worst;
    if (measured.parts.size() != truth.size()) worst.missing.push_back("parts");
    for (const bench::TruePart& part : truth) {
        const PartDimensions& found = nearest(measured, part);
        worst.take(found.outline.width, part.width, part.name + " width");
        worst.take(found.outline.height, part.height, part.name + " height");
        if (found.holes.size() != part.holes.size()) worst.missing.push_back(part.name + " holes");
        for (const bench::TrueHole& hole : part.holes) {
            const HoleDimensions* best = nullptr;
            for (const HoleDimensions& h : found.holes)
                if (!best || std::abs(h.figures.width - hole.width) <
                                 std::abs(best->figures.width - hole.width))
                    best = &h;
            if (best == nullptr) continue;
            worst.take(best->figures.width, hole.width, part.name + " hole width");
            worst.take(best->figures.height, hole.height, part.name + " hole height");
            if (hole.diameter) {
                if (!best->figures.circle) worst.missing.push_back(part.name + " round hole");
                if (best->figures.circle)
                    worst.take(best->figures.circle->diameter, *hole.diameter,
                               part.name + " hole diameter");
            }
        }
    }
    return worst;
}

// Camera above the middle of the bed, and one standing far off to a side so
// that the whole bed is seen from an angle, as a tilted camera sees it.
struct Case {
    const char* name;
    cv::Point3d camera;
    double thickness;
    // The largest size error allowed, inches. The 1/4 in bracket 10 in from
    // the point under the camera loses a corner of its opening to the wall
    // and the blur together: about 0.005 in there.
    double tolerance = 0.003;
};

class FootprintOfAThickPart : public ::testing::TestWithParam<Case> {};

TEST_P(FootprintOfAThickPart, IsTracedAtItsTrueSizeWithEveryHole) {
    const Case c = GetParam();
    const std::vector<bench::FlatPart> parts = bench::holed_parts(kBedAt, kBed);
    const std::vector<bench::TruePart> truth = bench::true_figures(parts);
    const cv::Mat picture = board_picture(parts, c.camera, c.thickness, 5);

    // Measured as if thin, the silhouette is too large by about d t / (H - t).
    const TracedPicture as_thin = traced(picture, nullptr);
    ASSERT_TRUE(as_thin.dimensions.has_value());
    const double height = -c.camera.z;
    const Worst shadow = compare(*as_thin.dimensions, truth);
    EXPECT_GT(shadow.error, 2.0 * c.thickness / (height - c.thickness)) << shadow.where;

    const PartHeight part_height{c.thickness, {height, {c.camera.x, c.camera.y}}};
    const TracedPicture corrected = traced(picture, &part_height);
    ASSERT_TRUE(corrected.dimensions.has_value());
    const Worst footprint = compare(*corrected.dimensions, truth);
    EXPECT_LT(footprint.error, c.tolerance) << footprint.where;
    EXPECT_EQ(footprint.missing, std::vector<std::string>{});
    // The silhouette is kept for a later measurement at another thickness.
    EXPECT_EQ(corrected.silhouette, as_thin.found.edges);
}

INSTANTIATE_TEST_SUITE_P(
    CamerasAndThicknesses, FootprintOfAThickPart,
    ::testing::Values(Case{"over_the_middle_1_32", {8.5, 5.5, -20.0}, 1.0 / 32},
                      Case{"over_the_middle_1_8", {8.5, 5.5, -20.0}, 0.125},
                      Case{"over_the_middle_1_4", {8.5, 5.5, -20.0}, 0.25},
                      Case{"off_to_a_side_1_8", {3.0, 2.0, -22.0}, 0.125},
                      Case{"off_to_a_side_1_4", {3.0, 2.0, -22.0}, 0.25}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FootprintOfAThickPart, ThicknessZeroIsTheThinTrace) {
    const std::vector<bench::FlatPart> parts = bench::holed_parts(kBedAt, kBed);
    const cv::Mat picture = board_picture(parts, {8.5, 5.5, -20.0}, 0.0, 3);
    const PartHeight none{0.0, {20.0, {8.5, 5.5}}};
    const TracedPicture thin = traced(picture, nullptr);
    const TracedPicture zero = traced(picture, &none);
    EXPECT_EQ(zero.found.edges, thin.found.edges);
    ASSERT_TRUE(zero.dimensions.has_value());
    EXPECT_EQ(dimensions_to_json(*zero.dimensions), dimensions_to_json(*thin.dimensions));
}

// A picture whose board frame comes through a homography (a scale from a
// rectangle on the lens-corrected picture) is corrected in that frame: with
// the rectangle lying square at the picture's own density the result is the
// one of the warped picture, and a shifted rectangle only shifts the nadir.
TEST(FootprintOfAThickPart, ARectanglesFrameIsTheBoardsFrame) {
    const std::vector<bench::FlatPart> parts = bench::holed_parts(kBedAt, kBed);
    const cv::Mat picture = board_picture(parts, {8.5, 5.5, -20.0}, 0.125, 4);
    const PartHeight warped{0.125, {20.0, {8.5, 5.5}}};
    // The rectangle's top-left corner at picture inches (2, 1).
    const PartHeight rectangle{
        0.125, {20.0, {6.5, 4.5}}, cv::Matx33d(kPpi, 0, 2 * kPpi, 0, kPpi, kPpi, 0, 0, 1)};
    const TracedPicture direct = traced(picture, &warped);
    const TracedPicture through = traced(picture, &rectangle);
    ASSERT_EQ(direct.found.edges.size(), through.found.edges.size());
    double worst = 0;
    for (std::size_t c = 0; c < direct.found.edges.size(); ++c) {
        ASSERT_EQ(direct.found.edges[c].size(), through.found.edges[c].size());
        for (std::size_t i = 0; i < direct.found.edges[c].size(); ++i)
            worst = std::max(worst, cv::norm(direct.found.edges[c][i] - through.found.edges[c][i]));
    }
    EXPECT_LT(worst, 1e-6);
}

// A 1/2 in plate far from the point under the camera with a slot narrower
// than what its height hides, and one a little wider, half hidden by its
// wall (and still wider than the gap closing fills).
TEST(FootprintOfAThickPart, WhatTheHeightHidesIsSaid) {
    const auto slot = [](double x, double y, double width) {
        return std::vector<cv::Point2d>{{x, y}, {x + width, y}, {x + width, y + 1.0}, {x, y + 1.0}};
    };
    bench::FlatPart plate{
        "plate with slots",
        {{{1, 1}, {5, 1}, {5, 3}, {1, 3}}, slot(2.0, 1.5, 0.04), slot(3.5, 1.5, 0.5)},
        0,
        0,
        {}};
    const cv::Point3d camera(14.0, 9.0, -20.0);
    const double thickness = 0.5;
    const cv::Mat picture = board_picture({plate}, camera, thickness, 9);
    const PartHeight height{thickness, {20.0, {camera.x, camera.y}}};
    const TracedPicture result = traced(picture, &height);
    ASSERT_TRUE(result.dimensions.has_value());
    ASSERT_EQ(result.dimensions->parts.size(), 1u);
    const PartDimensions& part = result.dimensions->parts.front();
    // The narrow slot does not show; the part says how narrow an opening
    // may hide: the shift of its farthest corner from the point under the
    // camera, d t / (H - t).
    ASSERT_EQ(part.holes.size(), 1u);
    ASSERT_TRUE(part.openings_hidden_below.has_value());
    const double farthest = std::hypot(14.0 - 1.0, 9.0 - 1.0);
    EXPECT_NEAR(*part.openings_hidden_below, farthest * thickness / (20.0 - thickness), 0.002);
    EXPECT_GT(*part.openings_hidden_below, 0.04);
    // The wider one shows, is measured at its true width, and is marked: its
    // wall hides as much of it as shows.
    EXPECT_NEAR(part.holes.front().figures.width, 0.5, 0.005);
    EXPECT_TRUE(part.holes.front().narrowed_by_height);
    const std::vector<std::string> lines = dimensions_text(*result.dimensions);
    EXPECT_NE(lines[1].find(", partly hidden by the part's height"), std::string::npos) << lines[1];
    EXPECT_EQ(lines.back(), "Openings narrower than " +
                                length_text(*part.openings_hidden_below, LengthUnit::inches) +
                                " in may be hidden by the parts' height");
    const auto json = dimensions_to_json(*result.dimensions);
    EXPECT_EQ(json.at("thickness"), thickness);
    EXPECT_EQ(json.at("parts").at(0).at("holes").at(0).at("narrowed_by_height"), true);
}

// Distance from a point to a closed contour, in its units.
double distance_to(const SubpixelContour& contour, cv::Point2d p) {
    double best = 1e300;
    for (std::size_t i = 0, j = contour.size() - 1; i < contour.size(); j = i++) {
        const cv::Point2d ab = contour[i] - contour[j];
        const double squared = ab.dot(ab);
        const double t = squared > 0 ? std::clamp((p - contour[j]).dot(ab) / squared, 0.0, 1.0) : 0;
        best = std::min(best, cv::norm(p - (contour[j] + ab * t)));
    }
    return best;
}

// A 1 in square turned by 1 to 10 degrees, far from the point under a tilted
// camera in each direction, photographed evenly lit through a soft lens:
// two of its corners join a top edge to a bottom edge across the short wall
// the height shows, and the sides beside them still bend into that wall
// where the blur rounds it. Every corner of the footprint comes back sharp.
struct SquarePlace {
    const char* name;
    cv::Point2d at;  // the square's top-left corner, board inches
    cv::Point3d camera;
};

class SquareCornersOfAThickPart : public ::testing::TestWithParam<SquarePlace> {};

TEST_P(SquareCornersOfAThickPart, LieOnTheirTrueVertices) {
    const SquarePlace place = GetParam();
    for (int degrees = 1; degrees <= 10; ++degrees) {
        const double turn = degrees * CV_PI / 180;
        std::vector<cv::Point2d> square;
        for (const cv::Point2d& c : {cv::Point2d(0, 0), {1, 0}, {1, 1}, {0, 1}})
            square.push_back(place.at + cv::Point2d(c.x * std::cos(turn) - c.y * std::sin(turn),
                                                    c.x * std::sin(turn) + c.y * std::cos(turn)));
        const bench::FlatPart part{"square", {square}, 0, 0, {}};
        const cv::Point3d camera(place.camera);
        const double thickness = 0.125;
        const bench::Lens lens = bench::make_lens(kFrame, 1000.0);
        bench::Exposure exposure;
        exposure.supersample = 3;
        exposure.blur_sigma = 1.6;
        exposure.noise_sigma = 2.5;
        exposure.seed = 11;
        const cv::Mat picture = bench::photograph(
            lens, cv::Matx33d(kPpi, 0, 0, 0, kPpi, 0, 0, 0, 1),
            bench::on_uneven_board_thick({part}, kBedAt, kBed, 0.0, camera, thickness), exposure);
        const PartHeight height{thickness, {-camera.z, {camera.x, camera.y}}};
        const TracedPicture result = traced(picture, &height);
        ASSERT_EQ(result.found.edges.size(), 1u);
        for (const cv::Point2d& vertex : square)
            EXPECT_LT(distance_to(result.found.edges.front(), vertex * kPpi) / kPpi, 0.003)
                << "corner at " << vertex << ", turned " << degrees << " degrees";
    }
}

INSTANTIATE_TEST_SUITE_P(FarFromTheCamera, SquareCornersOfAThickPart,
                         ::testing::Values(SquarePlace{"a", {0.9, 0.95}, {11.6, 9.6, -19.3}},
                                           SquarePlace{"b", {0.9, 0.95}, {8.5, 5.5, -19.3}},
                                           SquarePlace{"c", {0.8, 0.8}, {11.6, 9.6, -19.3}},
                                           SquarePlace{"d", {1.2, 1.0}, {12.0, 9.0, -19.3}},
                                           SquarePlace{"e", {1.0, 1.3}, {11.0, 10.0, -19.3}},
                                           SquarePlace{"f", {14.8, 9.0}, {3.6, 1.6, -19.3}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A plate with a 0.05 in and a 0.125 in chamfer (four 135 degree corners)
// far from the point under a tilted camera, 1/8 in thick, in each quarter
// of the bed, and as soft as a lens-corrected, warped capture shows it:
// each chamfer's end where a top edge meets a bottom edge across the wall
// comes back where it is, and nothing is drawn off the plate's outline: no
// spur past a chamfer's end, no square corner where a chamfer too short to
// be an edge of its own joins two sides, no fold where a lowered top edge's
// blurred end lands beyond the bottom edge.
struct ChamferPlace {
    const char* name;
    cv::Point2d at;  // the plate's top-left corner, board inches
    double turn;     // degrees
    cv::Point3d camera;
    double blur = 0.9;  // pixels: 1.6 as a lens-corrected, warped capture shows
};

class ChamfersOfAThickPart : public ::testing::TestWithParam<ChamferPlace> {};

TEST_P(ChamfersOfAThickPart, KeepTheirEndsAndNoPointStraysOffTheOutline) {
    const ChamferPlace place = GetParam();
    const double w = 2.5, h = 1.4, small = 0.05, large = 0.125;
    const double turn = place.turn * CV_PI / 180;
    std::vector<cv::Point2d> plate;
    for (const cv::Point2d& c :
         {cv::Point2d(0, 0), {w - small, 0}, {w, small}, {w, h}, {large, h}, {0, h - large}})
        plate.push_back(place.at + cv::Point2d(c.x * std::cos(turn) - c.y * std::sin(turn),
                                               c.x * std::sin(turn) + c.y * std::cos(turn)));
    const double thickness = 0.125;
    bench::Exposure exposure;
    exposure.supersample = 3;
    exposure.blur_sigma = place.blur;
    exposure.noise_sigma = 2.5;
    exposure.seed = 13;
    const cv::Mat picture = bench::photograph(
        bench::make_lens(kFrame, 1000.0), cv::Matx33d(kPpi, 0, 0, 0, kPpi, 0, 0, 0, 1),
        bench::on_uneven_board_thick({bench::FlatPart{"chamfered plate", {plate}, 0, 0, {}}},
                                     kBedAt, kBed, 0.2, place.camera, thickness),
        exposure);
    const PartHeight height{thickness, {-place.camera.z, {place.camera.x, place.camera.y}}};
    const TracedPicture result = traced(picture, &height);
    ASSERT_EQ(result.found.edges.size(), 1u);
    const SubpixelContour& outline = result.found.edges.front();
    SubpixelContour truth;
    for (const cv::Point2d& p : plate) truth.push_back(p * kPpi);
    for (const cv::Point2d& vertex : truth)
        EXPECT_LT(distance_to(outline, vertex) / kPpi, 0.003) << "corner at " << vertex / kPpi;
    double stray = 0;
    cv::Point2d worst;
    for (const cv::Point2d& p : outline) {
        if (distance_to(truth, p) > stray) stray = distance_to(truth, p), worst = p;
    }
    EXPECT_LT(stray / kPpi, 0.003) << "drawn at " << worst / kPpi;
}

INSTANTIATE_TEST_SUITE_P(
    FarFromTheCamera, ChamfersOfAThickPart,
    ::testing::Values(ChamferPlace{"top_left", {1.1, 3.9}, -2, {12.1, 10.1, -19.3}},
                      ChamferPlace{"top_right", {12.5, 1.2}, 3, {3.5, 9.0, -19.5}},
                      ChamferPlace{"bottom_left", {1.3, 8.6}, 4, {11.0, 1.5, -19.5}},
                      ChamferPlace{"bottom_right", {12.8, 8.4}, -3, {4.0, 2.0, -19.3}},
                      ChamferPlace{"top_left_soft", {1.1, 3.9}, -2, {11.63, 9.61, -19.32}, 1.6},
                      ChamferPlace{"bottom_right_soft", {12.8, 8.4}, -3, {4.0, 2.0, -19.3}, 1.6}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvelle::testing
