#include "camera/board_search.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

namespace orvelle {

namespace {

// One pass of the search: a reduced copy whose longest side is at most
// `longest_side` pixels, searched with `flags`.
struct SearchStage {
    int longest_side;
    int flags;
};

// Why these stages (measured on rendered 1920 x 1080 and 4608 x 3456 frames
// of both boards on a light board clipped to 255, and on a bright one with
// sensor noise of sigma 2):
// - OpenCV's default flags (adaptive threshold plus normalisation) ran for
//   seconds to minutes on the noisy light board: equalising the histogram of
//   a nearly flat bright board turns its noise into countless candidate
//   squares. No stage uses normalisation.
// - Flags 0 on a copy of about 1000 pixels found both boards in tens of
//   milliseconds and missed (wrong board size) in well under 0.1 s. The
//   area-averaged copy also averages the sensor noise away.
// - Adaptive thresholding alone copes with uneven light, but a miss with a
//   board of the other size in view costs about 0.5 s at 1000 pixels and
//   several seconds at 1280, so it runs on a smaller copy and only after the
//   first stage found no board of any size.
// - The fast check ends a stage at once on frames without a board.
constexpr SearchStage kStages[] = {
    {1024, cv::CALIB_CB_FAST_CHECK},
    {800, cv::CALIB_CB_ADAPTIVE_THRESH | cv::CALIB_CB_FAST_CHECK},
};

cv::Mat to_grey(const cv::Mat& image) {
    if (image.channels() == 1) return image;
    cv::Mat grey;
    cv::cvtColor(image, grey, image.channels() == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);
    return grey;
}

// The grey image reduced so its longest side fits, with the factors that map
// its pixel coordinates back to the full image.
struct ReducedCopy {
    cv::Mat grey;
    double scale_x = 1.0;
    double scale_y = 1.0;
};

ReducedCopy reduce(const cv::Mat& grey, int longest_side) {
    const int longest = std::max(grey.cols, grey.rows);
    if (longest <= longest_side) return {grey, 1.0, 1.0};
    const double factor = static_cast<double>(longest_side) / longest;
    const cv::Size size(std::max(1, static_cast<int>(std::lround(grey.cols * factor))),
                        std::max(1, static_cast<int>(std::lround(grey.rows * factor))));
    ReducedCopy copy;
    cv::resize(grey, copy.grey, size, 0, 0, cv::INTER_AREA);
    copy.scale_x = static_cast<double>(grey.cols) / size.width;
    copy.scale_y = static_cast<double>(grey.rows) / size.height;
    return copy;
}

// Smallest distance between neighbouring corners of a found board.
double corner_spacing(const std::vector<cv::Point2f>& corners, cv::Size size) {
    double spacing = std::numeric_limits<double>::max();
    for (int row = 0; row < size.height; ++row) {
        for (int col = 0; col < size.width; ++col) {
            const cv::Point2f& corner = corners[static_cast<std::size_t>(row * size.width + col)];
            if (col + 1 < size.width) {
                spacing = std::min(
                    spacing,
                    cv::norm(corner -
                             corners[static_cast<std::size_t>(row * size.width + col + 1)]));
            }
            if (row + 1 < size.height) {
                spacing = std::min(
                    spacing,
                    cv::norm(corner -
                             corners[static_cast<std::size_t>((row + 1) * size.width + col)]));
            }
        }
    }
    return spacing;
}

// The detector's own corners can be a few pixels off in the reduced copy,
// which becomes more than the full-resolution window can reach once scaled
// up; refining them in the copy first (window within half a square) brings
// them well inside it.
void refine_in_copy(const cv::Mat& copy, cv::Size size, std::vector<cv::Point2f>& corners) {
    const int half = std::clamp(static_cast<int>(corner_spacing(corners, size) / 2.0) - 1, 2, 11);
    cv::cornerSubPix(
        copy, corners, cv::Size(half, half), cv::Size(-1, -1),
        cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::MAX_ITER, 30, 0.01));
}

}  // namespace

void refine_board_corners(const cv::Mat& grey, std::vector<cv::Point2f>& corners) {
    cv::cornerSubPix(
        grey, corners, cv::Size(11, 11), cv::Size(-1, -1),
        cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::MAX_ITER, 30, 0.001));
}

std::optional<BoardMatch> search_board(const cv::Mat& image, const std::vector<cv::Size>& sizes) {
    if (image.empty() || sizes.empty()) return std::nullopt;
    const cv::Mat grey = to_grey(image);
    ReducedCopy previous{grey, 1.0, 1.0};
    for (const SearchStage& stage : kStages) {
        // Each stage's copy is smaller than the one before, so it is made
        // from that one: far less to read than the full frame.
        ReducedCopy copy = reduce(previous.grey, stage.longest_side);
        copy.scale_x *= previous.scale_x;
        copy.scale_y *= previous.scale_y;
        previous = copy;
        for (std::size_t index = 0; index < sizes.size(); ++index) {
            std::vector<cv::Point2f> corners;
            if (!cv::findChessboardCorners(copy.grey, sizes[index], corners, stage.flags)) continue;
            if (copy.scale_x != 1.0 || copy.scale_y != 1.0)
                refine_in_copy(copy.grey, sizes[index], corners);
            // Pixel centres: a copy pixel covers scale full pixels.
            for (cv::Point2f& corner : corners) {
                corner.x = static_cast<float>((corner.x + 0.5) * copy.scale_x - 0.5);
                corner.y = static_cast<float>((corner.y + 0.5) * copy.scale_y - 0.5);
            }
            refine_board_corners(grey, corners);
            return BoardMatch{index, std::move(corners)};
        }
    }
    return std::nullopt;
}

bool shows_part_of_board(const cv::Mat& image) {
    if (image.empty()) return false;
    // The grid search finds any part of a board at least this large; on a
    // copy of this size it takes a fraction of a second.
    constexpr int kSide = 800;
    const ReducedCopy copy = reduce(to_grey(image), kSide);
    std::vector<cv::Point2f> corners;
    try {
        return cv::findChessboardCornersSB(copy.grey, cv::Size(3, 3), corners, cv::CALIB_CB_LARGER);
    } catch (const cv::Exception&) {
        return false;
    }
}

}  // namespace orvelle
