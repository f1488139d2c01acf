/*
 * Checks how a picture becomes contours: threshold_image turns a photograph into a picture with
 * the parts white on black, passing through grey, blur and posterizing, and find_contours traces
 * that picture into a list of outer contours followed by holes. find_contours also writes
 * last_outer_count and last_hole_count on the processor, so they are read after the call. The
 * scale and the grey reduction are tested on their own. Pictures are drawn in memory at known
 * sizes and noise comes from fixed seeds, so each run sees the same pixels.
 */
#include "processing/image_processor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <opencv2/imgproc.hpp>
#include <set>

#include "fakes/temp_home.h"
#include "processing/drawn_parts.h"
#include "processing/part_extraction.h"

namespace orvelle::testing {
namespace {

std::set<int> distinct_values(const cv::Mat& gray) {
    std::set<int> values;
    for (int y = 0; y < gray.rows; ++y) {
        for (int x = 0; x < gray.cols; ++x) values.insert(gray.at<uchar>(y, x));
    }
    return values;
}

// Column v holds the value v, so reading column v of a result shows what became of that value. The
// loop counter is an int because a uchar would wrap from 255 to 0 and never reach 256.
cv::Mat ramp_0_to_255() {
    cv::Mat ramp(1, 256, CV_8UC1);
    for (int v = 0; v < 256; ++v) ramp.at<uchar>(0, v) = static_cast<uchar>(v);
    return ramp;
}

// For a circle around centre this is its radius, so it checks size and place at once. The contour
// must have points, since the sum is divided by their number.
double mean_distance(const std::vector<cv::Point>& contour, cv::Point centre) {
    double sum = 0;
    for (const cv::Point& p : contour) sum += std::hypot(p.x - centre.x, p.y - centre.y);
    return sum / static_cast<double>(contour.size());
}

TEST(ImageProcessorTest, DefaultsAreTheDocumentedOnes) {
    const ImageProcessor processor;
    EXPECT_EQ(processor.blur_size, 5);
    EXPECT_EQ(processor.threshold_method, "otsu");
    EXPECT_EQ(processor.threshold_value, 127);
    EXPECT_EQ(processor.grayscale_levels, 256);
    EXPECT_EQ(processor.pixels_per_inch, 100.0);
    EXPECT_EQ(processor.pixels_per_inch_x, 100.0);
    EXPECT_EQ(processor.pixels_per_inch_y, 100.0);
    EXPECT_EQ(processor.last_outer_count, 0);
    EXPECT_EQ(processor.last_hole_count, 0);
}

TEST(ImageProcessorTest, SetScaleFallsBackToXForAbsentOrZeroYAndPrintsTheLine) {
    struct Case {
        std::optional<double> y;
        double expected_y;
        const char* line;
    };
    // The last case shows that rounding is for print only: 130.456 is printed as 130.46 and stored
    // unrounded.
    for (const Case& c :
         {Case{std::nullopt, 120.0, "Scale set: 120.00 px/inch (X), 120.00 px/inch (Y)\n"},
          Case{0.0, 120.0, "Scale set: 120.00 px/inch (X), 120.00 px/inch (Y)\n"},
          Case{130.456, 130.456, "Scale set: 120.00 px/inch (X), 130.46 px/inch (Y)\n"}}) {
        ImageProcessor processor;
        StdoutCapture out;
        processor.set_scale(120.0, c.y);
        EXPECT_EQ(out.take(), c.line);
        EXPECT_EQ(processor.pixels_per_inch, 120.0);
        EXPECT_EQ(processor.pixels_per_inch_x, 120.0);
        EXPECT_EQ(processor.pixels_per_inch_y, c.expected_y);
    }
}

TEST(ImageProcessorTest, AnAbsentScaleLeavesAllThreeValuesAbsent) {
    ImageProcessor processor;
    StdoutCapture out;
    // Y is given as 90 yet stays absent: it counts only when there is an X scale.
    processor.set_scale(std::nullopt, 90.0);
    EXPECT_EQ(out.take(), "Scale set: none\n");
    EXPECT_FALSE(processor.pixels_per_inch.has_value());
    EXPECT_FALSE(processor.pixels_per_inch_x.has_value());
    EXPECT_FALSE(processor.pixels_per_inch_y.has_value());
}

TEST(ImageProcessorTest, ReduceGrayscaleStepsByTheFlooredQuotient) {
    const ImageProcessor processor;
    const cv::Mat ramp = ramp_0_to_255();
    // The step is 256 / levels, floored, and values fall to a multiple of it. For 3 the step is
    // 85, and 255 = 3 x 85 gives a fourth value; for 100 it is 2, which leaves 128 values.
    EXPECT_EQ(distinct_values(processor.reduce_grayscale(ramp, 3)),
              (std::set<int>{0, 85, 170, 255}));
    EXPECT_EQ(distinct_values(processor.reduce_grayscale(ramp, 2)), (std::set<int>{0, 128}));
    EXPECT_EQ(distinct_values(processor.reduce_grayscale(ramp, 1)), (std::set<int>{0}));
    EXPECT_EQ(distinct_values(processor.reduce_grayscale(ramp, 100)).size(), 128u);
    // At 256 levels or more the picture comes back unchanged; for 300 the floored step would be 0.
    // NORM_INF is the largest difference at any pixel, so 0 means identical.
    for (int levels : {256, 300}) {
        EXPECT_EQ(cv::norm(processor.reduce_grayscale(ramp, levels), ramp, cv::NORM_INF), 0)
            << levels;
    }
    // Each value falls to the bottom of its step, never up.
    const cv::Mat three = processor.reduce_grayscale(ramp, 3);
    EXPECT_EQ(three.at<uchar>(0, 84), 0);
    EXPECT_EQ(three.at<uchar>(0, 85), 85);
    EXPECT_EQ(three.at<uchar>(0, 254), 170);
    EXPECT_EQ(three.at<uchar>(0, 255), 255);
    EXPECT_THROW(processor.reduce_grayscale(ramp, 0), std::invalid_argument);
}

// Noise makes every kernel size give a different picture.
cv::Mat noise_picture() {
    cv::Mat noise(64, 64, CV_8UC1);
    cv::RNG rng(7);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
    return noise;
}

TEST(ImageProcessorTest, AnEvenBlurIsRaisedByOneAndZeroOrOneLeaveThePicture) {
    const ImageProcessor processor;
    const cv::Mat noise = noise_picture();
    const auto manual = [&](int blur) {
        return processor.threshold_image(noise, "manual", 127, blur).binary;
    };
    // 4 must match 5 and differ from 3, so the even size goes up, not down. The last comparison
    // shows that the blur changes this picture at all; without it the equalities would prove
    // little.
    EXPECT_EQ(cv::norm(manual(4), manual(5), cv::NORM_INF), 0);
    EXPECT_GT(cv::norm(manual(4), manual(3), cv::NORM_INF), 0);
    EXPECT_EQ(cv::norm(manual(1), manual(0), cv::NORM_INF), 0);
    EXPECT_GT(cv::norm(manual(5), manual(0), cv::NORM_INF), 0);
}

TEST(ImageProcessorTest, PreprocessingLeavesTheCallersGreyPictureAlone) {
    const cv::Mat noise = noise_picture();
    // Copying a cv::Mat shares its pixels, so it takes a clone to show whether the call wrote into
    // the caller's picture.
    const cv::Mat before = noise.clone();
    ImageProcessor().threshold_image(noise, "otsu", 127, 7, 4);
    EXPECT_EQ(cv::norm(noise, before, cv::NORM_INF), 0);
}

TEST(ImageProcessorTest, PosterizingComesAfterTheBlur) {
    // A 120/140 checkerboard blurs to exactly 130 (the 5-tap Gaussian cancels
    // alternation). Posterized after the blur that is 128; posterized first
    // (0/128) it would blur to 64; not posterized it stays 130.
    cv::Mat board(40, 40, CV_8UC1);
    // The cancelling needs equal weight on both values: weights 1 4 6 4 1 over 16 give 1 + 6 + 1 =
    // 8 to one and 4 + 4 = 8 to the other, hence (120 + 140) / 2 = 130.
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) board.at<uchar>(y, x) = (x + y) % 2 ? 140 : 120;
    }
    const ImageProcessor processor;
    // 128 > 100: all black (posterizing first would give all white).
    EXPECT_EQ(cv::countNonZero(processor.threshold_image(board, "manual", 100, 5, 2).binary), 0);
    // 128 <= 129: all white (no posterizing would give all black).
    EXPECT_EQ(cv::countNonZero(processor.threshold_image(board, "manual", 129, 5, 2).binary),
              40 * 40);
    EXPECT_EQ(cv::countNonZero(processor.threshold_image(board, "manual", 129, 5, 256).binary), 0);
}

