// Edges located between pixels, measured against the drawn truth of rendered
// board photographs (blur, sensor noise, tilt, holes).
#include "processing/subpixel_edges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "processing/board_photo.h"
#include "processing/part_extraction.h"
#include "support/diagnostics.h"

namespace orvelle::testing {
namespace {

// How far the located points of one boundary lie from the drawn one, in
// pixels, positive toward the board (outward for the outline, into an
// opening for a hole). Points near a drawn corner are left out: the blur
// rounds a corner whatever finds the edge.
struct Deviation {
    double mean = 0.0;
    double worst = 0.0;
    int counted = 0;
};

Deviation deviation(const SubpixelContour& located, const std::vector<cv::Point2d>& drawn,
                    bool is_hole, bool skip_corners) {
    const std::vector<cv::Point2f> truth(drawn.begin(), drawn.end());
    Deviation d;
    double sum = 0.0;
    for (const cv::Point2d& p : located) {
        if (skip_corners) {
            bool near_corner = false;
            for (const cv::Point2d& corner : drawn)
                near_corner = near_corner || std::hypot(p.x - corner.x, p.y - corner.y) < 4.0;
            if (near_corner) continue;
        }
        // Positive inside the drawn boundary.
        const double inside =
            cv::pointPolygonTest(truth, cv::Point2f(float(p.x), float(p.y)), true);
        const double toward_board = is_hole ? inside : -inside;
        sum += toward_board;
        d.worst = std::max(d.worst, std::fabs(toward_board));
        ++d.counted;
    }
    d.mean = d.counted ? sum / d.counted : 0.0;
    return d;
}

// Lines printed while `run` runs.
template <typename Run>
std::string printed_by(Run run) {
    std::FILE* stream = std::tmpfile();
    send_diagnostics_to(stream);
    run();
    send_diagnostics_to(stdout);
    std::rewind(stream);
    std::string text;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, stream) != nullptr) text += buffer;
    std::fclose(stream);
    return text;
}

bool all_whole_pixels(const SubpixelContour& contour) {
    for (const cv::Point2d& p : contour)
        if (p.x != std::round(p.x) || p.y != std::round(p.y)) return false;
    return true;
}

struct PhotoCase {
    const char* name;
    const char* method;
    int manual_level;
    bool local_level;  // each point at the middle of its own part and board levels
    Placement placement;
    double blur;
    double noise;
};

// Board 232, part 38: a manual level of 135 sits midway.
const PhotoCase kPhotoCases[] = {
    {"otsu, slight tilt", "otsu", 0, false, {{100, 440}, 2.0, 150, 150}, 1.2, 4.0},
    {"otsu, other tilt and scales", "otsu", 0, false, {{80, 520}, -3.0, 150, 138}, 0.9, 2.5},
    {"manual at the middle", "manual", 135, false, {{90, 450}, 1.0, 150, 150}, 1.5, 4.0},
    {"local levels", "otsu", 0, true, {{110, 470}, -1.5, 150, 150}, 1.2, 4.0},
};

TEST(SubpixelEdgesTest, OutlineAndOpeningsOfANoisyTiltedPlateHaveNoBias) {
    for (const PhotoCase& c : kPhotoCases) {
        SCOPED_TRACE(c.name);
        const auto drawn = DrawnPlate::in_pixels(c.placement);
        const cv::Mat photo = board_photo({820, 560}, drawn, c.blur, c.noise);
        ImageProcessor processor;
        processor.threshold_method = c.method;
        processor.threshold_value = c.manual_level;
        Extraction found = extract_part(processor, photo);
        if (c.local_level) {
            // As the adaptive threshold's contours are located; its own
            // binary picture of this board is a rim along every edge.
            const cv::Mat grey = processor.threshold_image(photo).grey;
            LocatedEdges located = locate_edges(grey, found.contours, std::nullopt);
            found.edges = std::move(located.contours);
            found.fallbacks = std::move(located.fallbacks);
        }
        ASSERT_EQ(found.edges.size(), 3u);
        ASSERT_EQ(found.fallbacks.size(), 3u);

        // Outline, round hole (the larger opening), slot. The drawing grew
        // toward the board at the outline and toward the part at the holes.
        for (std::size_t k = 0; k < 3; ++k) {
            SCOPED_TRACE(k == 0 ? "outline" : k == 1 ? "hole" : "slot");
            EXPECT_EQ(found.fallbacks[k], EdgeFallback::none);
            const Deviation located = deviation(found.edges[k], drawn[k], k > 0, k == 0);
            const double rendered = k == 0 ? kBoardPhotoGrowth : -kBoardPhotoGrowth;
            ASSERT_GT(located.counted, 200);
            EXPECT_LT(std::fabs(located.mean - rendered), 0.1) << located.mean;
            EXPECT_LT(located.worst, 0.6);
        }
    }
}

