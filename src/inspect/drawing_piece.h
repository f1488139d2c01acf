#pragma once

#include <opencv2/core.hpp>
#include <vector>

namespace orvelle {

// One piece of a reference drawing in inches (Y up): a straight line from
// `start` to `end`, or an arc about `centre` from `start_angle` sweeping
// `sweep` radians (counter-clockwise positive; 2 pi for a whole circle).
struct DrawingPiece {
    enum class Kind { line, arc };
    Kind kind = Kind::line;
    cv::Point2d start;
    cv::Point2d end;
    cv::Point2d centre;
    double radius = 0;
    double start_angle = 0;
    double sweep = 0;
    // Above 0 for the straight pieces a curve (a spline, an ellipse) was
    // flattened into: one number for all of them, judged as one feature.
    int curve = 0;

    static DrawingPiece line(cv::Point2d from, cv::Point2d to);
    static DrawingPiece arc(cv::Point2d centre, double radius, double start_angle, double sweep);
    bool full_circle() const;
    double length() const;
    // The same piece run the other way.
    DrawingPiece reversed() const;
};

// The closest point of a piece to `p`, with where along it (0 at start, 1 at
// end) and the unit normal pointing to the right of the piece's direction.
struct PieceProjection {
    cv::Point2d point;
    double along = 0;
    cv::Point2d right;
    double distance = 0;
};
PieceProjection project_on_piece(const DrawingPiece& piece, const cv::Point2d& p);

// Points along the piece no farther apart than `step` and within `chord`
// of it, start and end included.
std::vector<cv::Point2d> piece_points(const DrawingPiece& piece, double step, double chord);

}  // namespace orvelle
