#include "calibration/edge_corner_refinement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace orvelle {

namespace {

// Squares smaller than this leave too little edge beside each corner.
constexpr double kSmallestSpacing = 30.0;  // px
// Edge samples start this far from the crossing, where the other edge's
// blur has faded, and reach at most this share of the way to the next corner.
constexpr double kNearest = 5.0;  // px
constexpr double kReach = 0.42;
constexpr double kFarthest = 60.0;  // px
// Each sample is a profile across the edge, this far either side, at half
// pixel steps.
constexpr double kProfileHalf = 5.0;  // px
constexpr double kProfileStep = 0.5;  // px
constexpr int kProfileSamples = static_cast<int>(2 * kProfileHalf / kProfileStep) + 1;
// How far the fit may move a corner from where the saddle search put it.
constexpr double kLargestMove = 0.5;  // px

double level(const cv::Mat& grey, cv::Point2d p) {
    const int x = static_cast<int>(std::floor(p.x));
    const int y = static_cast<int>(std::floor(p.y));
    const double fx = p.x - x;
    const double fy = p.y - y;
    const uchar* top = grey.ptr<uchar>(y) + x;
    const uchar* bottom = grey.ptr<uchar>(y + 1) + x;
    return (1 - fy) * ((1 - fx) * top[0] + fx * top[1]) +
           fy * ((1 - fx) * bottom[0] + fx * bottom[1]);
}

bool inside(const cv::Mat& grey, cv::Point2d p) {
    return p.x >= 1.0 && p.y >= 1.0 && p.x < grey.cols - 2.0 && p.y < grey.rows - 2.0;
}

// Where the edge crosses the profile through `centre` along `normal`, as a
// distance along it: the centroid of the gradient's magnitude about its peak.
std::optional<double> edge_crossing(const cv::Mat& grey, cv::Point2d centre, cv::Point2d normal) {
    const cv::Point2d first = centre - kProfileHalf * normal;
    const cv::Point2d last = centre + kProfileHalf * normal;
    if (!inside(grey, first) || !inside(grey, last)) return std::nullopt;
    std::array<double, kProfileSamples> levels{};
    for (int k = 0; k < kProfileSamples; ++k)
        levels[static_cast<std::size_t>(k)] = level(grey, first + k * kProfileStep * normal);
    std::array<double, kProfileSamples> slope{};
    int peak = 1;
    for (int k = 1; k + 1 < kProfileSamples; ++k) {
        const auto i = static_cast<std::size_t>(k);
        slope[i] = std::abs(levels[i + 1] - levels[i - 1]) / (2 * kProfileStep);
        if (slope[i] > slope[static_cast<std::size_t>(peak)]) peak = k;
    }
    // The blurred edge spans about three pixels; a peak near the profile's
    // ends is no edge through the middle, a faint one is noise.
    constexpr int kSpan = static_cast<int>(3.0 / kProfileStep);
    if (peak - kSpan < 1 || peak + kSpan > kProfileSamples - 2) return std::nullopt;
    if (slope[static_cast<std::size_t>(peak)] < 5.0) return std::nullopt;
    double floor_level = slope[static_cast<std::size_t>(peak)];
    for (int k = peak - kSpan; k <= peak + kSpan; ++k)
        floor_level = std::min(floor_level, slope[static_cast<std::size_t>(k)]);
    double weight = 0.0;
    double moment = 0.0;
    for (int k = peak - kSpan; k <= peak + kSpan; ++k) {
        const double w = slope[static_cast<std::size_t>(k)] - floor_level;
        weight += w;
        moment += w * (k * kProfileStep - kProfileHalf);
    }
    if (!(weight > 0.0)) return std::nullopt;
    return moment / weight;
}

// The edge through `corner` along `along` (its normal is `along` turned a
// quarter), fitted as s = a + b t + c t^2 over samples t on both sides:
// a and b, or nothing when too few samples were found.
struct EdgeLine {
    double offset;  // a: the edge's distance from the corner along the normal
    double slope;   // b
};

std::optional<EdgeLine> fit_edge(const cv::Mat& grey, cv::Point2d corner, cv::Point2d along,
                                 double reach_back, double reach_on) {
    const cv::Point2d normal(-along.y, along.x);
    std::vector<cv::Vec2d> samples;
    int back = 0;
    int on = 0;
    for (const double sign : {-1.0, 1.0}) {
        const double reach = sign < 0 ? reach_back : reach_on;
        for (double t = kNearest; t <= reach; t += 1.0) {
            const double at = sign * t;
            if (const std::optional<double> s = edge_crossing(grey, corner + at * along, normal)) {
                samples.emplace_back(at, *s);
                (sign < 0 ? back : on) += 1;
            }
        }
    }
    const bool curved = back >= 6 && on >= 6;
    if (samples.size() < 10) return std::nullopt;
    std::vector<bool> kept(samples.size(), true);
    cv::Mat solution;
    for (int pass = 0; pass < 2; ++pass) {
        const int terms = curved ? 3 : 2;
        cv::Mat a(0, terms, CV_64F);
        cv::Mat b(0, 1, CV_64F);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            if (!kept[i]) continue;
            const double t = samples[i][0];
            const double row[3] = {1.0, t, t * t};
            a.push_back(cv::Mat(1, terms, CV_64F, const_cast<double*>(row)).clone());
            b.push_back(samples[i][1]);
        }
        if (a.rows < 10 || !cv::solve(a, b, solution, cv::DECOMP_QR)) return std::nullopt;
        if (pass == 1) break;
        // Samples a neighbouring mark or a speck pulled off the edge are
        // dropped once.
        std::vector<double> residuals;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const double t = samples[i][0];
            double fitted = solution.at<double>(0) + solution.at<double>(1) * t;
            if (curved) fitted += solution.at<double>(2) * t * t;
            residuals.push_back(std::abs(samples[i][1] - fitted));
        }
        std::vector<double> sorted = residuals;
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        const double limit = 3.0 * sorted[sorted.size() / 2] + 0.05;
        for (std::size_t i = 0; i < samples.size(); ++i) kept[i] = residuals[i] <= limit;
    }
    return EdgeLine{solution.at<double>(0), solution.at<double>(1)};
}

