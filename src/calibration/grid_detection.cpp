#include "calibration/grid_detection.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <opencv2/imgproc.hpp>
#include <stdexcept>
#include <unordered_map>

namespace orvelle {

namespace {

std::optional<int> truncated(double value) {
    if (!(std::abs(value) < static_cast<double>(std::numeric_limits<int>::max())))
        return std::nullopt;
    return static_cast<int>(value);  // toward zero
}

}  // namespace

std::optional<cv::Point> line_crossing(const cv::Vec4i& first, const cv::Vec4i& second) {
    const double x1 = first[0], y1 = first[1], x2 = first[2], y2 = first[3];
    const double x3 = second[0], y3 = second[1], x4 = second[2], y4 = second[3];
    const double d = (x1 - x2) * (y3 - y4) - (y1 - y2) * (x3 - x4);
    if (std::abs(d) < 1e-10) return std::nullopt;
    const double a = x1 * y2 - y1 * x2;
    const double b = x3 * y4 - y3 * x4;
    const std::optional<int> px = truncated((a * (x3 - x4) - (x1 - x2) * b) / d);
    const std::optional<int> py = truncated((a * (y3 - y4) - (y1 - y2) * b) / d);
    if (!px || !py) return std::nullopt;
    return cv::Point(*px, *py);
}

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

namespace {

// The coarse search runs on a picture shrunk so that one grid cell spans
// about this many pixels: cheap on full camera frames, and the shrinking
// averages the sensor noise away.
constexpr double kCoarseCellPixels = 32;
// How far from the entered pitch a neighbouring crossing may lie, as a
// fraction of the pitch.
constexpr double kPitchTolerance = 0.15;

struct LineFit {
    double a = 0, b = 0, c = 0;  // offset, slope and bend about the centre
    double at(double t) const { return a + t * (b + t * c); }
};

// Least-squares polynomial through (t, v) samples: a bend only when the
// samples lie on both sides of the centre, else a straight line.
std::optional<LineFit> fit_line(const std::vector<cv::Point2d>& samples) {
    if (samples.size() < 6) return std::nullopt;
    int left = 0, right = 0;
    for (const cv::Point2d& s : samples) (s.x < 0 ? left : right) += 1;
    const int terms = (left >= 3 && right >= 3) ? 3 : 2;
    cv::Mat design(static_cast<int>(samples.size()), terms, CV_64F);
    cv::Mat values(static_cast<int>(samples.size()), 1, CV_64F);
    for (int i = 0; i < design.rows; ++i) {
        const double t = samples[static_cast<std::size_t>(i)].x;
        design.at<double>(i, 0) = 1;
        design.at<double>(i, 1) = t;
        if (terms == 3) design.at<double>(i, 2) = t * t;
        values.at<double>(i) = samples[static_cast<std::size_t>(i)].y;
    }
    cv::Mat solution;
    if (!cv::solve(design, values, solution, cv::DECOMP_SVD)) return std::nullopt;
    LineFit fit{solution.at<double>(0), solution.at<double>(1),
                terms == 3 ? solution.at<double>(2) : 0.0};
    return fit;
}

// Paper and ink levels around a crossing, from the brightest and darkest
// few per cent of its neighbourhood.
std::pair<double, double> paper_and_ink(const cv::Mat& grey, const cv::Rect& area) {
    cv::Mat patch = grey(area).clone().reshape(1, 1);
    cv::sort(patch, patch, cv::SORT_ASCENDING | cv::SORT_EVERY_ROW);
    const int n = patch.cols;
    return {patch.at<uchar>(n - 1 - n / 20), patch.at<uchar>(n / 50)};
}

// Centre of one printed line across the crossing at `centre`: for every
// column (or row, `across_rows` false) a short distance either side of the
// crossing, the darkness-weighted centre of the line within `reach` of its
// expected place, then a smooth curve through those centres.
std::optional<LineFit> trace_line(const cv::Mat& grey, cv::Point2d centre, bool horizontal,
                                  double paper, double ink, double reach, double span,
                                  double skip) {
    const double floor_level = paper - 0.2 * (paper - ink);
    std::vector<cv::Point2d> samples;
    for (int sign : {-1, 1}) {
        for (double t = skip; t <= span; t += 1) {
            const double along = (horizontal ? centre.x : centre.y) + sign * t;
            const double expected = horizontal ? centre.y : centre.x;
            const int a = static_cast<int>(std::lround(along));
            const int lo = static_cast<int>(std::floor(expected - reach));
            const int hi = static_cast<int>(std::ceil(expected + reach));
            const int along_size = horizontal ? grey.cols : grey.rows;
            const int across_size = horizontal ? grey.rows : grey.cols;
            if (a < 0 || a >= along_size || lo < 0 || hi >= across_size) continue;
            double mass = 0, moment = 0;
            for (int k = lo; k <= hi; ++k) {
                const double value = horizontal ? grey.at<uchar>(k, a) : grey.at<uchar>(a, k);
                const double dark = floor_level - value;
                if (dark <= 0) continue;
                mass += dark;
                moment += dark * k;
            }
            // A line at least a pixel's worth of full ink deep.
            if (mass < 0.5 * (paper - ink)) continue;
            samples.emplace_back(a - (horizontal ? centre.x : centre.y), moment / mass);
        }
    }
    return fit_line(samples);
}

// Where the two printed lines through a rough crossing meet, to a fraction
// of a pixel.
std::optional<cv::Point2f> refine_crossing(const cv::Mat& grey, cv::Point2d rough, double spacing) {
    const double reach = std::max(4.0, 0.12 * spacing);
    const double span = 0.45 * spacing;
    const int half = static_cast<int>(std::ceil(span + reach));
    const cv::Rect area =
        cv::Rect(static_cast<int>(std::lround(rough.x)) - half,
                 static_cast<int>(std::lround(rough.y)) - half, 2 * half + 1, 2 * half + 1) &
        cv::Rect(0, 0, grey.cols, grey.rows);
    if (area.width < 8 || area.height < 8) return std::nullopt;
    const auto [paper, ink] = paper_and_ink(grey, area);
    if (paper - ink < 20) return std::nullopt;
    cv::Point2d crossing = rough;
    // The second round starts where the first one ended, so the rough place
    // of the shrunk picture no longer matters.
    for (int round = 0; round < 2; ++round) {
        const auto along_x = trace_line(grey, crossing, true, paper, ink, reach, span, reach + 1);
        const auto along_y = trace_line(grey, crossing, false, paper, ink, reach, span, reach + 1);
        if (!along_x || !along_y) return std::nullopt;
        // y = h(x - cx) + ... and x = v(y - cy): a few substitutions meet.
        double dx = 0, dy = 0;
        for (int i = 0; i < 5; ++i) {
            dy = along_x->at(dx) - crossing.y;
            dx = along_y->at(dy) - crossing.x;
        }
        const cv::Point2d next(crossing.x + dx, crossing.y + along_x->at(dx) - crossing.y);
        if (cv::norm(next - rough) > 0.3 * spacing) return std::nullopt;
        crossing = next;
    }
    return cv::Point2f(static_cast<float>(crossing.x), static_cast<float>(crossing.y));
}

// Rough crossings: places where a horizontal and a vertical dark line meet,
// found on a shrunk, background-flattened picture, in full-picture pixels.
std::vector<cv::Point> rough_crossings(const cv::Mat& grey, double spacing) {
    const double shrink = std::min(1.0, kCoarseCellPixels / spacing);
    cv::Mat small;
    if (shrink < 1.0) {
        cv::resize(grey, small, cv::Size(), shrink, shrink, cv::INTER_AREA);
    } else {
        cv::GaussianBlur(grey, small, cv::Size(), 1.0);
    }
    const double cell = spacing * shrink;
    // Darkness below the local paper level, so uneven lighting does not count.
    const int paper_size = std::max(5, static_cast<int>(cell / 3) | 1);
    cv::Mat paper, darkness;
    cv::dilate(small, paper,
               cv::getStructuringElement(cv::MORPH_RECT, cv::Size(paper_size, paper_size)));
    cv::subtract(paper, small, darkness, cv::noArray(), CV_32F);
    // A line is dark over a long stretch; noise and specks are not.
    const int length = std::max(7, static_cast<int>(0.4 * cell) | 1);
    cv::Mat along_x, along_y, both;
    cv::blur(darkness, along_x, cv::Size(length, 1));
    cv::blur(darkness, along_y, cv::Size(1, length));
    cv::min(along_x, along_y, both);
    double strongest = 0;
    cv::minMaxLoc(both, nullptr, &strongest);
    if (!(strongest > 10)) return {};
    const int peak_size = std::max(3, static_cast<int>(0.5 * cell) | 1);
    cv::Mat peaks;
    cv::dilate(both, peaks,
               cv::getStructuringElement(cv::MORPH_RECT, cv::Size(peak_size, peak_size)));
    std::vector<cv::Point> found;
    for (int y = 0; y < both.rows; ++y) {
        const float* value = both.ptr<float>(y);
        const float* peak = peaks.ptr<float>(y);
        for (int x = 0; x < both.cols; ++x) {
            if (value[x] >= 0.4 * strongest && value[x] >= peak[x]) {
                found.emplace_back(static_cast<int>(std::lround(x / shrink)),
                                   static_cast<int>(std::lround(y / shrink)));
            }
        }
    }
    // A flat top gives neighbouring equal peaks; one per crossing is enough.
    return remove_near_duplicates(found, 0.3 * spacing);
}

// Only crossings with another crossing one pitch away along either line
// belong to a grid of the entered spacing.
std::vector<cv::Point2f> keep_grid_pitch(const std::vector<cv::Point2f>& crossings,
                                         double spacing) {
    const double tolerance = kPitchTolerance * spacing;
    std::vector<cv::Point2f> kept;
    for (const cv::Point2f& p : crossings) {
        bool neighbour = false;
        for (const cv::Point2f& q : crossings) {
            const double dx = std::abs(q.x - p.x), dy = std::abs(q.y - p.y);
            if ((std::abs(dx - spacing) < tolerance && dy < tolerance) ||
                (std::abs(dy - spacing) < tolerance && dx < tolerance)) {
                neighbour = true;
                break;
            }
        }
        if (neighbour) kept.push_back(p);
    }
    return kept;
}

}  // namespace

std::optional<std::vector<cv::Point2f>> detect_grid_intersections(const cv::Mat& image,
                                                                  double expected_spacing) {
    if (!(expected_spacing > 0) || !std::isfinite(expected_spacing)) {
        throw std::invalid_argument(
            "the expected grid spacing must be a positive number of pixels");
    }
    cv::Mat grey;
    if (image.channels() == 3) {
        cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    } else {
        grey = image;
    }
    // A pitch of a few pixels is no grid this detector can trace.
    if (grey.empty() || expected_spacing < 8) return std::nullopt;
    std::vector<cv::Point2f> refined;
    for (const cv::Point& rough : rough_crossings(grey, expected_spacing)) {
        if (const auto p = refine_crossing(grey, rough, expected_spacing)) refined.push_back(*p);
    }
    std::vector<cv::Point2f> points = keep_grid_pitch(refined, expected_spacing);
    if (points.empty()) return std::nullopt;
    return points;
}

}  // namespace orvelle
