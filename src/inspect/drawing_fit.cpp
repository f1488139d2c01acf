/*
 * Lays a traced part on its drawing by finding the turn, shift and optional mirroring that bring
 * the points onto the pieces. fit_drawing compares the area moments of the part and of the drawing
 * to get starting poses, improves each on a thinned set of points, and keeps the one with the
 * smallest spread before a last pass on all points. refine_pose repeats step, which pairs points
 * with their nearest pieces afresh and solves a small linear system for the correction. Refinement
 * leaves the mirroring alone, so both sides have to be tried as separate starts.
 */
#include "inspect/drawing_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvelle {

// The flip comes before the turn, so angle and shift act on the already mirrored point. With
// mirrored set, a quarter turn and shift (1, 0), the point (2, 3) becomes (2, -3) and lands on (4,
// 2).
cv::Point2d DrawingPose::apply(const cv::Point2d& p) const {
    const double y = mirrored ? -p.y : p.y;
    const double c = std::cos(angle), s = std::sin(angle);
    return {c * p.x - s * y + shift.x, s * p.x + c * y + shift.y};
}

namespace {

// Area, centroid and orientation of the material between closed loops
// (the first the outline, the rest openings), from Green's theorem.
struct ShapeMoments {
    double area = 0;
    cv::Point2d centroid;
    double axis = 0;        // radians
    double elongation = 0;  // 0 for a shape with no main axis
};

// Sums the signed triangles that each edge forms with the origin. For the unit square this gives
// area 1, centroid (0.5, 0.5) and a second moment of 1/3 in x, which is 1/12 about the centroid.
ShapeMoments moments_of(const std::vector<std::vector<cv::Point2d>>& loops) {
    double a = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (std::size_t l = 0; l < loops.size(); ++l) {
        double la = 0, lx = 0, ly = 0, lxx = 0, lyy = 0, lxy = 0;
        const auto& poly = loops[l];
        for (std::size_t i = 0; i < poly.size(); ++i) {
            const cv::Point2d& p = poly[i];
            // The modulus closes the loop, so the last point need not repeat the first.
            const cv::Point2d& q = poly[(i + 1) % poly.size()];
            const double cross = p.x * q.y - q.x * p.y;
            la += cross / 2;
            lx += (p.x + q.x) * cross / 6;
            ly += (p.y + q.y) * cross / 6;
            lxx += (p.x * p.x + p.x * q.x + q.x * q.x) * cross / 12;
            lyy += (p.y * p.y + p.y * q.y + q.y * q.y) * cross / 12;
            lxy += (p.x * q.y + 2 * p.x * p.y + 2 * q.x * q.y + q.x * p.y) * cross / 24;
        }
        // The outline adds, the openings take away, whatever their sense.
        const double sign = ((la >= 0) == (l == 0)) ? 1.0 : -1.0;
        // An outline of area 4 counts as +4 and an opening of area 1 as -1 in either sense, which
        // leaves 3. This relies on the outline being the first loop.
        a += sign * la, sx += sign * lx, sy += sign * ly;
        sxx += sign * lxx, syy += sign * lyy, sxy += sign * lxy;
    }
    ShapeMoments m;
    // All sums change sign together, so the ratios below, and with them the centroid, stay as they
    // were.
    if (a < 0) a = -a, sx = -sx, sy = -sy, sxx = -sxx, syy = -syy, sxy = -sxy;
    m.area = a;
    // No loops or no area leave centroid, axis and elongation at zero and avoid a division by
    // zero.
    if (a <= 0) return m;
    m.centroid = {sx / a, sy / a};
    const double mxx = sxx / a - m.centroid.x * m.centroid.x;
    const double myy = syy / a - m.centroid.y * m.centroid.y;
    const double mxy = sxy / a - m.centroid.x * m.centroid.y;
    // The axis is known only up to half a turn. A 2 by 1 rectangle lying along x has moments 1/3
    // and 1/12, so its axis is 0 and its elongation 0.25 / 0.4167 = 0.6.
    m.axis = 0.5 * std::atan2(2 * mxy, mxx - myy);
    const double spread = std::hypot(mxx - myy, 2 * mxy);
    m.elongation = (mxx + myy) > 0 ? spread / (mxx + myy) : 0;
    return m;
}

// Works on its own copy because nth_element reorders it. An even count gives the upper middle
// value: 3 for {1, 2, 3, 4}.
double median_of(std::vector<double> values) {
    if (values.empty()) return 0;
    const auto middle = values.begin() + values.size() / 2;
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// The signed distance r grows when the point moves along `normal`; step relies on that pairing of
// signs.
struct Residual {
    double r = 0;
    cv::Point2d normal;
    cv::Point2d at;  // the point in the drawing frame
};

Residual residual_of(const ReferenceIndex& index, const cv::Point2d& p) {
    const NearestPiece nearest = index.nearest(p);
    Residual result;
    result.at = p;
    const PieceProjection& pr = nearest.projection;
    const bool at_end = pr.along <= 0.0 || pr.along >= 1.0;
    // Beyond an end the piece's own normal no longer points at the closest point, so the direction
    // to that point is used and r is positive. The small limit avoids dividing by a zero distance.
    if (at_end && pr.distance > 1e-12) {
        result.normal = (p - pr.point) * (1.0 / pr.distance);
        result.r = pr.distance;
    } else {
        result.normal = pr.right;
        result.r = pr.right.dot(p - pr.point);
    }
    return result;
}

// One Gauss-Newton step of the weighted point-to-piece fit.
DrawingPose step(const ReferenceIndex& index, const std::vector<FitPoint>& points,
                 const DrawingPose& pose, FitKind kind, double* score) {
    std::vector<Residual> residuals;
    residuals.reserve(points.size());
    cv::Point2d centre(0, 0);
    for (const FitPoint& fp : points) {
        residuals.push_back(residual_of(index, pose.apply(fp.point)));
        centre += residuals.back().at;
    }
    // Corrections turn about the mean of the points, which keeps turn and shift from being mixed
    // up for a part far from the origin. The maximum guards an empty list.
    centre *= 1.0 / std::max<std::size_t>(1, points.size());
    std::vector<double> magnitudes;
    for (const Residual& r : residuals) magnitudes.push_back(std::abs(r.r));
    // The factor makes the median magnitude comparable to a standard deviation for normally
    // distributed errors, while a few far points hardly move it.
    const double spread = 1.4826 * median_of(magnitudes);
    // The score belongs to the pose passed in, not to the one returned.
    if (score) *score = spread;
    // Tukey's biweight: points beyond `cut` (a defect, a burr, a wrong
    // match) take no part; the floor keeps every point of a clean part in.
    const double cut = std::max(0.003, 4.685 * spread);
    cv::Matx33d normal = cv::Matx33d::zeros();
    cv::Vec3d rhs(0, 0, 0);
    for (std::size_t i = 0; i < residuals.size(); ++i) {
        const Residual& r = residuals[i];
        double w = 0;
        if (kind == FitKind::best) {
            // With a spread of 0.002 the cut is 0.00937; a point half that far off gets u = 0.5
            // and weight 0.75 squared, 0.5625.
            const double u = r.r / cut;
            w = std::abs(u) < 1 ? (1 - u * u) * (1 - u * u) : 0.0;
        } else {
            // An L8 fit of the deviations over their tolerances stands in
            // for the largest one: weights |e|^6 / tol^2.
            const double e = r.r / points[i].tolerance;
            // At tolerance 0.005 a deviation of 0.005 weighs 40000 and one of 0.010 weighs 64
            // times as much. The floor on |e| keeps a weight above zero for points exactly on the
            // drawing. Tolerances must be above zero, as they divide here.
            w = std::pow(std::max(std::abs(e), 1e-3), 6) /
                (points[i].tolerance * points[i].tolerance);
        }
        if (w <= 0) continue;
        const cv::Point2d v = r.at - centre;
        // How r changes with a shift in x, a shift in y and a small turn about the centre. For v =
        // (2, 0) and normal (0, 1) the last entry is 2, so a turn of 0.001 raises r by 0.002.
        const cv::Vec3d a(r.normal.x, r.normal.y, r.normal.x * -v.y + r.normal.y * v.x);
        normal += w * a * a.t();
        rhs += -w * r.r * a;
    }
    // SVD still gives a usable step when the matrix is singular, as for a round part whose turn
    // changes no residual, or when no point has weight.
    const cv::Vec3d x = normal.solve(rhs, cv::DECOMP_SVD);
    DrawingPose next = pose;
    const double c = std::cos(x[2]), s = std::sin(x[2]);
    // The correction turns about `centre`, not the origin, so the old shift has to be swung around
    // that centre before the new shift is added.
    const cv::Point2d t = pose.shift - centre;
    next.angle = pose.angle + x[2];
    next.shift =
        centre + cv::Point2d(c * t.x - s * t.y, s * t.x + c * t.y) + cv::Point2d(x[0], x[1]);
    return next;
}

}  // namespace

DrawingPose refine_pose(const ReferenceIndex& index, const std::vector<FitPoint>& points,
                        DrawingPose pose, FitKind kind, int iterations) {
    for (int i = 0; i < iterations; ++i) {
        const DrawingPose next = step(index, points, pose, kind, nullptr);
        // A turn counts as the movement of a point ten inches away, so both parts of the change
        // can share one limit.
        const double moved = std::hypot(next.shift.x - pose.shift.x, next.shift.y - pose.shift.y) +
                             std::abs(next.angle - pose.angle) * 10;
        pose = next;
        if (moved < 1e-6) break;
    }
    return pose;
}

// Always returns a pose, however poor the match, so judging the fit is left to the caller.
// `contours` must hold the outline first, as moments_of expects.
DrawingPose fit_drawing(const ReferenceIndex& index, const std::vector<FitPoint>& points,
                        const std::vector<std::vector<cv::Point2d>>& contours, FitKind kind) {
    std::vector<std::vector<cv::Point2d>> reference;
    for (const ReferenceLoop& loop : index.drawing().loops) reference.push_back(loop.polygon);
    const ShapeMoments target = moments_of(reference);
    // A few hundred points are enough to tell the candidates apart.
    std::vector<FitPoint> coarse;
    // 1000 points give a stride of 2 and 500 coarse points; fewer than 800 are all used.
    const std::size_t stride = std::max<std::size_t>(1, points.size() / 400);
    for (std::size_t i = 0; i < points.size(); i += stride) coarse.push_back(points[i]);

    DrawingPose best;
    double best_score = std::numeric_limits<double>::max();
    for (const bool mirrored : {false, true}) {
        std::vector<std::vector<cv::Point2d>> seen = contours;
        if (mirrored) {
            // Flipped as apply would flip them, so the axis and centroid are those of the part as
            // the pose sees it.
            for (auto& contour : seen)
                for (cv::Point2d& p : contour) p.y = -p.y;
        }
        const ShapeMoments shape = moments_of(seen);
        // An elongated shape has two ways along its axis (and two more should
        // the axis fall across); a round one is tried every 15 degrees.
        const bool axes = target.elongation > 0.05 && shape.elongation > 0.05;
        const int turns = axes ? 4 : 24;
        for (int k = 0; k < turns; ++k) {
            DrawingPose pose;
            pose.mirrored = mirrored;
            // If the part's axis lies at 30 degrees and the drawing's at 80, the starts are 50,
            // 140, 230 and 320 degrees.
            pose.angle = (axes ? target.axis - shape.axis : 0.0) + k * 2 * CV_PI / turns;
            pose.shift = {0, 0};
            // The centroid was measured on flipped contours and apply flips again, so y is negated
            // first to cancel one of the two. The shift must still be zero here.
            const cv::Point2d moved = pose.apply(
                mirrored ? cv::Point2d(shape.centroid.x, -shape.centroid.y) : shape.centroid);
            pose.shift = target.centroid - moved;
            pose = refine_pose(index, coarse, pose, FitKind::best, 15);
            double score = 0;
            // Called only for the score of the refined pose; the further step it returns is
            // dropped.
            step(index, coarse, pose, FitKind::best, &score);
            if (score < best_score) best_score = score, best = pose;
        }
    }
    best = refine_pose(index, points, best, FitKind::best, 30);
    // Starts from the robust result because the steep tolerance weights would let far points steer
    // a rough pose.
    if (kind == FitKind::tolerance) best = refine_pose(index, points, best, kind, 30);
    return best;
}

}  // namespace orvelle