TEST(ImageProcessorTest, ManualThresholdIsInvertedAndCatchesEveryOtherMethodName) {
    cv::Mat gray(2, 2, CV_8UC1);
    // Three of the values sit just below, at and just above the threshold of 100: a pixel equal to
    // it still turns white. The blur is 0 below so that the four pixels do not mix.
    gray.at<uchar>(0, 0) = 99;
    gray.at<uchar>(0, 1) = 100;
    gray.at<uchar>(1, 0) = 101;
    gray.at<uchar>(1, 1) = 255;
    const ImageProcessor processor;
    for (const char* method : {"manual", "Manual", "threshold", ""}) {
        const cv::Mat binary = processor.threshold_image(gray, method, 100, 0).binary;
        EXPECT_EQ(binary.at<uchar>(0, 0), 255) << method;
        EXPECT_EQ(binary.at<uchar>(0, 1), 255) << method;
        EXPECT_EQ(binary.at<uchar>(1, 0), 0) << method;
        EXPECT_EQ(binary.at<uchar>(1, 1), 0) << method;
    }
}

TEST(ImageProcessorTest, ColourIsReadAsBgr) {
    // Pure blue is grey 29, pure red grey 76: swapped channels would flip them.
    cv::Mat colour(1, 2, CV_8UC3);
    // OpenCV weighs blue by 0.114 and red by 0.299, so 255 gives 29 and 76, on either side of the
    // threshold of 50.
    colour.at<cv::Vec3b>(0, 0) = {255, 0, 0};
    colour.at<cv::Vec3b>(0, 1) = {0, 0, 255};
    const cv::Mat binary = ImageProcessor().threshold_image(colour, "manual", 50, 0).binary;
    ASSERT_EQ(binary.type(), CV_8UC1);
    EXPECT_EQ(binary.at<uchar>(0, 0), 255);
    EXPECT_EQ(binary.at<uchar>(0, 1), 0);
}

