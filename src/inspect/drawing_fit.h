#pragma once

#include <functional>
#include <opencv2/core.hpp>
#include <vector>

#include "inspect/reference_index.h"

namespace orvelle {

// Where a traced part lies on its drawing: traced point p (inches, Y up) goes
// to R(angle) * (p.x, mirrored ? -p.y : p.y) + shift in the drawing's frame.
struct DrawingPose {
    bool mirrored = false;  // the part lies face down
    double angle = 0;       // radians, counter-clockwise
    cv::Point2d shift;
    cv::Point2d apply(const cv::Point2d& p) const;
};

// How the drawing is laid on the part: the robust least-squares fit (points
// far off the drawing, a defect, do not pull it), or the fit that makes the
// largest deviation relative to each point's tolerance smallest.
enum class FitKind { best, tolerance };

// A traced point to fit, with its tolerance (for the tolerance fit).
struct FitPoint {
    cv::Point2d point;
    double tolerance = 0.005;
};

// Finds the pose from any place, angle and side: both sides and the turns
// the shapes' axes allow are tried from their centroids, each refined by
// the robust fit, and the one that fits best kept; then refined on all
// points with the fit asked for. `outline` and `openings` are the traced
// part's closed contours, for its centroid and axes.
DrawingPose fit_drawing(const ReferenceIndex& index, const std::vector<FitPoint>& points,
                        const std::vector<std::vector<cv::Point2d>>& contours, FitKind kind);

// The robust or tolerance refinement alone from a pose already near.
DrawingPose refine_pose(const ReferenceIndex& index, const std::vector<FitPoint>& points,
                        DrawingPose pose, FitKind kind, int iterations);

}  // namespace orvelle
