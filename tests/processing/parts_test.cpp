#include "processing/parts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <opencv2/imgproc.hpp>

#include "processing/board_photo.h"
#include "processing/drawn_parts.h"
#include "processing/image_processor.h"

namespace orvelle::testing {
namespace {

// The contours of a binary picture as the processing run finds them.
SubpixelContourList traced(const cv::Mat& binary) {
    ImageProcessor processor;
    return to_subpixel(processor.find_contours(binary));
}

// The top-left corner of a contour, to name it independently of its position
// in the list.
cv::Point2d corner_of(const SubpixelContour& contour) { return bounding_box(contour).tl(); }

TEST(PartsTest, ConversionKeepsEveryPointInOrder) {
    const ContourList contours = {{{1, 2}, {3, 4}, {5, 6}}, {}, {{7, 8}}};
    const SubpixelContourList converted = to_subpixel(contours);
    ASSERT_EQ(converted.size(), 3u);
    EXPECT_EQ(converted[0], (SubpixelContour{{1, 2}, {3, 4}, {5, 6}}));
    EXPECT_TRUE(converted[1].empty());
    EXPECT_EQ(converted[2], (SubpixelContour{{7, 8}}));
}

TEST(PartsTest, RingWithAPartInItsOpeningGivesTwoParts) {
    // Washer, a plate lying in its opening, and a hole through that plate.
    cv::Mat binary = binary_washer({400, 400}, {200, 200}, 180, 120);
    cv::rectangle(binary, cv::Rect(150, 150, 100, 100), cv::Scalar(255), cv::FILLED);
    cv::circle(binary, {200, 200}, 20, cv::Scalar(0), cv::FILLED);
    const SubpixelContourList contours = traced(binary);
    ASSERT_EQ(contours.size(), 4u);

    const std::vector<PartContours> parts = group_parts(contours);
    ASSERT_EQ(parts.size(), 2u);
    // The washer's box starts further left, so it is read first.
    const cv::Rect2d washer = bounding_box(contours[parts[0].outline]);
    EXPECT_NEAR(washer.width, 360, 1);
    ASSERT_EQ(parts[0].holes.size(), 1u);
    EXPECT_NEAR(bounding_box(contours[parts[0].holes[0]]).width, 240, 2);

    const cv::Rect2d plate = bounding_box(contours[parts[1].outline]);
    EXPECT_NEAR(plate.x, 150, 1);
    EXPECT_NEAR(plate.width, 99, 1);
    ASSERT_EQ(parts[1].holes.size(), 1u);
    EXPECT_NEAR(bounding_box(contours[parts[1].holes[0]]).width, 40, 2);
}

TEST(PartsTest, HoleOnePixelFromTheEdgeStaysAHoleOfThatOutline) {
    // The wall between hole and edge is one pixel wide: both traced
    // boundaries run through the same pixel centres there.
    cv::Mat binary(200, 300, CV_8UC1, cv::Scalar(0));
    cv::rectangle(binary, cv::Rect(20, 20, 200, 120), cv::Scalar(255), cv::FILLED);
    cv::rectangle(binary, cv::Rect(21, 60, 60, 40), cv::Scalar(0), cv::FILLED);
    const SubpixelContourList contours = traced(binary);
    ASSERT_EQ(contours.size(), 2u);
    const std::vector<PartContours> parts = group_parts(contours);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].outline, 0u);
    EXPECT_EQ(parts[0].holes, std::vector<std::size_t>{1});
}

TEST(PartsTest, NestingFollowsContainmentWhateverTheListOrder) {
    // Depth 0 outline, 1 hole, 2 island (a new part), 3 hole of the island,
    // and a separate part beside them; given in every rotation of the list.
    const Placement placement{{50, 650}, 0, 100, 100};
    const std::vector<SubpixelContour> shapes = {
        placement.to_pixels(inch_rectangle(0, 0, 6, 6)),    // 0: outline
        placement.to_pixels(inch_rectangle(1, 1, 4, 4)),    // 1: its hole
        placement.to_pixels(inch_rectangle(2, 2, 2, 2)),    // 2: island
        placement.to_pixels(inch_circle({3, 3}, 1)),        // 3: island's hole
        placement.to_pixels(inch_rectangle(7, 0.5, 1, 1)),  // 4: part beside
    };
    for (std::size_t shift = 0; shift < shapes.size(); ++shift) {
        SubpixelContourList contours = shapes;
        std::rotate(contours.begin(), contours.begin() + shift, contours.end());
        const auto at = [&](std::size_t shape) { return (shape + shapes.size() - shift) % 5; };

        const std::vector<PartContours> parts = group_parts(contours);
        ASSERT_EQ(parts.size(), 3u) << "shift " << shift;
        EXPECT_EQ(parts[0].outline, at(0)) << "shift " << shift;
        EXPECT_EQ(parts[0].holes, std::vector<std::size_t>{at(1)}) << "shift " << shift;
        EXPECT_EQ(parts[1].outline, at(2)) << "shift " << shift;
        EXPECT_EQ(parts[1].holes, std::vector<std::size_t>{at(3)}) << "shift " << shift;
        EXPECT_EQ(parts[2].outline, at(4)) << "shift " << shift;
        EXPECT_TRUE(parts[2].holes.empty());
    }
}