TEST(ImageProcessorTest, OtsuAndAdaptiveMakeTheDarkPartWhiteAndIgnoreTheThresholdValue) {
    const cv::Mat photo = board_with_washer({200, 200}, {100, 100}, 60, 20);
    const ImageProcessor processor;

    // Otsu separates the two grey values whatever threshold_value says.
    const cv::Mat otsu = processor.threshold_image(photo, "otsu", 5, 0).binary;
    EXPECT_EQ(otsu.at<uchar>(100, 50), 255);  // on the ring
    EXPECT_EQ(otsu.at<uchar>(100, 100), 0);   // the hole
    EXPECT_EQ(otsu.at<uchar>(5, 5), 0);       // the board

    // Adaptive marks the dark side of each edge; flat areas stay black.
    const cv::Mat adaptive = processor.threshold_image(photo, "adaptive", 5, 0).binary;
    EXPECT_EQ(adaptive.at<uchar>(100, 41), 255);  // just inside the outer edge
    EXPECT_EQ(adaptive.at<uchar>(100, 38), 0);    // just outside it
    EXPECT_EQ(adaptive.at<uchar>(5, 5), 0);
    EXPECT_EQ(adaptive.at<uchar>(100, 100), 0);
}

TEST(ImageProcessorTest, AnEmptyImageIsRefused) {
    EXPECT_ANY_THROW(ImageProcessor().threshold_image(cv::Mat()));
}

TEST(ImageProcessorTest, AWasherIsOneOuterContourAndOneHole) {
    const cv::Point centre(150, 150);
    ImageProcessor processor;
    const auto contours = processor.find_contours(binary_washer({300, 300}, centre, 100, 40));
    ASSERT_EQ(contours.size(), 2u);
    EXPECT_EQ(processor.last_outer_count, 1);
    EXPECT_EQ(processor.last_hole_count, 1);
    EXPECT_NEAR(mean_distance(contours[0], centre), 100, 1.5);
    EXPECT_NEAR(mean_distance(contours[1], centre), 40, 1.5);
    EXPECT_NEAR(cv::contourArea(contours[0]), std::numbers::pi * 100 * 100, 400);
    // Every boundary pixel is a point: no straight runs are compressed.
    for (const auto& contour : contours) {
        for (std::size_t i = 0; i < contour.size(); ++i) {
            // The modulo joins the last point to the first, so the closing step is checked too. A
            // step of 1 in both directions is a diagonal neighbour and is allowed.
            const cv::Point step = contour[(i + 1) % contour.size()] - contour[i];
            EXPECT_LE(std::max(std::abs(step.x), std::abs(step.y)), 1);
        }
    }
}

