#pragma once

#include <cstddef>
#include <opencv2/core.hpp>
#include <optional>
#include <vector>

namespace orvelle {

// A board found in a photograph: which of the searched sizes, and its inner
// corners in OpenCV's order, refined to sub-pixel accuracy on the full image.
struct BoardMatch {
    std::size_t size_index = 0;
    std::vector<cv::Point2f> corners;
};

// Searches an 8-bit BGR (or grey) photograph for a checkerboard of one of the
// given inner-corner sizes; the first size in the list wins when several
// would be found. Every call answers within a bounded time, also on large
// noisy frames where OpenCV's default search can run for minutes.
std::optional<BoardMatch> search_board(const cv::Mat& image, const std::vector<cv::Size>& sizes);

// The refinement every found board (`size` inner corners) gets on the
// full-resolution grey image: OpenCV's saddle search in a 23 x 23 window (no
// zero zone, 30 iterations or a 0.001 pixel step), then each corner placed
// where its square edges cross (refine_corners_on_edges).
void refine_board_corners(const cv::Mat& grey, cv::Size size, std::vector<cv::Point2f>& corners);

// A checkerboard of `size` whose inner corners all show although the frame
// cuts off some of its outer squares, which search_board's detector needs
// whole; refined as every found board is. Slower than search_board (up to
// about a second on a miss); meant for photographs in which that found
// nothing.
std::optional<std::vector<cv::Point2f>> search_cut_board(const cv::Mat& image, cv::Size size);

// Whether part of a checkerboard (at least 3 x 3 inner corners in a row-and-
// column grid) shows in the photograph, for telling a board that is not
// wholly in view from no board at all. Slower than search_board; meant for
// photographs in which that found nothing.
bool shows_part_of_board(const cv::Mat& image);

}  // namespace orvelle