// Distance from `p` to the closed polygon's sides.
double off_loop(const cv::Point2d& p, const std::vector<cv::Point2d>& loop) {
    double best = 1e9;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const cv::Point2d a = loop[i], ab = loop[(i + 1) % loop.size()] - a;
        const double t = std::clamp((p - a).dot(ab) / ab.dot(ab), 0.0, 1.0);
        best = std::min(best, cv::norm(p - (a + ab * t)));
    }
    return best;
}

TEST(SubpixelEdgesTest, AShortChamferKeepsItsFaceAndBothEndsWhereTheyAre) {
    // A plate with every corner cut at 45 degrees by a face only a few blur
    // widths long (a 0.05 in chamfer at 100 px/inch is a 7 pixel face): its
    // two corners bend the whole face, and a correction for smooth bends
    // would push it off. Both ends land on their vertices and every point of
    // the face on it.
    struct Case {
        const char* name;
        double face;  // pixels
        double tilt;  // degrees
        double blur;
    };
    const Case cases[] = {{"7 pixel face", 7.0, 2.0, 0.9},
                          {"7 pixel face, softer", 7.0, -3.0, 1.2},
                          {"9 pixel face, soft", 9.0, 1.0, 1.5},
                          {"12 pixel face", 12.0, -1.5, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double leg = c.face / std::sqrt(2.0), w = 300, h = 180;
        const std::vector<cv::Point2d> square = {{leg, 0},     {w - leg, 0}, {w, leg},
                                                 {w, h - leg}, {w - leg, h}, {leg, h},
                                                 {0, h - leg}, {0, leg}};
        const double t = c.tilt * CV_PI / 180;
        std::vector<cv::Point2d> plate;
        for (const cv::Point2d& p : square)
            plate.push_back(cv::Point2d(150 + p.x * std::cos(t) - p.y * std::sin(t),
                                        120 + p.x * std::sin(t) + p.y * std::cos(t)));
        const cv::Mat photo = board_photo({620, 440}, {plate}, c.blur, 2.5);
        ImageProcessor processor;
        const Extraction found = extract_part(processor, photo);
        ASSERT_EQ(found.edges.size(), 1u);
        const std::vector<cv::Point2d> truth = as_rendered(plate);
        for (const cv::Point2d& vertex : truth) {
            SCOPED_TRACE(vertex);
            double nearest = 1e9;
            for (const cv::Point2d& p : found.edges[0])
                nearest = std::min(nearest, cv::norm(p - vertex));
            // 0.003 in at 100 px/inch.
            EXPECT_LT(nearest, 0.3);
        }
        double stray = 0;
        for (const cv::Point2d& p : found.edges[0]) stray = std::max(stray, off_loop(p, truth));
        EXPECT_LT(stray, 0.2);
    }
}

// The same photographs traced through pixel centres are half a pixel off on
// every boundary: the bias the located edges remove.
TEST(SubpixelEdgesTest, PixelModeKeepsTheTracedPixelsAndTheirHalfPixelBias) {
    const PhotoCase& c = kPhotoCases[0];
    const auto drawn = DrawnPlate::in_pixels(c.placement);
    const cv::Mat photo = board_photo({820, 560}, drawn, c.blur, c.noise);
    ImageProcessor processor;
    processor.edge_precision = "pixel";
    Extraction found;
    const std::string printed = printed_by([&] { found = extract_part(processor, photo); });
    ASSERT_EQ(found.edges.size(), 3u);
    EXPECT_EQ(found.edges, to_subpixel(found.contours));
    EXPECT_EQ(printed, "");
    for (std::size_t k = 0; k < 3; ++k) {
        const Deviation traced = deviation(found.edges[k], drawn[k], k > 0, k == 0);
        EXPECT_LT(traced.mean, -0.3) << "boundary " << k;
    }
}

// Each located point stays beside the pixel it came from, in the same order
// and sense, so that everything after the run sees the same outline.
TEST(SubpixelEdgesTest, LocatedPointsKeepTheOrderAndSenseOfThePixelContour) {
    const PhotoCase& c = kPhotoCases[1];
    const cv::Mat photo = board_photo({820, 560}, DrawnPlate::in_pixels(c.placement));
    ImageProcessor processor;
    const Extraction found = extract_part(processor, photo);
    ASSERT_EQ(found.edges.size(), found.contours.size());
    for (std::size_t k = 0; k < found.contours.size(); ++k) {
        const Contour& pixels = found.contours[k];
        const SubpixelContour& located = found.edges[k];
        // No stretch of a clean edge is left out: only the few points of
        // each sharp corner's rounding give way to its vertex.
        ASSERT_GT(located.size() + 100, pixels.size()) << "contour " << k;
        // Each located point lies beside a pixel point, in the same order
        // round the contour (the nearest pixel point's index wraps once).
        std::size_t wraps = 0, previous = 0;
        for (std::size_t i = 0; i < located.size(); ++i) {
            std::size_t nearest = 0;
            double best = 1e9;
            for (std::size_t j = 0; j < pixels.size(); ++j) {
                const double d = std::hypot(located[i].x - pixels[j].x, located[i].y - pixels[j].y);
                if (d < best) best = d, nearest = j;
            }
            // A restored vertex lies outside the traced pixels by the cut.
            ASSERT_LT(best, 2.5) << "contour " << k << " point " << i;
            if (i > 0 && nearest + 10 < previous) ++wraps;
            previous = nearest;
        }
        EXPECT_LE(wraps, 1u) << "contour " << k;
        const double traced_sense = cv::contourArea(pixels, true);
        std::vector<cv::Point2f> narrow(located.begin(), located.end());
        EXPECT_GT(cv::contourArea(narrow, true) * traced_sense, 0.0) << "contour " << k;
    }
}

TEST(SubpixelEdgesTest, AContourOnThePicturesBorderKeepsItsPixelsAndSaysSo) {
    // The plate runs off the picture's left side; its hole and slot do not.
    const Placement placement{{-60, 440}, 0.0, 150, 150};
    const cv::Mat photo = board_photo({820, 560}, DrawnPlate::in_pixels(placement));
    ImageProcessor processor;
    Extraction found;
    const std::string printed = printed_by([&] { found = extract_part(processor, photo); });
    ASSERT_EQ(found.edges.size(), 3u);
    EXPECT_EQ(found.fallbacks[0], EdgeFallback::border);
    EXPECT_EQ(found.edges[0], to_subpixel({found.contours[0]}).front());
    EXPECT_EQ(found.fallbacks[1], EdgeFallback::none);
    EXPECT_EQ(found.fallbacks[2], EdgeFallback::none);
    EXPECT_FALSE(all_whole_pixels(found.edges[1]));
    EXPECT_EQ(printed, "Contour 1: pixel edges kept (it touches the picture's border)\n");
}

TEST(SubpixelEdgesTest, APartTooFaintToSeparateKeepsItsPixelsAndSaysSo) {
    // Part and board six grey levels apart: the threshold still splits them
    // on a noiseless picture, but no edge stands out of the sensor's noise.
    const Placement placement{{100, 440}, 2.0, 150, 150};
    const cv::Mat photo = board_photo({820, 560}, DrawnPlate::in_pixels(placement), 1.2, 0.0);
    cv::Mat faint;
    photo.convertTo(faint, -1, 6.0 / (232 - 38), 120);
    ImageProcessor processor;
    Extraction found;
    const std::string printed = printed_by([&] { found = extract_part(processor, faint); });
    ASSERT_FALSE(found.edges.empty());
    std::string expected;
    for (std::size_t k = 0; k < found.edges.size(); ++k) {
        EXPECT_EQ(found.fallbacks[k], EdgeFallback::faint);
        EXPECT_TRUE(all_whole_pixels(found.edges[k]));
        expected += "Contour " + std::to_string(k + 1) +
                    ": pixel edges kept (no grey level separates part and board)\n";
    }
    EXPECT_EQ(printed, expected);
}

// The level the threshold used, in the blurred picture's grey values: part is
// everything at or below the cut of the posterized picture.
TEST(SubpixelEdgesTest, TheThresholdsLevelLiesBetweenItsPartAndBoardValues) {
    const Placement placement{{100, 225}, 0.0, 100, 100};
    const cv::Mat photo =
        board_photo({400, 300}, {placement.to_pixels(inch_rectangle(0, 0, 2, 1.5))}, 1.0, 3.0);
    const struct {
        const char* method;
        int value;
        int levels;
    } cases[] = {{"manual", 100, 256}, {"manual", 100, 8}, {"otsu", 0, 256}, {"otsu", 0, 16}};
    ImageProcessor processor;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " with " + std::to_string(c.levels) + " levels");
        const Thresholded t = processor.threshold_image(photo, c.method, c.value, 5, c.levels);
        ASSERT_TRUE(t.level.has_value());
        // Every grey value below the level is part, every one above board.
        cv::Mat below;
        cv::compare(t.grey, *t.level, below, cv::CMP_LT);
        EXPECT_EQ(cv::countNonZero(below != t.binary), 0);
        EXPECT_EQ(*t.level - std::floor(*t.level), 0.5);
    }
    EXPECT_FALSE(processor.threshold_image(photo, "adaptive").level.has_value());
}

}  // namespace
}  // namespace orvelle::testing