TEST(ImageProcessorTest, ADiscInsideTheOpeningIsASecondHoleNotASecondOuter) {
    const cv::Point centre(150, 150);
    cv::Mat binary = binary_washer({300, 300}, centre, 100, 60);
    cv::circle(binary, centre, 25, cv::Scalar(255), cv::FILLED);
    // A second part beside it, smaller than the washer but larger than the disc.
    cv::rectangle(binary, cv::Rect(5, 5, 30, 30), cv::Scalar(255), cv::FILLED);

    ImageProcessor processor;
    const auto contours = processor.find_contours(binary);
    ASSERT_EQ(contours.size(), 4u);
    // A contour nested in another counts as a hole, so the disc adds to last_hole_count although
    // it is material.
    EXPECT_EQ(processor.last_outer_count, 2);
    EXPECT_EQ(processor.last_hole_count, 2);
    // Outer largest first, then holes largest first.
    EXPECT_NEAR(mean_distance(contours[0], centre), 100, 1.5);
    // Outers come before holes whatever their size: the square's 29 x 29 = 841 stands ahead of the
    // opening's area of about 11,310.
    EXPECT_EQ(cv::boundingRect(contours[1]), cv::Rect(5, 5, 30, 30));
    EXPECT_NEAR(mean_distance(contours[2], centre), 60, 1.5);
    EXPECT_NEAR(mean_distance(contours[3], centre), 25, 1.5);
}

TEST(ImageProcessorTest, EqualAreasKeepTheOrderOpenCvFoundThem) {
    // Many equal squares, so an unstable sort would visibly reorder them,
    // and larger ones last in scan order, so sorting has work to do.
    cv::Mat binary(400, 400, CV_8UC1, cv::Scalar(0));
    // A pitch of 45 with sides of 20 leaves gaps of 25, so the 40 squares stay separate contours
    // of equal area.
    for (int row = 0; row < 5; ++row) {
        for (int col = 0; col < 8; ++col) {
            cv::rectangle(binary, cv::Rect(10 + col * 45, 10 + row * 45, 20, 20), cv::Scalar(255),
                          cv::FILLED);
        }
    }
    cv::rectangle(binary, cv::Rect(20, 300, 60, 60), cv::Scalar(255), cv::FILLED);
    cv::rectangle(binary, cv::Rect(200, 300, 80, 80), cv::Scalar(255), cv::FILLED);

    std::vector<std::vector<cv::Point>> raw;
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(binary, raw, hierarchy, cv::RETR_TREE, cv::CHAIN_APPROX_NONE);
    std::vector<cv::Rect> raw_small;
    for (const auto& c : raw) {
        if (cv::boundingRect(c).width == 20) raw_small.push_back(cv::boundingRect(c));
    }
    ASSERT_EQ(raw_small.size(), 40u);

    ImageProcessor processor;
    const auto contours = processor.find_contours(binary);
    ASSERT_EQ(contours.size(), 42u);
    EXPECT_EQ(cv::boundingRect(contours[0]).width, 80);
    EXPECT_EQ(cv::boundingRect(contours[1]).width, 60);
    for (std::size_t i = 0; i < raw_small.size(); ++i) {
        EXPECT_EQ(cv::boundingRect(contours[i + 2]), raw_small[i]) << i;
    }
}

TEST(ImageProcessorTest, TheAreaLimitKeepsExactlyTheMinimum) {
    // A filled n x n square has a boundary through pixel centres: (n-1)^2.
    struct Case {
        int side;
        double min_area;
        std::size_t kept;
    };
    // A side of 11 gives 10 x 10 = 100: kept at a limit of 100, dropped at 100.5. A side of 10
    // gives 81 and is dropped; 4 gives 9 and is kept at 9.
    for (const Case& c : {Case{11, 100, 1}, Case{10, 100, 0}, Case{11, 100.5, 0}, Case{4, 9, 1}}) {
        cv::Mat binary(40, 40, CV_8UC1, cv::Scalar(0));
        cv::rectangle(binary, cv::Rect(5, 5, c.side, c.side), cv::Scalar(255), cv::FILLED);
        ImageProcessor processor;
        // A stale count shows that the call overwrites it, also with 0 when the contour is
        // dropped.
        processor.last_outer_count = 5;
        EXPECT_EQ(processor.find_contours(binary, c.min_area).size(), c.kept) << c.side;
        EXPECT_EQ(processor.last_outer_count, static_cast<int>(c.kept)) << c.side;
    }
}

