#include "processing/subpixel_edges.h"

#include <algorithm>
#include <array>
#include <cmath>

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

// The grey profile across the edge from the part side (s = -kReach) to the
// board side, each value the mean of three samples side by side along the
// edge, which halves the noise without moving a straight edge.
std::array<double, kSamples> profile(const GreySampler& sampler, cv::Point2d p, cv::Point2d normal,
                                     cv::Point2d along) {
    std::array<double, kSamples> values{};
    for (int k = 0; k < kSamples; ++k) {
        const cv::Point2d q = p + normal * (-kReach + k * kStep);
        values[k] = (sampler.at(q - along) + sampler.at(q) + sampler.at(q + along)) / 3.0;
    }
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

std::optional<cv::Point2d> locate_point(const GreySampler& sampler, const Contour& contour,
                                        std::size_t i, double side, std::optional<double> level) {
    const cv::Point2d t = tangent_at(contour, i);
    const cv::Point2d normal = cv::Point2d(t.y, -t.x) * side;
    const cv::Point2d p(contour[i].x, contour[i].y);
    const std::array<double, kSamples> values = profile(sampler, p, normal, t);
    const double part = mean_of(values.data(), kPlateau);
    const double board = mean_of(values.data() + kSamples - kPlateau, kPlateau);
    if (board - part < kMinContrast) return std::nullopt;
    const std::optional<double> s = crossing(values, level.value_or((part + board) / 2.0));
    if (!s) return std::nullopt;
    return p + normal * *s;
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
        SubpixelContour refined;
        refined.reserve(contour.size());
        for (std::size_t i = 0; i < contour.size(); ++i) {
            if (const auto point = locate_point(sampler, contour, i, side, level))
                refined.push_back(*point);
        }
        // Scattered misses (a speck of dust on the edge) are left out; a
        // contour that is mostly misses has no edge worth the name.
        if (refined.size() * 2 < contour.size()) {
            keep_pixels(EdgeFallback::faint);
            continue;
        }
        located.contours.push_back(std::move(refined));
        located.fallbacks.push_back(EdgeFallback::none);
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
