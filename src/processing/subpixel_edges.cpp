#include "processing/subpixel_edges.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "processing/subpixel_corners.h"

namespace orvelle {

namespace {

// The search runs this far to either side of the pixel contour: beyond the
// reach of the blur, so the part and board levels are flat at its ends.
constexpr double kReach = 5.0;
constexpr double kStep = 0.5;
constexpr int kSamples = static_cast<int>(2 * kReach / kStep) + 1;
// Samples at each end of a profile that give the part and the board level.
constexpr int kPlateau = 3;
// Points this far apart along the contour give its direction.
constexpr int kTangentSpan = 3;
// Part and board closer than this in grey are noise, not an edge.
constexpr double kMinContrast = 10.0;
// The profile averages samples this far apart along the edge.
constexpr double kTapSpacing = 1.0;
// Located points on each side of a point that give the edge's bend: enough
// to outweigh the noise of single points, few enough to follow a small hole.
constexpr int kCurvatureSpan = 8;
// Rounds of measuring the local levels about the latest crossing, and the
// move (pixels) below which the crossing has settled.
constexpr int kLevelRounds = 4;
constexpr double kSettled = 0.005;

// Bilinear grey value; positions beyond the picture take the nearest pixel.
class GreySampler {
  public:
    explicit GreySampler(const cv::Mat& grey) : grey_(grey) {}

    double at(cv::Point2d p) const {
        const double x = std::clamp(p.x, 0.0, double(grey_.cols - 1));
        const double y = std::clamp(p.y, 0.0, double(grey_.rows - 1));
        const int x0 = std::max(0, std::min(static_cast<int>(x), grey_.cols - 2));
        const int y0 = std::max(0, std::min(static_cast<int>(y), grey_.rows - 2));
        const int x1 = std::min(x0 + 1, grey_.cols - 1);
        const int y1 = std::min(y0 + 1, grey_.rows - 1);
        const double fx = x - x0;
        const double fy = y - y0;
        const uchar* top = grey_.ptr<uchar>(y0);
        const uchar* bottom = grey_.ptr<uchar>(y1);
        const double upper = top[x0] + (top[x1] - top[x0]) * fx;
        const double lower = bottom[x0] + (bottom[x1] - bottom[x0]) * fx;
        return upper + (lower - upper) * fy;
    }