// A backlit plate as the camera sees it: slightly turned, soft edges, sensor
// noise on board and part, one round hole showing the board.
cv::Mat noisy_plate_with_hole(cv::Point hole_centre, int hole_radius) {
    cv::Mat photo(600, 800, CV_8UC3, cv::Scalar(226, 228, 230));
    const cv::RotatedRect plate(cv::Point2f(400, 300), cv::Size2f(520, 360), 4.0f);
    cv::Point2f corners[4];
    plate.points(corners);
    std::vector<cv::Point> outline(corners, corners + 4);
    cv::fillConvexPoly(photo, outline, cv::Scalar(48, 46, 44), cv::LINE_AA);
    cv::circle(photo, hole_centre, hole_radius, cv::Scalar(226, 228, 230), cv::FILLED, cv::LINE_AA);
    cv::GaussianBlur(photo, photo, cv::Size(0, 0), 1.5);
    // Noise around 0 has negative values, so it is added in signed 16 bits; the conversion back to
    // 8 bits clamps to 0 to 255 instead of wrapping.
    cv::Mat noise(photo.size(), CV_16SC3);
    cv::RNG rng(20251215);
    rng.fill(noise, cv::RNG::NORMAL, 0, 9);
    cv::Mat noisy;
    photo.convertTo(noisy, CV_16SC3);
    noisy += noise;
    noisy.convertTo(photo, CV_8UC3);
    return photo;
}

TEST(ImageProcessorTest, DefaultSettingsFindANoisyPlateAsOneOutlineAndOneHole) {
    const cv::Point hole_centre(470, 280);
    const int hole_radius = 45;
    const cv::Mat photo = noisy_plate_with_hole(hole_centre, hole_radius);

    ImageProcessor processor;
    const Extraction found = extract_part(processor, photo);
    ASSERT_EQ(found.contours.size(), 2u);
    EXPECT_EQ(processor.last_outer_count, 1);
    EXPECT_EQ(processor.last_hole_count, 1);
    // contourArea of the outline takes in the hole: 520 x 360 = 187,200. The tolerance of 3,744 is
    // less than the hole's area of about 6,362, so an outline with the hole subtracted would fail.
    EXPECT_NEAR(cv::contourArea(found.contours[0]), 520.0 * 360.0, 520.0 * 360.0 * 0.02);
    EXPECT_NEAR(mean_distance(found.contours[1], hole_centre), hole_radius, 2.0);

    // The same photo under the local threshold breaks the solid plate up,
    // which is why it is no longer the default.
    processor.threshold_method = "adaptive";
    EXPECT_GT(extract_part(processor, photo).contours.size(), 2u);
}

TEST(ImageProcessorTest, NothingFoundLeavesTheCountersButAllDroppedResetsThem) {
    ImageProcessor processor;
    processor.last_outer_count = 3;
    processor.last_hole_count = 4;
    // An all-black picture yields no contours, and the counters are left as they were, so they may
    // still describe an earlier search. After an empty result, go by the returned list and not by
    // the counters.
    EXPECT_TRUE(processor.find_contours(cv::Mat(50, 50, CV_8UC1, cv::Scalar(0))).empty());
    EXPECT_EQ(processor.last_outer_count, 3);
    EXPECT_EQ(processor.last_hole_count, 4);

    cv::Mat speck(50, 50, CV_8UC1, cv::Scalar(0));
    // A 3 x 3 square has an area of 2 x 2 = 4, below the default limit: it is found, then dropped,
    // and this time the counters are set to 0.
    cv::rectangle(speck, cv::Rect(10, 10, 3, 3), cv::Scalar(255), cv::FILLED);
    EXPECT_TRUE(processor.find_contours(speck).empty());
    EXPECT_EQ(processor.last_outer_count, 0);
    EXPECT_EQ(processor.last_hole_count, 0);
}

}  // namespace
}  // namespace orvelle::testing