TEST(PartsTest, ThreePartsComeInReadingOrderFromAnyListOrder) {
    // Two parts on the upper row (the right one a little lower, as on a
    // slightly tilted board), one on the lower row; all of different areas
    // so that the processing run's largest-first order differs.
    cv::Mat binary(500, 600, CV_8UC1, cv::Scalar(0));
    const cv::Rect upper_left(40, 50, 150, 120);
    const cv::Rect upper_right(320, 70, 220, 160);
    const cv::Rect lower(60, 300, 100, 100);
    for (const cv::Rect& r : {upper_left, upper_right, lower}) {
        cv::rectangle(binary, r, cv::Scalar(255), cv::FILLED);
    }
    SubpixelContourList contours = traced(binary);
    ASSERT_EQ(contours.size(), 3u);

    std::vector<std::size_t> permutation(3);
    std::iota(permutation.begin(), permutation.end(), std::size_t{0});
    do {
        SubpixelContourList shuffled;
        for (std::size_t i : permutation) shuffled.push_back(contours[i]);
        const std::vector<PartContours> parts = group_parts(shuffled);
        ASSERT_EQ(parts.size(), 3u);
        EXPECT_EQ(corner_of(shuffled[parts[0].outline]), cv::Point2d(upper_left.tl()));
        EXPECT_EQ(corner_of(shuffled[parts[1].outline]), cv::Point2d(upper_right.tl()));
        EXPECT_EQ(corner_of(shuffled[parts[2].outline]), cv::Point2d(lower.tl()));
    } while (std::next_permutation(permutation.begin(), permutation.end()));
}

TEST(PartsTest, HolesComeInReadingOrderToo) {
    cv::Mat binary(400, 500, CV_8UC1, cv::Scalar(0));
    cv::rectangle(binary, cv::Rect(20, 20, 460, 360), cv::Scalar(255), cv::FILLED);
    // Largest hole lower right, smallest upper left.
    cv::circle(binary, {380, 280}, 60, cv::Scalar(0), cv::FILLED);
    cv::circle(binary, {100, 100}, 20, cv::Scalar(0), cv::FILLED);
    cv::circle(binary, {300, 105}, 40, cv::Scalar(0), cv::FILLED);
    const SubpixelContourList contours = traced(binary);
    const std::vector<PartContours> parts = group_parts(contours);
    ASSERT_EQ(parts.size(), 1u);
    ASSERT_EQ(parts[0].holes.size(), 3u);
    std::vector<double> centres_x;
    for (std::size_t h : parts[0].holes) {
        const cv::Rect2d box = bounding_box(contours[h]);
        centres_x.push_back(box.x + box.width / 2);
    }
    EXPECT_NEAR(centres_x[0], 100, 1);
    EXPECT_NEAR(centres_x[1], 300, 1);
    EXPECT_NEAR(centres_x[2], 380, 1);
}

TEST(PartsTest, ReadingOrderRule) {
    struct Case {
        const char* name;
        std::vector<cv::Rect2d> boxes;
        std::vector<std::size_t> order;
    };
    const Case cases[] = {
        {"one row, right to left in the list", {{300, 10, 50, 50}, {100, 12, 50, 50}}, {1, 0}},
        {"top within half the opener's height joins its row",
         {{300, 10, 50, 50}, {100, 35, 50, 50}},
         {1, 0}},
        {"top below the opener's middle starts a new row",
         {{300, 10, 50, 50}, {100, 36, 50, 50}},
         {0, 1}},
        {"tall part beside a small one is read left to right",
         {{100, 20, 40, 500}, {300, 10, 30, 30}},
         {0, 1}},
        {"rows top to bottom",
         {{10, 300, 50, 50}, {200, 300, 50, 50}, {200, 10, 50, 50}, {10, 15, 50, 50}},
         {3, 2, 0, 1}},
        {"same left edge: the higher first", {{10, 40, 50, 50}, {10, 20, 50, 50}}, {1, 0}},
        {"identical boxes keep the list order", {{10, 10, 5, 5}, {10, 10, 5, 5}}, {0, 1}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(reading_order(c.boxes), c.order) << c.name;
}

TEST(PartsTest, EmptyContoursBelongToNoPart) {
    const SubpixelContour square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const std::vector<PartContours> parts = group_parts({{}, square, {}});
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].outline, 1u);
    EXPECT_TRUE(parts[0].holes.empty());
}

TEST(PartsTest, TouchingNeighboursAreNotNested) {
    // A square in the notch of an L: inside the L's box, three of its four
    // corners on the L's edges, yet outside it.
    const SubpixelContour ell = {{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}};
    const SubpixelContour notch = {{4, 4}, {10, 4}, {10, 10}, {4, 10}};
    const std::vector<PartContours> parts = group_parts({ell, notch});
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_TRUE(parts[0].holes.empty());
    EXPECT_TRUE(parts[1].holes.empty());
}

TEST(PartsTest, AreaAndBoxOfEitherWinding) {
    const SubpixelContour clockwise = {{0, 0}, {4, 0}, {4, 3}, {0, 3}};
    const SubpixelContour counter(clockwise.rbegin(), clockwise.rend());
    EXPECT_DOUBLE_EQ(polygon_area(clockwise), 12);
    EXPECT_DOUBLE_EQ(polygon_area(counter), 12);
    EXPECT_EQ(bounding_box(counter), cv::Rect2d(0, 0, 4, 3));
    EXPECT_EQ(bounding_box({}), cv::Rect2d());
}

}  // namespace
}  // namespace orvelle::testing
