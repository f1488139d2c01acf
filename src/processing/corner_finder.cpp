#include "processing/corner_finder.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace orvelle {

namespace {

// The rough search runs on a copy no larger than this a side: the outline it
// finds only places the windows of the fine fit.
constexpr int kSearchSide = 1600;
// Offsets across a side are sampled this finely, in pixels.
constexpr double kProfileStep = 0.5;
// Less brightness difference than this across a profile is no line or edge.
constexpr float kLeastContrast = 20.0f;

cv::Mat grey_float(const cv::Mat& picture) {
    cv::Mat grey;
    if (picture.channels() == 3) {
        cv::cvtColor(picture, grey, cv::COLOR_BGR2GRAY);
    } else if (picture.channels() == 4) {
        cv::cvtColor(picture, grey, cv::COLOR_BGRA2GRAY);
    } else {
        grey = picture;
    }
    cv::Mat level;
    grey.convertTo(level, CV_32F);
    return level;
}

float sample(const cv::Mat& level, double x, double y) {
    if (x < 0 || y < 0 || x > level.cols - 1 || y > level.rows - 1) return NAN;
    const int x0 = std::min(static_cast<int>(x), level.cols - 2);
    const int y0 = std::min(static_cast<int>(y), level.rows - 2);
    const float ax = static_cast<float>(x - x0);
    const float ay = static_cast<float>(y - y0);
    const float* top = level.ptr<float>(y0);
    const float* bottom = level.ptr<float>(y0 + 1);
    return (top[x0] * (1 - ax) + top[x0 + 1] * ax) * (1 - ay) +
           (bottom[x0] * (1 - ax) + bottom[x0 + 1] * ax) * ay;
}

// How the dark is told from the light.
enum class Split {
    otsu,             // two large groups of brightness: the board and a shape on it
    below_the_paper,  // thin dark print on a sheet: darker than 60 % of the common brightness
};

// Dark where the picture is darker than the split, on a copy small enough for
// a quick outline search. `factor` is picture pixels per copy pixel.
cv::Mat dark_mask(const cv::Mat& level, Split split, double& factor) {
    cv::Mat grey;
    level.convertTo(grey, CV_8U);
    const int side = std::max(grey.cols, grey.rows);
    factor = 1.0;
    if (side > kSearchSide) {
        factor = static_cast<double>(side) / kSearchSide;
        cv::resize(grey, grey, cv::Size(cvRound(grey.cols / factor), cvRound(grey.rows / factor)),
                   0, 0, cv::INTER_AREA);
    }
    cv::GaussianBlur(grey, grey, cv::Size(3, 3), 0);
    cv::Mat dark;
    if (split == Split::otsu) {
        cv::threshold(grey, dark, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
        return dark;
    }
    // Otsu would split the paper from the board around it: the print is
    // too small a share of the picture to count.
    int histogram[256] = {};
    for (int y = 0; y < grey.rows; ++y) {
        const uchar* row = grey.ptr<uchar>(y);
        for (int x = 0; x < grey.cols; ++x) ++histogram[row[x]];
    }
    size_t seen = 0;
    int common = 0;
    while (common < 255 && (seen += histogram[common]) < grey.total() / 2) ++common;
    cv::threshold(grey, dark, 0.6 * common, 255, cv::THRESH_BINARY_INV);
    return dark;
}

// The convex four-cornered outline of a contour, or nothing when its hull is
// not close to a quadrilateral.
std::optional<std::vector<cv::Point2d>> quadrilateral(const std::vector<cv::Point>& contour) {
    std::vector<cv::Point> hull;
    cv::convexHull(contour, hull);
    std::vector<cv::Point> corners;
    cv::approxPolyDP(hull, corners, 0.02 * cv::arcLength(hull, true), true);
    if (corners.size() != 4 || !cv::isContourConvex(corners)) return std::nullopt;
    std::vector<cv::Point2d> quad(corners.begin(), corners.end());
    return quad;
}

// Top-left first, then clockwise as the picture shows it (y down).
Corners in_picking_order(std::vector<cv::Point2d> quad) {
    cv::Point2d centre(0, 0);
    for (const cv::Point2d& p : quad) centre += p * 0.25;
    std::sort(quad.begin(), quad.end(), [&](cv::Point2d a, cv::Point2d b) {
        return std::atan2(a.y - centre.y, a.x - centre.x) <
               std::atan2(b.y - centre.y, b.x - centre.x);
    });
    const auto first = std::min_element(quad.begin(), quad.end(), [](cv::Point2d a, cv::Point2d b) {
        return a.x + a.y < b.x + b.y;
    });
    std::rotate(quad.begin(), first, quad.end());
    return quad;
}

struct Line {
    cv::Point2d point;
    cv::Point2d direction;  // unit length
};

std::optional<cv::Point2d> intersection(const Line& a, const Line& b) {
    const double det = a.direction.cross(b.direction);
    if (std::abs(det) < 1e-9) return std::nullopt;
    const double t = (b.point - a.point).cross(b.direction) / det;
    return a.point + a.direction * t;
}

// Where across a profile the line or edge lies, as an offset from its
// middle, and the width it showed (for sizing the next window).
struct Crossing {
    double offset = 0.0;
    double width = 0.0;
};

enum class Feature {
    line,  // a dark line on a bright ground: the centre of its darkness
    edge,  // dark below the offset 0, bright above: the centre of the rise
};

std::optional<Crossing> measure_profile(const std::vector<float>& v, double half, Feature feature) {
    const size_t n = v.size();
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    const float contrast = *hi - *lo;
    if (!(contrast >= kLeastContrast)) return std::nullopt;
    const size_t end_run = std::max<size_t>(2, n / 8);
    const auto mean_of = [&](size_t from) {
        float sum = 0;
        for (size_t i = from; i < from + end_run; ++i) sum += v[i];
        return sum / static_cast<float>(end_run);
    };
    const float start = mean_of(0);
    const float finish = mean_of(n - end_run);
    std::vector<double> weight(n, 0.0);
    if (feature == Feature::line) {
        // Bright at both ends, so the whole line lies inside the window.
        if (start < *lo + 0.6f * contrast || finish < *lo + 0.6f * contrast) return std::nullopt;
        const float ground = std::min(start, finish);
        const float floor = 0.25f * (ground - *lo);
        for (size_t i = 0; i < n; ++i) weight[i] = std::max(0.0f, ground - v[i] - floor);
    } else {
        if (finish - start < 0.6f * contrast) return std::nullopt;
        std::vector<double> rise(n, 0.0);
        double top = 0.0;
        for (size_t i = 1; i + 1 < n; ++i) {
            rise[i] = (v[i + 1] - v[i - 1]) / 2.0;
            top = std::max(top, rise[i]);
        }
        for (size_t i = 1; i + 1 < n; ++i) weight[i] = std::max(0.0, rise[i] - 0.2 * top);
    }
    double sum = 0.0, moment = 0.0, peak = 0.0;
    for (size_t i = 0; i < n; ++i) {
        sum += weight[i];
        moment += weight[i] * (-half + static_cast<double>(i) * kProfileStep);
        peak = std::max(peak, weight[i]);
    }
    if (sum <= 0.0) return std::nullopt;
    return Crossing{moment / sum, sum * kProfileStep / peak};
}

// The points where the feature crosses profiles taken square to the side
// from `a` to `b`, every couple of pixels between the fractions `from` and
// `to` of its length, each profile reaching `half` pixels to both sides.
// `outward` is the profile direction (for edges: from dark to bright).
std::vector<cv::Point2d> crossings(const cv::Mat& level, cv::Point2d a, cv::Point2d b,
                                   cv::Point2d outward, double half, double from, double to,
                                   Feature feature, std::vector<double>* widths) {
    const double length = cv::norm(b - a);
    const cv::Point2d along = (b - a) / length;
    const int count = std::clamp(static_cast<int>(length * (to - from) / 2.0), 8, 4000);
    const int steps = static_cast<int>(std::round(2 * half / kProfileStep)) + 1;
    std::vector<float> profile(static_cast<size_t>(steps));
    std::vector<cv::Point2d> found;
    for (int k = 0; k < count; ++k) {
        const double s = length * (from + (to - from) * (k + 0.5) / count);
        const cv::Point2d middle = a + along * s;
        bool inside = true;
        for (int i = 0; i < steps && inside; ++i) {
            const cv::Point2d p = middle + outward * (-half + i * kProfileStep);
            profile[static_cast<size_t>(i)] = sample(level, p.x, p.y);
            inside = !std::isnan(profile[static_cast<size_t>(i)]);
        }
        if (!inside) continue;
        if (const auto crossing = measure_profile(profile, half, feature)) {
            found.push_back(middle + outward * crossing->offset);
            if (widths != nullptr) widths->push_back(crossing->width);
        }
    }
    return found;
}

// A straight line through the points, refitted without the points that lie
// well off it (print or dirt touching the side, a crossing line).
std::optional<Line> robust_line(std::vector<cv::Point2d> points) {
    const size_t least = std::max<size_t>(8, points.size() / 4);
    for (int round = 0; round < 4; ++round) {
        if (points.size() < least) return std::nullopt;
        cv::Vec4d fitted;
        cv::fitLine(points, fitted, cv::DIST_L2, 0, 0.01, 0.01);
        const Line line{{fitted[2], fitted[3]}, {fitted[0], fitted[1]}};
        std::vector<double> distance;
        distance.reserve(points.size());
        for (const cv::Point2d& p : points)
            distance.push_back(std::abs((p - line.point).cross(line.direction)));
        std::vector<double> sorted = distance;
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        const double limit = std::max(0.25, 3.0 * 1.4826 * sorted[sorted.size() / 2]);
        std::vector<cv::Point2d> kept;
        for (size_t i = 0; i < points.size(); ++i) {
            if (distance[i] <= limit) kept.push_back(points[i]);
        }
        if (kept.size() == points.size() || round == 3) {
            if (kept.size() < least) return std::nullopt;
            cv::fitLine(kept, fitted, cv::DIST_L2, 0, 0.01, 0.01);
            return Line{{fitted[2], fitted[3]}, {fitted[0], fitted[1]}};
        }
        points = std::move(kept);
    }
    return std::nullopt;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// Which stretch of each side the fit uses, as fractions of its length.
struct SideSpan {
    double from;
    double to;
};

// Fits the feature along each side of the rough quadrilateral (picking
// order) in two passes, the second with windows centred on the first fit,
// and intersects neighbouring sides.
std::optional<Corners> refine(const cv::Mat& level, const Corners& rough, Feature feature,
                              SideSpan span) {
    cv::Point2d centre(0, 0);
    for (const cv::Point2d& p : rough) centre += p * 0.25;
    Line sides[4];
    double shortest = 1e300;
    for (int i = 0; i < 4; ++i)
        shortest = std::min(shortest, cv::norm(rough[(i + 1) % 4] - rough[i]));
    for (int i = 0; i < 4; ++i) {
        const cv::Point2d a = rough[i];
        const cv::Point2d b = rough[(i + 1) % 4];
        const cv::Point2d along = (b - a) / cv::norm(b - a);
        cv::Point2d outward(along.y, -along.x);
        if (outward.dot((a + b) * 0.5 - centre) < 0) outward = -outward;

        double half = std::clamp(0.015 * cv::norm(b - a), 6.0, 60.0);
        std::vector<double> widths;
        std::optional<Line> line = robust_line(
            crossings(level, a, b, outward, half, span.from, span.to, feature, &widths));
        if (!line) return std::nullopt;
        // Second pass: the window follows the first fit and, for a line,
        // just holds its width, so less of the print beside it leaks in.
        const cv::Point2d on_a =
            line->point + line->direction * (a - line->point).dot(line->direction);
        const cv::Point2d on_b =
            line->point + line->direction * (b - line->point).dot(line->direction);
        if (feature == Feature::line)
            half = std::clamp(median(widths) + 3.0, 4.0, half);
        else
            half = std::clamp(half / 2.0, 5.0, 20.0);
        line = robust_line(
            crossings(level, on_a, on_b, outward, half, span.from, span.to, feature, nullptr));
        if (!line) return std::nullopt;
        sides[i] = *line;
    }
    Corners corners;
    for (int i = 0; i < 4; ++i) {
        // Corner i lies between the side ending there and the side starting there.
        const auto corner = intersection(sides[(i + 3) % 4], sides[i]);
        if (!corner) return std::nullopt;
        // A fit that wandered off to other print is no corner of this outline.
        if (cv::norm(*corner - rough[i]) > 0.1 * shortest) return std::nullopt;
        corners.push_back(*corner);
    }
    return corners;
}

double quad_area(const std::vector<cv::Point2d>& quad) {
    std::vector<cv::Point2f> points(quad.begin(), quad.end());
    return cv::contourArea(points);
}

}  // namespace

std::optional<Corners> find_pattern_corners(const cv::Mat& picture) {
    if (picture.empty()) return std::nullopt;
    const cv::Mat level = grey_float(picture);
    double factor = 1.0;
    const cv::Mat dark = dark_mask(level, Split::below_the_paper, factor);
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(dark, contours, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_SIMPLE);

    // The frame is a thin dark line: the inside of its outline is the
    // largest hole in the dark, and the print inside it stands apart.
    const double least_area = 0.05 * dark.total();
    std::optional<std::vector<cv::Point2d>> best;
    double best_area = least_area;
    for (size_t i = 0; i < contours.size(); ++i) {
        if (hierarchy[i][3] < 0) continue;  // not a hole
        const double area = std::abs(cv::contourArea(contours[i]));
        if (area < best_area) continue;
        if (auto quad = quadrilateral(contours[i])) {
            best = quad;
            best_area = area;
        }
    }
    if (!best) return std::nullopt;
    Corners rough = in_picking_order(*best);
    for (cv::Point2d& p : rough) p = (p + cv::Point2d(0.5, 0.5)) * factor - cv::Point2d(0.5, 0.5);
    // The whole side and the crosshair arm beyond each corner.
    return refine(level, rough, Feature::line, {-0.04, 1.04});
}

std::optional<Corners> find_rectangle_corners(const cv::Mat& picture) {
    if (picture.empty()) return std::nullopt;
    const cv::Mat level = grey_float(picture);
    double factor = 1.0;
    const cv::Mat dark = dark_mask(level, Split::otsu, factor);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(dark, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    const std::vector<cv::Point>* largest = nullptr;
    double largest_area = 0.01 * dark.total();
    for (const auto& contour : contours) {
        const double area = std::abs(cv::contourArea(contour));
        if (area > largest_area) {
            largest = &contour;
            largest_area = area;
        }
    }
    if (largest == nullptr) return std::nullopt;
    const auto quad = quadrilateral(*largest);
    // A shape that fills much less than its outline is no rectangle (an L,
    // a ring of parts).
    if (!quad || largest_area < 0.9 * quad_area(*quad)) return std::nullopt;
    Corners rough = in_picking_order(*quad);
    for (cv::Point2d& p : rough) p = (p + cv::Point2d(0.5, 0.5)) * factor - cv::Point2d(0.5, 0.5);
    // Clear of the corners, which may be rounded or chipped.
    return refine(level, rough, Feature::edge, {0.1, 0.9});
}

std::optional<Corners> find_scale_corners(const cv::Mat& picture) {
    // The target is the more particular shape: its thin frame is never
    // taken for a dark plate, while a plate never shows crosshairs.
    if (std::optional<Corners> target = find_pattern_corners(picture)) return target;
    return find_rectangle_corners(picture);
}

}  // namespace orvelle
