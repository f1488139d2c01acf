#include "calibration/board_search.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "calibration/edge_corner_refinement.h"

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

// The grey level at board point (x, y) in units of squares, through
// `board_to_image`; -1 off the image.
double level_at(const cv::Mat& grey, const cv::Matx33d& board_to_image, double x, double y) {
    const cv::Vec3d p = board_to_image * cv::Vec3d(x, y, 1.0);
    if (!(p[2] > 0.0)) return -1.0;
    const int column = static_cast<int>(std::lround(p[0] / p[2]));
    const int row = static_cast<int>(std::lround(p[1] / p[2]));
    if (column < 0 || row < 0 || column >= grey.cols || row >= grey.rows) return -1.0;
    return grey.at<uchar>(row, column);
}

// Whether the found grid of inner corners carries on beyond one of its
// sides: more of the places one square further out look like checkerboard
// corners (diagonal squares alike, neighbours unlike) than not. Beyond a
// whole board's outer inner corners lie its outer squares and the paper, so
// those places have paper on two sides.
bool grid_goes_on(const cv::Mat& grey, const std::vector<cv::Point2f>& corners, cv::Size size) {
    std::vector<cv::Point2f> board;
    for (int j = 0; j < size.height; ++j)
        for (int i = 0; i < size.width; ++i) board.emplace_back(float(i), float(j));
    const cv::Mat found = cv::findHomography(board, corners, 0);
    if (found.empty()) return false;
    const cv::Matx33d to_image(found);
    // The contrast of the board's own squares.
    const double contrast =
        std::abs(level_at(grey, to_image, 0.5, 0.5) - level_at(grey, to_image, 1.5, 0.5));
    if (!(contrast > 20.0)) return false;
    const auto looks_like_corner = [&](double x, double y) -> std::optional<bool> {
        constexpr double kOff = 0.3;  // squares from the place, diagonally
        const double a = level_at(grey, to_image, x - kOff, y - kOff);
        const double b = level_at(grey, to_image, x + kOff, y - kOff);
        const double c = level_at(grey, to_image, x + kOff, y + kOff);
        const double d = level_at(grey, to_image, x - kOff, y + kOff);
        if (a < 0 || b < 0 || c < 0 || d < 0) return std::nullopt;
        return std::abs(a - c) < 0.3 * contrast && std::abs(b - d) < 0.3 * contrast &&
               std::abs(a - b) > 0.5 * contrast;
    };
    const auto side_goes_on = [&](bool along_x, double fixed, int count) {
        int corners_there = 0;
        int seen = 0;
        for (int k = 0; k < count; ++k) {
            const std::optional<bool> corner =
                along_x ? looks_like_corner(k, fixed) : looks_like_corner(fixed, k);
            if (!corner) continue;
            ++seen;
            corners_there += *corner;
        }
        return seen >= 2 && 2 * corners_there > seen;
    };
    return side_goes_on(true, -1.0, size.width) || side_goes_on(true, size.height, size.width) ||
           side_goes_on(false, -1.0, size.height) || side_goes_on(false, size.width, size.height);
}

// Where the neighbours along a row or column put corner (row, col): the
// mean of what its row and its column say (midway between two
// neighbours, or one step on from the next two at an end).
cv::Point2f predicted_corner(const std::vector<cv::Point2f>& corners, cv::Size size, int row,
                             int col) {
    const auto at = [&](int r, int c) {
        return corners[static_cast<std::size_t>(r * size.width + c)];
    };
    const auto along = [&](int count, int index, auto point) {
        if (index > 0 && index + 1 < count) return (point(index - 1) + point(index + 1)) * 0.5f;
        if (index == 0) return point(1) * 2.0f - point(2);
        return point(index - 1) * 2.0f - point(index - 2);
    };
    const cv::Point2f by_row = along(size.width, col, [&](int c) { return at(row, c); });
    const cv::Point2f by_column = along(size.height, row, [&](int r) { return at(r, col); });
    return (by_row + by_column) * 0.5f;
}

