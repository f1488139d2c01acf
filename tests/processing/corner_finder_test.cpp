// The automatic corner finder on photographs of the printed perspective
// target and of a dark plate: tilted, blurred and noisy.
#include "processing/corner_finder.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "pattern_photo.h"
#include "processing/board_photo.h"

namespace orvelle::testing {
namespace {

// A dark plate through `corners` (convex, clockwise as seen) on the lit
// board with a round hole in its middle. Each pixel is the share of 8 x 8
// sample points inside the plate, so the edges carry sub-pixel positions;
// then blur and noise.
cv::Mat plate_photo(cv::Size size, const cv::Point2d (&corners)[4], double blur, double noise) {
    constexpr int kSamples = 8;
    // The midpoint of the diagonal from corner 0 to corner 2 serves as the plate's middle, and the
    // hole is cut around it.
    const cv::Point2d middle = (corners[0] + corners[2]) * 0.5;
    const auto inside = [&](double x, double y) {
        for (int i = 0; i < 4; ++i) {
            const cv::Point2d a = corners[i], b = corners[(i + 1) % 4];
            // With Y down and the corners clockwise, a point inside has a cross product of zero or
            // more against every edge. For the edge (300, 250) to (1000, 250), the point (640,
            // 480) gives 700 * 230 = 161000, while (640, 200) gives 700 * -50 and is outside.
            // Corners listed the other way round would leave no plate in the picture.
            if ((b - a).cross(cv::Point2d(x, y) - a) < 0) return false;
        }
        // Points within 40 pixels of the middle count as board, which makes the hole 80 pixels
        // across.
        return std::hypot(x - middle.x, y - middle.y) > 40.0;
    };
    cv::Mat level(size, CV_32F, cv::Scalar(230));
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            int hits = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    // Pixel centres lie on whole coordinates, so the eight samples across pixel x
                    // run from x - 0.4375 to x + 0.4375.
                    hits +=
                        inside(x - 0.5 + (sx + 0.5) / kSamples, y - 0.5 + (sy + 0.5) / kSamples);
                }
            }
            // All 64 hits take the board's 230 down to the plate's 40; a pixel half covered, with
            // 32 hits, ends at 135.
            level.at<float>(y, x) -= 190.0f * hits / (kSamples * kSamples);
        }
    }
    return photographed(level, blur, noise, 3);
}

void expect_corners(const std::optional<Corners>& found, const cv::Point2d (&truth)[4],
                    double tolerance, const char* name) {
    // A failed ASSERT leaves only this helper, so the caller's loop still goes on to its remaining
    // cases.
    ASSERT_TRUE(found.has_value()) << name;
    ASSERT_EQ(found->size(), 4u) << name;
    for (int i = 0; i < 4; ++i) {
        // Corners are matched by index, so the right four points in another order, or from another
        // starting corner, fail too.
        EXPECT_LT(cv::norm((*found)[i] - truth[i]), tolerance)
            << name << ", corner " << i << " found at " << (*found)[i] << ", true " << truth[i];
    }
}

TEST(PatternCorners, FoundWithinAFifthOfAPixelOnTiltedNoisyPhotos) {
    struct Case {
        const char* name;
        PatternShot shot;
    };
    PatternShot square;
    square.corners[0] = {160, 140};
    square.corners[1] = {1760, 140};
    square.corners[2] = {1760, 1140};
    square.corners[3] = {160, 1140};
    square.photo_size = {1920, 1280};
    square.blur_sigma = 0.7;
    square.noise_sigma = 2.0;
    PatternShot tilted;  // the default: a trapezoid, slightly rolled
    // Copied from the trapezoid so that the corners stay the same and only blur, noise and seed
    // differ; a failure here alone points to picture quality, not to geometry.
    PatternShot blurred = tilted;
    blurred.blur_sigma = 2.0;
    blurred.noise_sigma = 5.0;
    blurred.seed = 11;
    PatternShot rolled;
    rolled.corners[0] = {330.3, 95.7};
    rolled.corners[1] = {1790.6, 260.2};
    rolled.corners[2] = {1655.1, 1010.9};
    rolled.corners[3] = {175.4, 850.5};
    PatternShot small;  // a small frame: about 60 px/inch, lines under 3 px
    small.photo_size = {1280, 960};
    small.corners[0] = {145.5, 210.25};
    small.corners[1] = {1120.75, 185.5};
    small.corners[2] = {1140.25, 790.75};
    small.corners[3] = {130.5, 810.25};
    const Case cases[] = {{"square on", square},
                          {"trapezoid", tilted},
                          {"blurred, noisy", blurred},
                          {"rolled", rolled},
                          {"small", small}};
    for (const Case& c : cases) {
        const cv::Mat photo = pattern_photo(c.shot);
        // Standing in the test body itself, this ASSERT ends the whole test, as no later shot
        // could be rendered either.
        ASSERT_FALSE(photo.empty()) << "poppler could not render the target";
        expect_corners(find_pattern_corners(photo), c.shot.corners, 0.2, c.name);
    }
}

