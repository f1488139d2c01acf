/*
 * Renders synthetic camera pictures for timing: the constructor makes one lens and four fixed
 * scenes, and board_views adds ten poses of the letter board. The lens must be built first, since
 * every view and photograph uses it, including those of later board_views calls. Fixed seeds keep
 * the noise settings repeatable.
 */
#include "bench_frames.h"

#include "parts.h"

namespace orvelle::bench {

namespace {

constexpr double kFieldWidth = 16.0;  // inches across the frame
constexpr double kHeight = 24.0;      // camera above the board, inches

Exposure quick_exposure(unsigned seed) {
    Exposure exposure;
    exposure.supersample = 2;
    exposure.seed = seed;
    return exposure;
}

}  // namespace

BenchFrames::BenchFrames(cv::Size size) {
    // Focal length in pixels: a frame 1600 wide gives 1600 / 16 * 24 = 2400, so an inch at 24
    // inches spans 100 pixels.
    const double focal = size.width / kFieldWidth * kHeight;
    lens = make_lens(size, focal, -0.05, 0.01);
    pixels_per_inch = focal / kHeight;
    const cv::Point2d centre(8.0, 6.0);
    const cv::Matx33d view = board_to_image(lens, centre, kHeight, 2.0, -1.5, 0.5);
    part = photograph(lens, view, on_light_board(Plate{{6.0, 5.0}}), quick_exposure(1));
    const cv::Matx33d sheet_view = board_to_image(lens, {4.25, 5.5}, kHeight * 1.3, 3.0, 2.0, 1.0);
    board = photograph(lens, sheet_view, letter_board(), quick_exposure(2));
    // The frame's left edge cuts the board down its middle, so half of it is
    // in view: the slowest case for the search.
    const cv::Matx33d partial_view = board_to_image(lens, {12.25, 5.5}, kHeight, 3.0, 2.0, 1.0);
    partial_board = photograph(lens, partial_view, letter_board(), quick_exposure(4));
    const cv::Matx33d grid_view = board_to_image(lens, {7.0, 5.0}, kHeight * 0.95, 1.0, 1.0, 0.3);
    grid = photograph(lens, grid_view, grid_sheet(14.0, 10.0), quick_exposure(3));
}

std::vector<cv::Mat> BenchFrames::board_views() const {
    std::vector<cv::Mat> views;
    for (int k = 0; k < 10; ++k) {
        // The remainders cycle out of step, which varies the poses: k = 5 gives tilts of 12 and -4
        // degrees and an aim of (5.25, 4.5).
        const double tilt_x = (k % 3 - 1) * 12.0;
        const double tilt_y = (k % 4 - 1.5) * 8.0;
        const cv::Point2d aim(4.25 + (k % 2 ? 1.0 : -1.0), 5.5 + (k % 5 - 2) * 0.5);
        const cv::Matx33d view =
            board_to_image(lens, aim, kHeight * (1.3 + 0.03 * k), tilt_x, tilt_y, k * 4.0 - 18.0);
        views.push_back(photograph(lens, view, letter_board(), quick_exposure(10 + k)));
    }
    return views;
}

}  // namespace orvelle::bench
