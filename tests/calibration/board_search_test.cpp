#include "calibration/board_search.h"

#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "board_photos.h"

namespace orvelle::testing {
namespace {

const cv::Size kTabloid(8, 14);
const cv::Size kLetter(6, 8);
const PrintedBoard kTabloidBoard{9, 15};
const PrintedBoard kLetterBoard{7, 9};

// Light board clipped to 255, and a bright one just below with sensor noise.
const Lighting kClipped{300.0, 215.0, 40.0, 2.0, 7};
const Lighting kBright{235.0, 215.0, 40.0, 2.0, 7};

// Sanitizer builds check every allocation and copy of the large frames and
// run several times slower. A loaded test machine (tests run in parallel on
// few cores) slows the rest by up to about three: these checks guard against
// the searches that run for seconds or minutes; the benchmarks track the
// real cost against the bounds.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kSlowdown = 10.0;
#else
constexpr double kSlowdown = 3.0;
#endif

// Processor time of the whole process (OpenCV's worker threads included),
// which other programs running on the machine do not inflate.
double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

struct Fixture {
    const char* name;
    cv::Size frame;
    PrintedBoard board;
    Lighting light;
    double bound_seconds;
};

// 1920 x 1080 answers within the live-view budget, 4608 x 3456 within the
// budget of one calibration image. The letter boards make the search miss
// the tabloid size first, the costly path.
const Fixture kFixtures[] = {
    {"hd_clipped_letter", {1920, 1080}, kLetterBoard, kClipped, 0.1},
    {"hd_bright_letter", {1920, 1080}, kLetterBoard, kBright, 0.1},
    {"hd_clipped_tabloid", {1920, 1080}, kTabloidBoard, kClipped, 0.1},
    {"hd_bright_tabloid", {1920, 1080}, kTabloidBoard, kBright, 0.1},
    {"full_clipped_letter", {4608, 3456}, kLetterBoard, kClipped, 1.0},
    {"full_bright_letter", {4608, 3456}, kLetterBoard, kBright, 1.0},
    {"full_bright_tabloid", {4608, 3456}, kTabloidBoard, kBright, 1.0},
};

const BoardPhoto& photo_of(const Fixture& fixture) {
    static std::map<std::string, BoardPhoto> photos;
    auto found = photos.find(fixture.name);
    if (found == photos.end()) {
        found = photos
                    .emplace(fixture.name, photograph_centred(fixture.frame, fixture.board, 0.8,
                                                              4.0, fixture.light))
                    .first;
    }
    return found->second;
}

TEST(BoardSearch, FindsBothLightBoardsWithinBoundAndToATenthOfAPixel) {
    for (const Fixture& fixture : kFixtures) {
        SCOPED_TRACE(fixture.name);
        const BoardPhoto& photo = photo_of(fixture);
        const double start = cpu_seconds();
        const auto match = search_board(photo.image, {kTabloid, kLetter});
        const double spent = cpu_seconds() - start;
        ASSERT_TRUE(match.has_value());
        const cv::Size expected = fixture.board.cols == 9 ? kTabloid : kLetter;
        EXPECT_EQ(match->size_index, expected == kTabloid ? 0u : 1u);
        EXPECT_LT(corner_error(match->corners, photo.corners), 0.1);
        EXPECT_LT(spent, fixture.bound_seconds * kSlowdown);
    }
}

TEST(BoardSearch, TiltedBoardAtFullResolutionKeepsEveryCorner) {
    // Strong perspective: the detector's corners in the reduced copy are
    // pixels off, more than the full-resolution window reaches when scaled.
    const cv::Matx33d camera(3600, 0, 2300, 0, 3600, 1730, 0, 0, 1);
    const cv::Vec<double, 5> distortion(-0.12, 0.05, 0, 0, 0);
    const cv::Vec3d rvec(0.3 * std::sin(2.6), 0.3 * std::cos(1.8), 0.2 * std::sin(4.2));
    cv::Matx33d rotation;
    cv::Rodrigues(rvec, rotation);
    const cv::Vec3d tvec = cv::Vec3d(2.5, -1.5, 24.0) - rotation * cv::Vec3d(3.5, 4.5, 0);
    const BoardPhoto photo = photograph_with_lens({4608, 3456}, kLetterBoard, camera, distortion,
                                                  rvec, tvec, Lighting{235, 215, 40, 2, 3});
    const double start = cpu_seconds();
    const auto match = search_board(photo.image, {kTabloid, kLetter});
    const double spent = cpu_seconds() - start;
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->size_index, 1u);
    EXPECT_LT(corner_error(match->corners, photo.corners), 0.1);
    EXPECT_LT(spent, 1.0 * kSlowdown);
}

TEST(BoardSearch, UnevenLightIsFoundByTheAdaptiveStage) {
    // Light falling to a quarter across the frame: no global threshold
    // separates the squares, the adaptive one does.
    for (const PrintedBoard& board : {kLetterBoard, kTabloidBoard}) {
        BoardPhoto photo =
            photograph_centred({1920, 1080}, board, 0.8, 4.0, Lighting{235, 215, 40, 0, 1});
        cv::Mat light(photo.image.size(), CV_32F);
        for (int x = 0; x < light.cols; ++x) light.col(x).setTo(1.0 - 0.75 * x / light.cols);
        cv::Mat grey;
        cv::cvtColor(photo.image, grey, cv::COLOR_BGR2GRAY);
        grey.convertTo(grey, CV_32F);
        cv::Mat noise(grey.size(), CV_32F);
        cv::randn(noise, 0, 2);
        cv::Mat dimmed = grey.mul(light) + noise;
        dimmed.convertTo(grey, CV_8U);
        const double start = cpu_seconds();
        const auto match = search_board(grey, {kTabloid, kLetter});
        const double spent = cpu_seconds() - start;
        ASSERT_TRUE(match.has_value()) << board.cols;
        EXPECT_EQ(match->size_index, board.cols == 9 ? 0u : 1u);
        EXPECT_LT(corner_error(match->corners, photo.corners), 0.15);
        EXPECT_LT(spent, 0.1 * kSlowdown);
    }
}

TEST(BoardSearch, FrameWithoutBoardIsAQuickMiss) {
    cv::Mat grey(3456, 4608, CV_8U);
    cv::randn(grey, 235, 2);
    cv::Mat frame;
    cv::cvtColor(grey, frame, cv::COLOR_GRAY2BGR);
    // A dark part with a hole lying on the light board.
    const std::vector<cv::Point> outline{
        {1000, 800}, {3000, 900}, {3500, 2500}, {1500, 2800}, {1200, 1500}};
    cv::fillPoly(frame, std::vector<std::vector<cv::Point>>{outline}, cv::Scalar::all(30));
    cv::circle(frame, {2200, 1700}, 300, cv::Scalar::all(235), cv::FILLED);
    const double start = cpu_seconds();
    EXPECT_FALSE(search_board(frame, {kTabloid, kLetter}).has_value());
    EXPECT_LT(cpu_seconds() - start, 0.2 * kSlowdown);
    // The slower search for boards the frame cuts (up to a 2048 px copy)
    // also answers within a second or so of processor time per size.
    const double cut_start = cpu_seconds();
    EXPECT_FALSE(search_cut_board(frame, kLetter).has_value());
    EXPECT_FALSE(search_cut_board(frame, kTabloid).has_value());
    EXPECT_LT(cpu_seconds() - cut_start, 3.0 * kSlowdown);
}

TEST(BoardSearch, AgreesWithTheFullResolutionSearchWhereThatIsPrompt) {
    // On the clipped light board OpenCV's own search with default flags
    // answers at once; the bounded search must give the same corners.
    const BoardPhoto& photo = photo_of(kFixtures[2]);
    cv::Mat grey;
    cv::cvtColor(photo.image, grey, cv::COLOR_BGR2GRAY);
    std::vector<cv::Point2f> reference;
    ASSERT_TRUE(cv::findChessboardCorners(grey, kTabloid, reference));
    refine_board_corners(grey, kTabloid, reference);
    const auto match = search_board(photo.image, {kTabloid, kLetter});
    ASSERT_TRUE(match.has_value());
    ASSERT_EQ(match->corners.size(), reference.size());
    for (std::size_t i = 0; i < reference.size(); ++i) {
        EXPECT_LT(cv::norm(match->corners[i] - reference[i]), 0.01) << i;
    }
}

TEST(BoardSearch, FirstListedSizeWinsAndGreyInputWorks) {
    const BoardPhoto& photo = photo_of(kFixtures[0]);  // a letter board
    cv::Mat grey;
    cv::cvtColor(photo.image, grey, cv::COLOR_BGR2GRAY);
    const auto letter_first = search_board(grey, {kLetter, kTabloid});
    ASSERT_TRUE(letter_first.has_value());
    EXPECT_EQ(letter_first->size_index, 0u);
    EXPECT_FALSE(search_board(grey, {kTabloid}).has_value());
    EXPECT_FALSE(search_board(cv::Mat(), {kLetter}).has_value());
}

}  // namespace
}  // namespace orvelle::testing