  private:
    const cv::Mat& grey_;
};

bool touches_border(const Contour& contour, const cv::Size& size) {
    return std::any_of(contour.begin(), contour.end(), [&](const cv::Point& p) {
        return p.x <= 0 || p.y <= 0 || p.x >= size.width - 1 || p.y >= size.height - 1;
    });
}

// Unit direction of the contour at point i, from its neighbours on both sides.
cv::Point2d tangent_at(const Contour& contour, std::size_t i) {
    const std::size_t n = contour.size();
    const cv::Point ahead = contour[(i + kTangentSpan) % n];
    const cv::Point behind = contour[(i + n - kTangentSpan % n) % n];
    const cv::Point2d d(ahead.x - behind.x, ahead.y - behind.y);
    const double length = std::hypot(d.x, d.y);
    return length > 0 ? d * (1.0 / length) : cv::Point2d(1.0, 0.0);
}

// +1 when the left-hand normal (t.y, -t.x) points from part to board along
// most of the contour, else -1. Holes and outer contours run in opposite
// senses; the grey picture decides rather than the hierarchy.
double board_side(const GreySampler& sampler, const Contour& contour) {
    double votes = 0.0;
    for (std::size_t i = 0; i < contour.size(); ++i) {
        const cv::Point2d t = tangent_at(contour, i);
        const cv::Point2d n(t.y, -t.x);
        const cv::Point2d p(contour[i].x, contour[i].y);
        votes += sampler.at(p + n * 2.0) > sampler.at(p - n * 2.0) ? 1.0 : -1.0;
    }
    return votes >= 0 ? 1.0 : -1.0;
}

// The grey value at q as the profile sees it: the mean of three samples side
// by side along the edge, which halves the noise without moving a straight
// edge.
double across_taps(const GreySampler& sampler, cv::Point2d q, cv::Point2d along) {
    const cv::Point2d tap = along * kTapSpacing;
    return (sampler.at(q - tap) + sampler.at(q) + sampler.at(q + tap)) / 3.0;
}

// The grey profile across the edge from the part side (s = -kReach) to the
// board side.
std::array<double, kSamples> profile(const GreySampler& sampler, cv::Point2d p, cv::Point2d normal,
                                     cv::Point2d along) {
    std::array<double, kSamples> values{};
    for (int k = 0; k < kSamples; ++k)
        values[k] = across_taps(sampler, p + normal * (-kReach + k * kStep), along);
    return values;
}

double mean_of(const double* first, int count) {
    double sum = 0.0;
    for (int k = 0; k < count; ++k) sum += first[k];
    return sum / count;
}

// Offset along the normal where the profile rises through `level`; of
// several crossings the one nearest the pixel contour's own edge, half a
// pixel out from the boundary pixel's centre.
std::optional<double> crossing(const std::array<double, kSamples>& values, double level) {
    std::optional<double> best;
    for (int k = 0; k + 1 < kSamples; ++k) {
        const double a = values[k];
        const double b = values[k + 1];
        if (!(a < level && b >= level)) continue;
        const double s = -kReach + (k + (level - a) / (b - a)) * kStep;
        if (!best || std::fabs(s - 0.5) < std::fabs(*best - 0.5)) best = s;
    }
    return best;
}

// A point on the level, with what the curvature correction needs.
struct EdgePoint {
    cv::Point2d at;
    cv::Point2d normal;  // unit, from part to board
    double spread;       // width of the profile's rise, pixels
};

// For a step blurred by a Gaussian of width sigma the normalised profile u
// gives sum u (1 - u) ds = sigma / sqrt(pi), wherever the edge lies in the
// profile and whatever the level. Noise on the plateaus adds as much as it
// takes away, so the values are not clamped.
double rise_width(const std::array<double, kSamples>& values, double part, double board) {
    double sum = 0.0;
    for (const double v : values) {
        const double u = (v - part) / (board - part);
        sum += u * (1.0 - u);
    }
    return sum * kStep * std::sqrt(CV_PI);
}

// The middle of the part and board levels at equal distances before and
// after `edge`. The profile's own ends lie half a pixel nearer the board than
// the part, where a wide blur still darkens the board: a middle taken there
// sits low and moves every edge into the board.
double middle_around(const GreySampler& sampler, cv::Point2d edge, cv::Point2d normal,
                     cv::Point2d along) {
    double part = 0.0, board = 0.0;
    for (int k = 0; k < kPlateau; ++k) {
        const double distance = kReach - k * kStep;
        part += across_taps(sampler, edge - normal * distance, along);
        board += across_taps(sampler, edge + normal * distance, along);
    }
    return (part + board) / (2.0 * kPlateau);
}

std::optional<EdgePoint> locate_point(const GreySampler& sampler, const Contour& contour,
                                      std::size_t i, double side, std::optional<double> level) {
    const cv::Point2d t = tangent_at(contour, i);
    const cv::Point2d normal = cv::Point2d(t.y, -t.x) * side;
    const cv::Point2d p(contour[i].x, contour[i].y);
    const std::array<double, kSamples> values = profile(sampler, p, normal, t);
    const double part = mean_of(values.data(), kPlateau);
    const double board = mean_of(values.data() + kSamples - kPlateau, kPlateau);
    if (board - part < kMinContrast) return std::nullopt;
    // The threshold's level only finds the edge; the point goes where the
    // grey is midway between the part and board levels measured about it,
    // so that uneven light elsewhere in the frame does not move it.
    std::optional<double> s = crossing(values, level.value_or((part + board) / 2.0));
    // Levels taken about a crossing that is off by d lean by about a fifth
    // of d under a wide blur, whose tail still reaches them; measured again
    // about each new crossing they settle within a few rounds.
    for (int round = 0; s && round < kLevelRounds; ++round) {
        const double before = *s;
        s = crossing(values, middle_around(sampler, p + normal * before, normal, t));
        if (s && std::fabs(*s - before) < kSettled) break;
    }
    if (!s) return std::nullopt;
    return EdgePoint{p + normal * *s, normal, rise_width(values, part, board)};
}

double median_spread(std::vector<EdgePoint> points) {
    const auto middle = points.begin() + static_cast<std::ptrdiff_t>(points.size() / 2);
    std::nth_element(points.begin(), middle, points.end(),
                     [](const EdgePoint& a, const EdgePoint& b) { return a.spread < b.spread; });
    return middle->spread;
}

// Half the curvature of the located points from `first` to `last` (offsets
// from point i), seen in point i's own frame: the c of v = a + b u + c u^2
// fitted with v along its normal, positive where the edge bends toward the
// board.
std::optional<double> half_curvature(const std::vector<EdgePoint>& points, std::size_t i, int first,
                                     int last) {
    const std::size_t n = points.size();
    const cv::Point2d normal = points[i].normal;
    const cv::Point2d along(-normal.y, normal.x);
    // Normal equations of the least-squares parabola.
    cv::Matx33d m = cv::Matx33d::zeros();
    cv::Vec3d r(0, 0, 0);
    for (int k = first; k <= last; ++k) {
        const cv::Point2d d = points[(i + n + k) % n].at - points[i].at;
        const double u = d.dot(along);
        const double v = d.dot(normal);
        const cv::Vec3d basis(1.0, u, u * u);
        m += basis * basis.t();
        r += basis * v;
    }
    cv::Vec3d solution;
    if (!cv::solve(m, r, solution, cv::DECOMP_LU)) return std::nullopt;
    return solution[2];
}

// The bend at point i from the points before it and the points after it
// separately. On a steady bend both agree; beside a corner only the side
// away from it describes the point, and it is the one that bends less.
double bend_at(const std::vector<EdgePoint>& points, std::size_t i) {
    const std::optional<double> before = half_curvature(points, i, -kCurvatureSpan, 0);
    const std::optional<double> after = half_curvature(points, i, 0, kCurvatureSpan);
    if (!before || !after || (*before > 0) != (*after > 0)) return 0.0;
    return std::fabs(*before) < std::fabs(*after) ? *before : *after;
}

// The blur moves the level crossing of a bent edge toward the centre of its
// bend, by var * curvature / 2 to first order at any level, var being the
// blur's variance along the edge: openings and rounded outlines come out
// small, straight edges stay put. Moves every point back by that much.
void undo_bend_shift(std::vector<EdgePoint>& points, double spread) {
    if (points.size() < 2 * kCurvatureSpan + 1) return;
    // The profile's own samples side by side along the edge add their spread.
    const double along_variance = spread * spread + 2.0 / 3.0 * kTapSpacing * kTapSpacing;
    // The first-order shift holds for bends wider than the blur; a tighter
    // one (a corner's tip, a burr) is held to the blur's own width rather
    // than trusted.
    std::vector<double> shifts(points.size(), 0.0);
    for (std::size_t i = 0; i < points.size(); ++i)
        shifts[i] = std::clamp(-along_variance * bend_at(points, i), -spread, spread);
    for (std::size_t i = 0; i < points.size(); ++i) points[i].at += points[i].normal * shifts[i];
}

}  // namespace

LocatedEdges locate_edges(const cv::Mat& grey, const ContourList& contours,
                          std::optional<double> level) {
    CV_Assert(grey.type() == CV_8UC1);
    const GreySampler sampler(grey);
    LocatedEdges located;
    located.contours.reserve(contours.size());
    located.fallbacks.reserve(contours.size());
    for (const Contour& contour : contours) {
        const auto keep_pixels = [&](EdgeFallback why) {
            located.contours.emplace_back(contour.begin(), contour.end());
            located.fallbacks.push_back(why);
            located.blurs.push_back(0.0);
        };
        if (contour.size() < 2 * kTangentSpan + 1) {
            keep_pixels(EdgeFallback::faint);
            continue;
        }
        if (touches_border(contour, grey.size())) {
            keep_pixels(EdgeFallback::border);
            continue;
        }
        const double side = board_side(sampler, contour);
        std::vector<EdgePoint> points;
        points.reserve(contour.size());
        for (std::size_t i = 0; i < contour.size(); ++i) {
            if (const auto point = locate_point(sampler, contour, i, side, level))
                points.push_back(*point);
        }
        // Scattered misses (a speck of dust on the edge) are left out; a
        // contour that is mostly misses has no edge worth the name.
        if (points.size() * 2 < contour.size()) {
            keep_pixels(EdgeFallback::faint);
            continue;
        }
        // The blur's width on this contour, measured from its own edges.
        const double spread = median_spread(points);
        SubpixelContour as_located;
        as_located.reserve(points.size());
        for (const EdgePoint& point : points) as_located.push_back(point.at);
        undo_bend_shift(points, spread);
        SubpixelContour refined;
        std::vector<double> widths;
        refined.reserve(points.size());
        widths.reserve(points.size());
        for (const EdgePoint& point : points) {
            refined.push_back(point.at);
            widths.push_back(point.spread);
        }
        located.contours.push_back(restore_corners(refined, widths, as_located));
        located.fallbacks.push_back(EdgeFallback::none);
        located.blurs.push_back(spread);
    }
    return located;
}

std::string fallback_line(std::size_t index, EdgeFallback fallback) {
    const std::string lead = "Contour " + std::to_string(index + 1) + ": pixel edges kept (";
    switch (fallback) {
        case EdgeFallback::border:
            return lead + "it touches the picture's border)";
        case EdgeFallback::faint:
            return lead + "no grey level separates part and board)";
        case EdgeFallback::none:
            break;
    }
    return {};
}

}  // namespace orvelle