TEST(PatternCorners, GreyPictureWorksAsColourDoes) {
    const PatternShot shot;
    cv::Mat grey;
    cv::cvtColor(pattern_photo(shot), grey, cv::COLOR_BGR2GRAY);
    expect_corners(find_pattern_corners(grey), shot.corners, 0.2, "grey");
}

TEST(PatternCorners, NothingWithoutTheTarget) {
    const cv::Point2d plate[4] = {{400, 300}, {1400, 320}, {1380, 800}, {420, 780}};
    // Grey values scatter around 220 with a sigma of 4, which gives the finder texture to look at
    // but no outline.
    cv::Mat noisy_board(1080, 1920, CV_8UC3);
    cv::randn(noisy_board, cv::Scalar::all(220), cv::Scalar::all(4));
    // The target with its frame cut open along most of a side: no outline.
    PatternShot shot;
    cv::Mat broken = pattern_photo(shot);
    // The white stroke is 12 pixels thick and 1300 long. The rest of the target stays as it was,
    // so a finder that looked only at the inner pattern would wrongly accept it.
    cv::line(broken, cv::Point(300, 160), cv::Point(1600, 146), cv::Scalar::all(255), 12);
    const struct {
        const char* name;
        cv::Mat picture;
    } cases[] = {
        {"empty", cv::Mat()},
        {"plain board", noisy_board},
        {"a plate with a hole", plate_photo({1920, 1080}, plate, 1.0, 3.0)},
        {"frame cut open", broken},
    };
    for (const auto& c : cases) EXPECT_FALSE(find_pattern_corners(c.picture).has_value()) << c.name;
}

TEST(RectangleCorners, FoundWithinAFifthOfAPixelOnTiltedNoisyPhotos) {
    const struct {
        const char* name;
        cv::Size size;
        cv::Point2d corners[4];
        double blur, noise;
    } cases[] = {
        {"square on", {1280, 960}, {{300, 250}, {1000, 250}, {1000, 700}, {300, 700}}, 0.8, 2},
        {"turned",
         {1280, 960},
         {{310.4, 220.7}, {1010.2, 265.1}, {980.6, 720.3}, {282.9, 676.6}},
         1.2,
         4},
        {"trapezoid",
         {1920, 1080},
         {{420.3, 250.6}, {1500.8, 270.2}, {1560.4, 880.1}, {380.7, 860.9}},
         1.5,
         5},
    };
    for (const auto& c : cases) {
        const cv::Mat photo = plate_photo(c.size, c.corners, c.blur, c.noise);
        expect_corners(find_rectangle_corners(photo), c.corners, 0.2, c.name);
    }
}

TEST(RectangleCorners, NothingWithoutADarkRectangle) {
    cv::Mat board(960, 1280, CV_8UC3, cv::Scalar::all(230));
    // Both shapes use the 230 and 40 of plate_photo, so weak contrast cannot be why they are
    // refused: the L has six corners and the disc has none.
    cv::Mat l_shape = board.clone();
    cv::fillPoly(l_shape,
                 std::vector<std::vector<cv::Point>>{
                     {{200, 200}, {500, 200}, {500, 600}, {1000, 600}, {1000, 800}, {200, 800}}},
                 cv::Scalar::all(40));
    cv::Mat disc = board.clone();
    cv::circle(disc, {640, 480}, 300, cv::Scalar::all(40), cv::FILLED);
    const struct {
        const char* name;
        cv::Mat picture;
    } cases[] = {{"plain board", board}, {"an L", l_shape}, {"a disc", disc}};
    for (const auto& c : cases)
        EXPECT_FALSE(find_rectangle_corners(c.picture).has_value()) << c.name;
}

}  // namespace
}  // namespace orvelle::testing