// Whether every corner lies where its neighbours put it, to a tenth of the
// corner spacing: a refinement that slid off (or a detector corner taken
// from a square the frame cuts) does not.
bool corners_consistent(const std::vector<cv::Point2f>& corners, cv::Size size) {
    if (size.width < 3 || size.height < 3) return true;
    const double tolerance = std::max(3.0, 0.1 * corner_spacing(corners, size));
    for (int row = 0; row < size.height; ++row) {
        for (int col = 0; col < size.width; ++col) {
            const cv::Point2f& corner = corners[static_cast<std::size_t>(row * size.width + col)];
            if (cv::norm(corner - predicted_corner(corners, size, row, col)) > tolerance)
                return false;
        }
    }
    return true;
}

}  // namespace

void refine_board_corners(const cv::Mat& grey, cv::Size size, std::vector<cv::Point2f>& corners) {
    const cv::TermCriteria criteria(cv::TermCriteria::EPS + cv::TermCriteria::MAX_ITER, 30, 0.001);
    constexpr int kHalf = 11;
    // A window reaching past the frame's edge sees copied edge pixels, which
    // can pull a corner tens of pixels away (a board whose outer squares
    // the edge cuts off has inner corners that close): such a corner gets
    // the largest window that stays inside.
    std::vector<cv::Point2f> inside;
    std::vector<std::size_t> near_edge;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const cv::Point2f& c = corners[i];
        const double room = std::min({c.x, c.y, grey.cols - 1 - c.x, grey.rows - 1 - c.y});
        if (room > kHalf + 1) {
            inside.push_back(c);
        } else {
            near_edge.push_back(i);
        }
    }
    if (near_edge.empty()) {
        cv::cornerSubPix(grey, corners, cv::Size(kHalf, kHalf), cv::Size(-1, -1), criteria);
        refine_corners_on_edges(grey, size, corners);
        return;
    }
    if (!inside.empty())
        cv::cornerSubPix(grey, inside, cv::Size(kHalf, kHalf), cv::Size(-1, -1), criteria);
    std::size_t next_inside = 0;
    std::size_t next_edge = 0;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        if (next_edge < near_edge.size() && near_edge[next_edge] == i) {
            ++next_edge;
            const cv::Point2f c = corners[i];
            const double room = std::min({c.x, c.y, grey.cols - 1 - c.x, grey.rows - 1 - c.y});
            const int half = static_cast<int>(std::floor(room)) - 2;
            if (half < 2) continue;  // too close to refine at all
            std::vector<cv::Point2f> one{c};
            cv::cornerSubPix(grey, one, cv::Size(half, half), cv::Size(-1, -1), criteria);
            corners[i] = one[0];
        } else {
            corners[i] = inside[next_inside++];
        }
    }
    refine_corners_on_edges(grey, size, corners);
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
            refine_board_corners(grey, sizes[index], corners);
            // A board the frame's edge cuts into can fool the detector at
            // one corner; such a board is left to the grid search.
            if (!corners_consistent(corners, sizes[index])) return std::nullopt;
            return BoardMatch{index, std::move(corners)};
        }
    }
    return std::nullopt;
}

std::optional<std::vector<cv::Point2f>> search_cut_board(const cv::Mat& image, cv::Size size) {
    if (image.empty()) return std::nullopt;
    // The grid search needs only the inner corners' neighbourhoods; on a
    // copy of about 1000 px it finds the board's squares well above their
    // smallest and answers within a fraction of a second.
    // A board reaching to within a few pixels of the edge can need a larger
    // one: the copy's corners then lie under a pixel from it.
    const cv::Mat grey = to_grey(image);
    std::vector<cv::Point2f> corners;
    ReducedCopy copy;
    for (const int side : {1024, 2048}) {
        copy = reduce(grey, side);
        try {
            if (cv::findChessboardCornersSB(copy.grey, size, corners) &&
                static_cast<int>(corners.size()) == size.area())
                break;
        } catch (const cv::Exception&) {
        }
        corners.clear();
        if (copy.scale_x == 1.0 && copy.scale_y == 1.0) break;
    }
    if (corners.empty()) return std::nullopt;
    for (cv::Point2f& corner : corners) {
        corner.x = static_cast<float>((corner.x + 0.5) * copy.scale_x - 0.5);
        corner.y = static_cast<float>((corner.y + 0.5) * copy.scale_y - 0.5);
    }
    refine_board_corners(grey, size, corners);
    if (!corners_consistent(corners, size)) return std::nullopt;
    // The grid search also finds part of a larger board (a tabloid board's
    // middle as a letter board): that is no board of this size.
    if (grid_goes_on(grey, corners, size)) return std::nullopt;
    return corners;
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
