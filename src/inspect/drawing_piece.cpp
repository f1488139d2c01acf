/*
 * Geometry of the lines and arcs that make up a drawing: building, reversing, projecting onto and
 * sampling them. The factories fill the fields that the projection and sampling functions read,
 * and arcs get their end points from their angles. The right-hand normal follows the direction of
 * travel, so reversing a piece also turns its normal around.
 */
#include "inspect/drawing_piece.h"

#include <algorithm>
#include <cmath>

namespace orvelle {

namespace {

constexpr double kTwoPi = 2 * CV_PI;

cv::Point2d on_circle(cv::Point2d centre, double radius, double angle) {
    return centre + radius * cv::Point2d(std::cos(angle), std::sin(angle));
}

double norm_of(cv::Point2d v) { return std::hypot(v.x, v.y); }

}  // namespace

DrawingPiece DrawingPiece::line(cv::Point2d from, cv::Point2d to) {
    DrawingPiece piece;
    piece.kind = Kind::line;
    piece.start = from;
    piece.end = to;
    return piece;
}

DrawingPiece DrawingPiece::arc(cv::Point2d centre, double radius, double start_angle,
                               double sweep) {
    DrawingPiece piece;
    piece.kind = Kind::arc;
    piece.centre = centre;
    piece.radius = radius;
    piece.start_angle = start_angle;
    piece.sweep = sweep;
    piece.start = on_circle(centre, radius, start_angle);
    piece.end = on_circle(centre, radius, start_angle + sweep);
    return piece;
}

// Counts a whole turn in either sense; the small margin absorbs rounding in the sweep.
bool DrawingPiece::full_circle() const {
    return kind == Kind::arc && std::abs(std::abs(sweep) - kTwoPi) < 1e-9;
}

double DrawingPiece::length() const {
    return kind == Kind::line ? norm_of(end - start) : radius * std::abs(sweep);
}

// An arc from 0 sweeping a quarter turn becomes one from a quarter turn sweeping back by the same
// amount.
DrawingPiece DrawingPiece::reversed() const {
    DrawingPiece piece =
        kind == Kind::line ? line(end, start) : arc(centre, radius, start_angle + sweep, -sweep);
    // The stored ends are swapped instead of kept as recomputed from the angles, so ends shared
    // exactly with neighbouring pieces stay identical.
    piece.start = end;
    piece.end = start;
    // The factories leave `curve` at 0, so the piece would otherwise drop out of its flattened
    // curve.
    piece.curve = curve;
    return piece;
}

PieceProjection project_on_piece(const DrawingPiece& piece, const cv::Point2d& p) {
    PieceProjection result;
    if (piece.kind == DrawingPiece::Kind::line) {
        const cv::Point2d d = piece.end - piece.start;
        const double length2 = d.dot(d);
        const double t =
            length2 > 0 ? std::clamp((p - piece.start).dot(d) / length2, 0.0, 1.0) : 0.0;
        result.point = piece.start + t * d;
        result.along = t;
        const double length = std::sqrt(length2);
        // A line running along +x has its right at (0, -1). A line of no length has no direction
        // and gets a zero normal.
        result.right = length > 0 ? cv::Point2d(d.y / length, -d.x / length) : cv::Point2d(0, 0);
    } else {
        const cv::Point2d v = p - piece.centre;
        double angle = std::atan2(v.y, v.x) - piece.start_angle;
        // The angle from the start in the sense of the sweep, in [0, 2 pi).
        if (piece.sweep < 0) angle = -angle;
        angle = std::fmod(angle, kTwoPi);
        // fmod keeps the sign of its argument, so -90 degrees has to be brought up to 270.
        if (angle < 0) angle += kTwoPi;
        const double span = std::abs(piece.sweep);
        if (angle > span) {
            // Past an end: the nearer of the two.
            const double past_end = angle - span;
            // For a sweep of 90 degrees, a point at 270 is 180 past the end but only 90 before the
            // start, so it goes to the start.
            const double before_start = kTwoPi - angle;
            angle = past_end < before_start ? span : 0.0;
        }
        const double direction = piece.sweep < 0 ? -1.0 : 1.0;
        const double at = piece.start_angle + direction * angle;
        result.point = on_circle(piece.centre, piece.radius, at);
        result.along = span > 0 ? angle / span : 0.0;
        // Right of a counter-clockwise arc is away from its centre.
        const cv::Point2d radial(std::cos(at), std::sin(at));
        // Run clockwise, the arc has its centre on the right, so the normal points inwards.
        result.right = direction > 0 ? radial : -radial;
    }
    result.distance = norm_of(p - result.point);
    return result;
}

std::vector<cv::Point2d> piece_points(const DrawingPiece& piece, double step, double chord) {
    int count = 1;
    if (piece.kind == DrawingPiece::Kind::line) {
        count = std::max(1, static_cast<int>(std::ceil(piece.length() / step)));
    } else {
        // Chord error r (1 - cos(a / 2)) within `chord`.
        const double by_chord =
            chord < piece.radius ? 2 * std::acos(1 - chord / piece.radius) : CV_PI / 2;
        const double by_step = step / std::max(piece.radius, 1e-12);
        // The stricter limit wins. With radius 1, chord 0.005 and a wide step, the angle is about
        // 0.2 and a full circle gets 32 pieces. The floor holds a full circle to 62832 pieces.
        const double largest = std::max(std::min(by_chord, by_step), 1e-4);
        count = std::max(2, static_cast<int>(std::ceil(std::abs(piece.sweep) / largest)));
    }
    std::vector<cv::Point2d> points;
    points.reserve(count + 1);
    for (int i = 0; i <= count; ++i) {
        const double t = static_cast<double>(i) / count;
        if (piece.kind == DrawingPiece::Kind::line) {
            points.push_back(piece.start + t * (piece.end - piece.start));
        } else {
            points.push_back(
                on_circle(piece.centre, piece.radius, piece.start_angle + t * piece.sweep));
        }
    }
    // Replaces the computed ends with the stored ones, so rounding opens no gap between
    // neighbouring pieces.
    points.front() = piece.start;
    points.back() = piece.end;
    return points;
}

}  // namespace orvelle
