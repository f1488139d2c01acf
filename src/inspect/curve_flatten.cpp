/*
 * Turns parametric curves into polylines by halving parameter intervals until sampled points lie
 * close enough to their chords, and evaluates single points on a weighted B-spline. The flattener
 * sees a curve only as a function of its parameter, so a spline evaluation can be wrapped and
 * passed to it.
 */
#include "inspect/curve_flatten.h"

#include <algorithm>
#include <cmath>

namespace orvelle {

namespace {

double distance_to_chord(cv::Point2d p, cv::Point2d a, cv::Point2d b) {
    const cv::Point2d d = b - a;
    const double length = std::hypot(d.x, d.y);
    // With both ends at one point there is no line to measure from, so plain distance is used.
    if (length == 0) return std::hypot(p.x - a.x, p.y - a.y);
    return std::abs(d.x * (p.y - a.y) - d.y * (p.x - a.x)) / length;
}

void split(const std::function<cv::Point2d(double)>& at, double t0, cv::Point2d p0, double t1,
           cv::Point2d p1, double chord, int depth, std::vector<cv::Point2d>& out) {
    // Quarter points too, so that an S-bend between two samples is not missed.
    const double tm = 0.5 * (t0 + t1);
    const cv::Point2d pm = at(tm);
    const cv::Point2d pq = at(0.5 * (t0 + tm));
    const cv::Point2d pr = at(0.5 * (tm + t1));
    const bool fine = distance_to_chord(pm, p0, p1) <= chord &&
                      distance_to_chord(pq, p0, p1) <= chord &&
                      distance_to_chord(pr, p0, p1) <= chord;
    // The depth limit ends the recursion where the tolerance is never met, at no more than 2^14
    // pieces per starting span.
    if (fine || depth >= 14) {
        // Only the end point is added; the start is already in the list, so neighbouring pieces
        // share it once.
        out.push_back(p1);
        return;
    }
    split(at, t0, p0, tm, pm, chord, depth + 1, out);
    split(at, tm, pm, t1, p1, chord, depth + 1, out);
}

}  // namespace

std::vector<cv::Point2d> flatten_curve(const std::function<cv::Point2d(double)>& at, double from,
                                       double to, double chord) {
    // Start from several spans: a closed curve's ends meet, and its chord
    // alone says nothing.
    constexpr int kSpans = 16;
    std::vector<cv::Point2d> points{at(from)};
    for (int i = 0; i < kSpans; ++i) {
        const double t0 = from + (to - from) * i / kSpans;
        const double t1 = from + (to - from) * (i + 1) / kSpans;
        split(at, t0, points.back(), t1, at(t1), chord, 0, points);
    }
    return points;
}

cv::Point2d spline_point(int degree, const std::vector<cv::Point2d>& control,
                         const std::vector<double>& weights, const std::vector<double>& knots,
                         double t) {
    // Knots must number at least n + degree, and weights are either empty or one per control
    // point.
    const int n = static_cast<int>(control.size());
    const int p = degree;
    // The knot span holding t, clamped to the valid range.
    int span = p;
    while (span < n - 1 && t >= knots[span + 1]) ++span;
    std::vector<cv::Vec3d> d(p + 1);
    for (int j = 0; j <= p; ++j) {
        const int i = std::clamp(span - p + j, 0, n - 1);
        const double w = weights.empty() ? 1.0 : weights[i];
        // Weighted coordinates are blended linearly with the weight itself, which the last line
        // divides out.
        d[j] = cv::Vec3d(control[i].x * w, control[i].y * w, w);
    }
    for (int r = 1; r <= p; ++r) {
        // Running j downwards keeps d[j - 1] at the previous round's value until it has been used.
        for (int j = p; j >= r; --j) {
            const int i = span - p + j;
            const double left = knots[i];
            const double right = knots[i + p - r + 1];
            // Repeated knots give a zero-width interval, where alpha 0 avoids dividing by zero.
            const double alpha = right > left ? (t - left) / (right - left) : 0.0;
            d[j] = (1.0 - alpha) * d[j - 1] + alpha * d[j];
        }
    }
    return {d[p][0] / d[p][2], d[p][1] / d[p][2]};
}

}  // namespace orvelle