cv::Point2d unit(cv::Point2d v) {
    const double length = std::hypot(v.x, v.y);
    return length > 0.0 ? v / length : cv::Point2d();
}

}  // namespace

void refine_corners_on_edges(const cv::Mat& grey, cv::Size size,
                             std::vector<cv::Point2f>& corners) {
    if (grey.type() != CV_8UC1 || static_cast<int>(corners.size()) != size.area()) return;
    if (size.width < 2 || size.height < 2) return;
    const auto at = [&](int row, int col) {
        return cv::Point2d(corners[static_cast<std::size_t>(row * size.width + col)]);
    };
    std::vector<cv::Point2f> refined = corners;
    for (int row = 0; row < size.height; ++row) {
        for (int col = 0; col < size.width; ++col) {
            const cv::Point2d c = at(row, col);
            // Neighbours along the row and the column; past the board's last
            // inner corner the squares go on as far as to the one before.
            const cv::Point2d left = col > 0 ? at(row, col - 1) : 2 * c - at(row, col + 1);
            const cv::Point2d right =
                col + 1 < size.width ? at(row, col + 1) : 2 * c - at(row, col - 1);
            const cv::Point2d up = row > 0 ? at(row - 1, col) : 2 * c - at(row + 1, col);
            const cv::Point2d down =
                row + 1 < size.height ? at(row + 1, col) : 2 * c - at(row - 1, col);
            const double spacing = std::min(
                {cv::norm(left - c), cv::norm(right - c), cv::norm(up - c), cv::norm(down - c)});
            if (!(spacing >= kSmallestSpacing)) continue;
            const cv::Point2d across = unit(right - left);
            const cv::Point2d downward = unit(down - up);
            const auto reach = [&](cv::Point2d neighbour) {
                return std::min(kFarthest, kReach * cv::norm(neighbour - c));
            };
            const std::optional<EdgeLine> row_edge =
                fit_edge(grey, c, across, reach(left), reach(right));
            const std::optional<EdgeLine> column_edge =
                fit_edge(grey, c, downward, reach(up), reach(down));
            if (!row_edge || !column_edge) continue;
            // The corner moves by d with n . d = a + b (along . d) on both edges.
            const cv::Point2d row_normal(-across.y, across.x);
            const cv::Point2d column_normal(-downward.y, downward.x);
            const cv::Matx22d system(row_normal.x - row_edge->slope * across.x,
                                     row_normal.y - row_edge->slope * across.y,
                                     column_normal.x - column_edge->slope * downward.x,
                                     column_normal.y - column_edge->slope * downward.y);
            const double determinant = cv::determinant(system);
            if (!(std::abs(determinant) > 0.2)) continue;
            const cv::Vec2d move = system.inv() * cv::Vec2d(row_edge->offset, column_edge->offset);
            if (!(std::hypot(move[0], move[1]) <= kLargestMove)) continue;
            refined[static_cast<std::size_t>(row * size.width + col)] =
                cv::Point2f(static_cast<float>(c.x + move[0]), static_cast<float>(c.y + move[1]));
        }
    }
    corners = std::move(refined);
}

}  // namespace orvelle
