// Checkerboard corners placed where their square edges cross, against the
// true corners of rendered shop photos.
#include "calibration/edge_corner_refinement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <random>

#include "lens_survey.h"

namespace orvelle::testing {
namespace {

const cv::Size kInner(6, 8);

struct Errors {
    double rms = 0.0;
    double largest = 0.0;
};

Errors errors(const std::vector<cv::Point2f>& found, const std::vector<cv::Point2f>& truth) {
    Errors e;
    for (std::size_t i = 0; i < found.size(); ++i) {
        const double d = cv::norm(found[i] - truth[i]);
        e.rms += d * d;
        e.largest = std::max(e.largest, d);
    }
    e.rms = std::sqrt(e.rms / static_cast<double>(found.size()));
    return e;
}

// The shop camera at half its resolution: squares of 60 to 90 px.
TestLens half_shop_camera() {
    TestLens lens = shop_camera_lens();
    lens.frame = cv::Size(lens.frame.width / 2, lens.frame.height / 2);
    lens.matrix = cv::Matx33d(lens.matrix(0, 0) / 2, 0, (lens.matrix(0, 2) - 0.5) / 2, 0,
                              lens.matrix(1, 1) / 2, (lens.matrix(1, 2) - 0.5) / 2, 0, 0, 1);
    return lens;
}

TEST(EdgeCornerRefinementTest, CornersComeCloserToTheTruthThanTheSaddleSearchPutsThem) {
    // Tilted boards through a strongly distorted lens, noise of 1 to 4 grey
    // levels: kept in the middle, and reaching into the frame's corners with
    // outer squares cut by its edge.
    const TestLens lens = half_shop_camera();
    const struct {
        const char* name;
        BoardReach reach;
        unsigned seed;
    } cases[] = {{"middle", BoardReach::middle, 11}, {"corners", BoardReach::corners, 12}};
    for (const auto& scene : cases) {
        SCOPED_TRACE(scene.name);
        double saddle_squares = 0.0;
        double edge_squares = 0.0;
        for (const BoardPhoto& photo : survey_photos(lens, scene.reach, 4, scene.seed)) {
            cv::Mat grey;
            cv::cvtColor(photo.image, grey, cv::COLOR_BGR2GRAY);
            // Starts up to a pixel off, as a detector leaves them.
            std::mt19937 random(scene.seed);
            std::uniform_real_distribution<float> off(-0.7f, 0.7f);
            std::vector<cv::Point2f> saddle = photo.corners;
            for (cv::Point2f& p : saddle) p += cv::Point2f(off(random), off(random));
            cv::cornerSubPix(
                grey, saddle, cv::Size(11, 11), cv::Size(-1, -1),
                cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::MAX_ITER, 30, 0.001));
            std::vector<cv::Point2f> edge = saddle;
            refine_corners_on_edges(grey, kInner, edge);
            const Errors before = errors(saddle, photo.corners);
            const Errors after = errors(edge, photo.corners);
            EXPECT_LT(after.largest, 0.08);
            saddle_squares += before.rms * before.rms;
            edge_squares += after.rms * after.rms;
        }
        EXPECT_LT(std::sqrt(edge_squares), 0.8 * std::sqrt(saddle_squares));
        EXPECT_LT(std::sqrt(edge_squares / 4.0), 0.03);
    }
}

TEST(EdgeCornerRefinementTest, CornersOfSmallSquaresOrAnotherGridAreLeftAsGiven) {
    // Squares of 25 px leave too little edge; a corner list that does not
    // match the grid size is not this board's.
    const BoardPhoto small = photograph_centred({800, 600}, PrintedBoard{7, 9}, 0.37, 8.0, {});
    cv::Mat grey;
    cv::cvtColor(small.image, grey, cv::COLOR_BGR2GRAY);
    std::vector<cv::Point2f> corners = small.corners;
    refine_corners_on_edges(grey, kInner, corners);
    EXPECT_EQ(corners, small.corners);
    const BoardPhoto large = photograph_centred({800, 600}, PrintedBoard{7, 9}, 0.9, 8.0, {});
    cv::cvtColor(large.image, grey, cv::COLOR_BGR2GRAY);
    corners = large.corners;
    refine_corners_on_edges(grey, cv::Size(5, 8), corners);
    EXPECT_EQ(corners, large.corners);
    // The same board at its own size is refined.
    refine_corners_on_edges(grey, kInner, corners);
    EXPECT_NE(corners, large.corners);
    EXPECT_LT(errors(corners, large.corners).largest, 0.08);
}

}  // namespace
}  // namespace orvelle::testing
