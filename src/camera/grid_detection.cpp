/*
 * Finds where the lines of a photographed grid cross. The image goes through contrast
 * equalisation, edge detection and a Hough search for segments, which are split into
 * near-horizontal and near-vertical ones; each pair across the two groups is then intersected and
 * close results are merged. Segments are treated as endless lines, so a crossing may lie beyond
 * their ends or outside the image. One printed line can yield several segments, hence several
 * crossings per node, which is what the merging step is for.
 */
#include "camera/grid_detection.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <opencv2/imgproc.hpp>
#include <stdexcept>
#include <unordered_map>

namespace orvelle {

namespace {

// Edge and line-finding parameters for a printed grid of black lines.
constexpr double kCannyLow = 50;
constexpr double kCannyHigh = 150;
constexpr int kHoughVotes = 80;
constexpr double kHoughMaxGap = 12;
// Scales with the grid: at a spacing of 100 pixels a segment must be at least 150 long, so it
// spans more than one square.
constexpr double kMinLengthInSpacings = 1.5;
constexpr double kDuplicateDistance = 5;

std::optional<int> truncated(double value) {
    // Written as a negated comparison so that NaN fails too; converting NaN or an out-of-range
    // double to int is undefined behaviour.
    if (!(std::abs(value) < static_cast<double>(std::numeric_limits<int>::max())))
        return std::nullopt;
    return static_cast<int>(value);  // toward zero
}

}  // namespace

std::optional<cv::Point> line_crossing(const cv::Vec4i& first, const cv::Vec4i& second) {
    const double x1 = first[0], y1 = first[1], x2 = first[2], y2 = first[3];
    const double x3 = second[0], y3 = second[1], x4 = second[2], y4 = second[3];
    // Cross product of the two directions: zero when the lines are parallel or a segment has no
    // length. For (0,5)-(10,5) and (4,0)-(4,10), d is 100, a is -50 and b is 40, giving the
    // crossing (4,5).
    const double d = (x1 - x2) * (y3 - y4) - (y1 - y2) * (x3 - x4);
    if (std::abs(d) < 1e-10) return std::nullopt;
    const double a = x1 * y2 - y1 * x2;
    const double b = x3 * y4 - y3 * x4;
    const std::optional<int> px = truncated((a * (x3 - x4) - (x1 - x2) * b) / d);
    const std::optional<int> py = truncated((a * (y3 - y4) - (y1 - y2) * b) / d);
    if (!px || !py) return std::nullopt;
    return cv::Point(*px, *py);
}

// The first point of a cluster wins, so input order matters. Points are compared with kept ones
// only: at threshold 5, x = 0, 4, 8 on one row keeps 0 and 8, since 4 is already gone when 8 is
// tested. A distance equal to the threshold keeps both.
std::vector<cv::Point> remove_near_duplicates(const std::vector<cv::Point>& points,
                                              double threshold) {
    std::vector<cv::Point> kept;
    if (points.empty()) return kept;
    if (!(threshold > 0)) {
        // Nothing lies closer than a non-positive distance.
        return points;
    }
    // Any cell at least as wide as the threshold will do; integer points
    // closer than 1 coincide, so cells never need to be narrower.
    const double cell = std::max(threshold, 1.0);
    const auto cell_of = [cell](double v) {
        return static_cast<std::int64_t>(std::floor(v / cell));
    };
    const auto key = [](std::int64_t cx, std::int64_t cy) {
        // The mask stops the sign bits of a negative cy from overwriting the cx half. Should two
        // cells ever share a key, the result still holds, because the real distance is measured
        // below.
        return (static_cast<std::uint64_t>(cx) << 32) ^ static_cast<std::uint64_t>(cy & 0xffffffff);
    };
    // Kept points by cell: anything closer than the threshold lies in the
    // same or a neighbouring cell.
    std::unordered_map<std::uint64_t, std::vector<cv::Point>> cells;
    cells.reserve(points.size());
    for (const cv::Point& p : points) {
        const std::int64_t cx = cell_of(p.x), cy = cell_of(p.y);
        bool near = false;
        for (std::int64_t dy = -1; dy <= 1 && !near; ++dy) {
            for (std::int64_t dx = -1; dx <= 1 && !near; ++dx) {
                const auto found = cells.find(key(cx + dx, cy + dy));
                if (found == cells.end()) continue;
                for (const cv::Point& q : found->second) {
                    const double ex = static_cast<double>(p.x) - q.x,
                                 ey = static_cast<double>(p.y) - q.y;
                    if (std::sqrt(ex * ex + ey * ey) < threshold) {
                        near = true;
                        break;
                    }
                }
            }
        }
        if (near) continue;
        kept.push_back(p);
        cells[key(cx, cy)].push_back(p);
    }
    return kept;
}

std::optional<std::vector<cv::Point>> detect_grid_intersections(const cv::Mat& image,
                                                                double expected_spacing) {
    if (!(expected_spacing > 0) || !std::isfinite(expected_spacing)) {
        throw std::invalid_argument(
            "the expected grid spacing must be a positive number of pixels");
    }
    cv::Mat grey;
    if (image.channels() == 3) {
        cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    } else {
        // Shares the caller's pixels, which stay unchanged because equalizeHist writes to a
        // separate image. That call accepts only 8-bit single-channel input.
        grey = image;
    }
    cv::Mat equalised, edges;
    cv::equalizeHist(grey, equalised);
    cv::Canny(equalised, edges, kCannyLow, kCannyHigh);
    std::vector<cv::Vec4i> segments;
    cv::HoughLinesP(edges, segments, 1, CV_PI / 180, kHoughVotes,
                    expected_spacing * kMinLengthInSpacings, kHoughMaxGap);
    if (segments.empty()) return std::nullopt;

    std::vector<cv::Vec4i> horizontal, vertical;
    for (const cv::Vec4i& s : segments) {
        // A segment's endpoints may come in either direction, so level lines appear near 0 or near
        // 180 degrees: (200,50) to (0,52) gives about 179.4. The absolute value folds upward and
        // downward verticals onto 90. Slants between the two bands are dropped.
        const double angle = std::abs(std::atan2(s[3] - s[1], s[2] - s[0]) * 180.0 / CV_PI);
        if (angle < 10 || angle > 170) {
            horizontal.push_back(s);
        } else if (angle > 80 && angle < 100) {
            vertical.push_back(s);
        }
    }
    std::vector<cv::Point> crossings;
    crossings.reserve(horizontal.size() * vertical.size());
    for (const cv::Vec4i& h : horizontal) {
        for (const cv::Vec4i& v : vertical) {
            if (const std::optional<cv::Point> p = line_crossing(h, v)) crossings.push_back(*p);
        }
    }
    if (crossings.empty()) return std::nullopt;
    std::vector<cv::Point> points = remove_near_duplicates(crossings, kDuplicateDistance);
    if (points.empty()) return std::nullopt;
    return points;
}

}  // namespace orvelle
