#include "processing/outline_fit.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "processing/circle_fit.h"
#include "processing/line_fit.h"
#include "processing/outline_simplify.h"
#include "processing/parts.h"

namespace orvelle {

namespace {

constexpr double kTwoPi = 2 * CV_PI;

// Below this a run's ends count as one point.
constexpr double kSamePoint = 1e-12;

// A line that fits a run of points is preferred unless an arc reaches
// clearly farther: an arc also follows a straight edge for a while and a
// little way round its corner.
constexpr double kArcPreference = 0.125;

// Where a line runs into an arc (or two arcs meet) with less than this gap
// between them, in tolerances, they are taken as touching, and the pieces
// meet at the touching point so that the outline stays smooth there.
constexpr double kTangentGap = 2.0;

double wrap_angle(double angle) {
    angle = std::fmod(angle, kTwoPi);
    return angle < 0 ? angle + kTwoPi : angle;
}

double cross(const cv::Point2d& a, const cv::Point2d& b) { return a.x * b.y - a.y * b.x; }

double length(const cv::Point2d& v) { return std::hypot(v.x, v.y); }

double distance_to_segment(const cv::Point2d& p, const cv::Point2d& a, const cv::Point2d& b) {
    const cv::Point2d ab = b - a;
    const double squared = ab.dot(ab);
    const double t = squared > 0 ? std::clamp((p - a).dot(ab) / squared, 0.0, 1.0) : 0.0;
    return length(p - (a + ab * t));
}

// One line or arc of a polyline with its geometry worked out once, so that
// checking thousands of points against it costs no trigonometry.
class Piece {
  public:
    Piece(const cv::Point2d& start, const cv::Point2d& end, double bulge)
        : start_(start), end_(end) {
        if (bulge == 0 || length(end - start) <= kSamePoint) return;
        const ArcGeometry arc = arc_geometry(start, end, bulge);
        arc_ = true;
        centre_ = arc.centre;
        radius_ = arc.radius;
        // A clockwise arc from start to end is the counter-clockwise one
        // from end to start.
        from_ = (arc.sweep > 0 ? start : end) - centre_;
        to_ = (arc.sweep > 0 ? end : start) - centre_;
        major_ = std::fabs(arc.sweep) > CV_PI;
    }

    double distance(const cv::Point2d& p) const {
        if (!arc_) return distance_to_segment(p, start_, end_);
        const cv::Point2d v = p - centre_;
        if (within_sweep(v)) return std::fabs(std::sqrt(v.dot(v)) - radius_);
        return std::min(length(p - start_), length(p - end_));
    }

  private:
    // Whether the ray from the centre through `v` crosses the arc.
    bool within_sweep(const cv::Point2d& v) const {
        if (major_) return !(cross(to_, v) > 0 && cross(v, from_) > 0);
        return cross(from_, v) >= 0 && cross(v, to_) >= 0;
    }

    cv::Point2d start_, end_;
    bool arc_ = false;
    bool major_ = false;
    cv::Point2d centre_, from_, to_;
    double radius_ = 0;
};

std::vector<Piece> pieces_of(const std::vector<OutlineVertex>& vertices) {
    std::vector<Piece> pieces;
    pieces.reserve(vertices.size());
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        pieces.emplace_back(vertices[i].point, vertices[(i + 1) % vertices.size()].point,
                            vertices[i].bulge);
    }
    return pieces;
}

// A straight line (a point on it and its unit direction) or a circle.
struct Primitive {
    bool arc = false;
    cv::Point2d point;
    cv::Point2d direction;
    cv::Point2d centre;
    double radius = 0;
};

// The points of a closed contour with runs addressed by a start index and a
// count of steps, wrapping round the end.
class Loop {
  public:
    explicit Loop(const std::vector<cv::Point2d>& points) : points_(points) {}
    // Points kept from a longer source loop: `positions` are their indices
    // there, so that runs are compared by how much of the source they span.
    Loop(const std::vector<cv::Point2d>& points, const std::vector<std::size_t>& positions,
         std::size_t source_size)
        : points_(points), positions_(&positions), source_size_(source_size) {}
    std::size_t size() const { return points_.size(); }
    // Source points passed by `steps` steps from `start`.
    std::size_t span(std::size_t start, std::size_t steps) const {
        if (!positions_ || steps == 0) return steps;
        if (steps >= size()) return source_size_;
        const std::size_t from = (*positions_)[start % size()];
        const std::size_t to = (*positions_)[(start + steps) % size()];
        return (to + source_size_ - from) % source_size_;
    }
    const cv::Point2d& at(std::size_t index) const { return points_[index % points_.size()]; }
    std::vector<cv::Point2d> run(std::size_t start, std::size_t steps) const {
        std::vector<cv::Point2d> out;
        out.reserve(steps + 1);
        for (std::size_t k = 0; k <= steps; ++k) out.push_back(at(start + k));
        return out;
    }

  private:
    const std::vector<cv::Point2d>& points_;
    const std::vector<std::size_t>* positions_ = nullptr;
    std::size_t source_size_ = 0;
};

// Least-squares line (principal axis) of the points.
Primitive least_squares_line(const std::vector<cv::Point2d>& points) {
    const AxisFit axis = principal_axis(points);
    return Primitive{false, axis.mean, axis.direction, {}, 0};
}

// The least-squares line when all points lie within the tolerance of it.
std::optional<Primitive> fit_line(const std::vector<cv::Point2d>& points, double tolerance) {
    const Primitive line = least_squares_line(points);
    for (const cv::Point2d& p : points) {
        if (std::fabs(cross(p - line.point, line.direction)) > tolerance) return std::nullopt;
    }
    return line;
}

// Whether the arc of `circle` through the points strays from its chord by
// more than the tolerance. A flatter one is a line to any cutter; taken as
// an arc, it lets a straight edge bend round the next corner, tilted.
bool bends(const std::vector<cv::Point2d>& points, const Primitive& circle, double tolerance) {
    const cv::Point2d chord = points.back() - points.front();
    const double c = length(chord);
    if (c <= kSamePoint) return true;
    const double middle_side = cross(chord, points[points.size() / 2] - points.front());
    const double centre_side = cross(chord, circle.centre - points.front());
    if ((middle_side > 0) == (centre_side > 0)) return true;  // more than half a turn
    const double r = circle.radius;
    return r - std::sqrt(std::max(0.0, r * r - c * c / 4)) > tolerance;
}

std::optional<Primitive> fit_arc(const std::vector<cv::Point2d>& points, double tolerance) {
    if (points.size() < 3) return std::nullopt;
    const std::optional<CircleFit> circle = fit_circle(points);
    if (!circle || circle->max_deviation > tolerance) return std::nullopt;
    return Primitive{true, {}, {}, circle->centre, circle->radius};
}

// An arc through the points that bends clearly enough to be one.
std::optional<Primitive> fit_bending_arc(const std::vector<cv::Point2d>& points, double tolerance) {
    std::optional<Primitive> arc = fit_arc(points, tolerance);
    if (arc && !bends(points, *arc, tolerance)) arc.reset();
    return arc;
}

using RunTest = std::function<bool(std::size_t start, std::size_t steps)>;

// The most steps from `start` (at most `limit`) for which `fits` holds,
// found by doubling and then halving; at least 1.
std::size_t longest_run(std::size_t start, std::size_t limit, const RunTest& fits) {
    std::size_t good = 1;
    std::size_t bad = limit + 1;
    for (std::size_t steps = 2;; steps *= 2) {
        if (steps >= limit) {
            if (fits(start, limit)) return limit;
            bad = limit;
            break;
        }
        if (!fits(start, steps)) {
            bad = steps;
            break;
        }
        good = steps;
    }
    while (bad - good > 1) {
        const std::size_t middle = (good + bad) / 2;
        (fits(start, middle) ? good : bad) = middle;
    }
    return good;
}

struct Run {
    std::size_t start = 0;
    std::size_t steps = 0;
    Primitive primitive;
};

// The longest primitive from `start` within `limit` steps: a line unless an
// arc reaches clearly farther.
Run next_run(const Loop& loop, std::size_t start, std::size_t limit, double tolerance) {
    const auto line_fits = [&](std::size_t s, std::size_t steps) {
        return fit_line(loop.run(s, steps), tolerance).has_value();
    };
    const auto arc_fits = [&](std::size_t s, std::size_t steps) {
        return fit_arc(loop.run(s, steps), tolerance).has_value();
    };
    const std::size_t line_steps = longest_run(start, limit, line_fits);
    const std::size_t arc_steps = longest_run(start, limit, arc_fits);
    const double line_reach = static_cast<double>(loop.span(start, line_steps));
    const double arc_reach = static_cast<double>(loop.span(start, arc_steps));
    const double margin = std::max(2.0, kArcPreference * line_reach);
    Run run{start, line_steps, {}};
    std::optional<Primitive> arc;
    if (arc_steps >= 2 && arc_reach > line_reach + margin &&
        (arc = fit_bending_arc(loop.run(start, arc_steps), tolerance)))
        run.steps = arc_steps;
    const std::vector<cv::Point2d> points = loop.run(start, run.steps);
    if (arc && run.steps == arc_steps) {
        run.primitive = *arc;
    } else if (const auto line = fit_line(points, tolerance)) {
        run.primitive = *line;
    } else {
        // Two points always fit; kept for safety of the contract.
        run.primitive = Primitive{false, points.front(), points.back() - points.front(), {}, 0};
        const double l = length(run.primitive.direction);
        if (l > 0) run.primitive.direction *= 1.0 / l;
    }
    return run;
}

// Greedy cover of the loop by runs starting at `start`.
std::vector<Run> cover(const Loop& loop, std::size_t start, double tolerance) {
    std::vector<Run> runs;
    const std::size_t n = loop.size();
    for (std::size_t done = 0; done < n;) {
        Run run = next_run(loop, start + done, n - done, tolerance);
        done += run.steps;
        runs.push_back(std::move(run));
    }
    // Neighbours that one primitive fits are joined (the greedy cover can
    // split an arc where it began or leave a sliver between two runs),
    // round the loop until nothing changes.
    for (bool joined_any = true; joined_any && runs.size() > 2;) {
        joined_any = false;
        for (std::size_t k = 0; k < runs.size() && runs.size() > 2; ++k) {
            const std::size_t next = (k + 1) % runs.size();
            const std::size_t steps = runs[k].steps + runs[next].steps;
            const std::vector<cv::Point2d> points = loop.run(runs[k].start, steps);
            std::optional<Primitive> joined = fit_line(points, tolerance);
            if (!joined && (runs[k].primitive.arc || runs[next].primitive.arc))
                joined = fit_bending_arc(points, tolerance);
            if (!joined) continue;
            runs[k] = Run{runs[k].start, steps, *joined};
            runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(next));
            if (next < k) --k;
            joined_any = true;
        }
    }
    return runs;
}

// The points where two primitives cross, or where they come closest when
// they miss each other (the midpoint between them), nearest first to `near`.
std::vector<cv::Point2d> meeting_points(const Primitive& a, const Primitive& b, double tolerance) {
    std::vector<cv::Point2d> out;
    if (!a.arc && !b.arc) {
        const double denominator = cross(a.direction, b.direction);
        if (std::fabs(denominator) > 1e-9) {
            const double t = cross(b.point - a.point, b.direction) / denominator;
            out.push_back(a.point + a.direction * t);
        }
        return out;
    }
    if (a.arc != b.arc) {
        const Primitive& line = a.arc ? b : a;
        const Primitive& circle = a.arc ? a : b;
        const cv::Point2d foot =
            line.point + line.direction * (circle.centre - line.point).dot(line.direction);
        const cv::Point2d offset = foot - circle.centre;
        const double gap = length(offset);
        if (std::fabs(gap - circle.radius) <= kTangentGap * tolerance && gap > 0) {
            // Touching: meet on the line at its tangent point. The arc bends
            // to pass through it; moving the line instead would shift a long
            // edge off its least-squares place by half the gap.
            out.push_back(foot);
        } else if (gap < circle.radius) {
            const double half = std::sqrt(circle.radius * circle.radius - gap * gap);
            out.push_back(foot + line.direction * half);
            out.push_back(foot - line.direction * half);
        }
        return out;
    }
    const cv::Point2d between = b.centre - a.centre;
    const double d = length(between);
    if (d <= 0) return out;
    const cv::Point2d unit = between * (1.0 / d);
    const double outer = std::fabs(d - (a.radius + b.radius));
    const double inner = std::fabs(d - std::fabs(a.radius - b.radius));
    if (std::min(outer, inner) <= kTangentGap * tolerance) {
        // Touching circles meet on the line through their centres.
        const double sign = (outer <= inner || a.radius >= b.radius) ? 1.0 : -1.0;
        const cv::Point2d on_a = a.centre + unit * (a.radius * sign);
        const double to_b = (on_a - b.centre).dot(unit) >= 0 ? 1.0 : -1.0;
        const cv::Point2d on_b = b.centre + unit * (b.radius * to_b);
        out.push_back((on_a + on_b) * 0.5);
        return out;
    }
    const double along = (d * d + a.radius * a.radius - b.radius * b.radius) / (2 * d);
    const double h2 = a.radius * a.radius - along * along;
    if (h2 < 0) return out;
    const double h = std::sqrt(h2);
    const cv::Point2d base = a.centre + unit * along;
    const cv::Point2d normal(-unit.y, unit.x);
    out.push_back(base + normal * h);
    out.push_back(base - normal * h);
    return out;
}

// The shared vertex of two neighbouring runs: where their primitives meet
// near the runs' common point, else that point itself.
cv::Point2d junction(const Primitive& before, const Primitive& after, const cv::Point2d& shared,
                     double tolerance, double reach) {
    std::optional<cv::Point2d> best;
    for (const cv::Point2d& p : meeting_points(before, after, tolerance)) {
        if (!best || length(p - shared) < length(*best - shared)) best = p;
    }
    if (best && length(*best - shared) <= reach) return *best;
    return shared;
}

// Bulge of the arc from `start` to `end` round the circle about `centre`
// (moved onto the chord's bisector, so that the arc passes through both)
// that runs on the side of `through`.
double arc_bulge(const cv::Point2d& start, const cv::Point2d& end, cv::Point2d centre,
                 const cv::Point2d& through) {
    const cv::Point2d chord = end - start;
    const double chord_length = length(chord);
    if (chord_length <= kSamePoint) return 0;
    const cv::Point2d middle = (start + end) * 0.5;
    const cv::Point2d normal(-chord.y / chord_length, chord.x / chord_length);
    centre = middle + normal * (centre - middle).dot(normal);
    const double a0 = std::atan2(start.y - centre.y, start.x - centre.x);
    const double a1 = std::atan2(end.y - centre.y, end.x - centre.x);
    const double at = std::atan2(through.y - centre.y, through.x - centre.x);
    const double counter_clockwise = wrap_angle(a1 - a0);
    const double sweep = wrap_angle(at - a0) <= counter_clockwise ? counter_clockwise
                                                                  : -(kTwoPi - counter_clockwise);
    return std::tan(sweep / 4);
}

// Bulge of the arc through three points; 0 when they lie on one line.
double three_point_bulge(const cv::Point2d& start, const cv::Point2d& through,
                         const cv::Point2d& end) {
    const std::optional<CircleFit> circle = fit_circle({start, through, end});
    if (!circle) return 0;
    return arc_bulge(start, end, circle->centre, through);
}

bool piece_holds(const std::vector<cv::Point2d>& points, const cv::Point2d& start,
                 const cv::Point2d& end, double bulge, double tolerance) {
    const Piece piece(start, end, bulge);
    return std::all_of(points.begin(), points.end(),
                       [&](const cv::Point2d& p) { return piece.distance(p) <= tolerance; });
}

// One line or arc from points[first] to points[last] that holds the points
// between them within the tolerance, as its bulge; nothing when none does.
std::optional<double> one_piece(const std::vector<cv::Point2d>& points, std::size_t first,
                                std::size_t last, std::size_t farthest, double tolerance) {
    const cv::Point2d& start = points[first];
    const cv::Point2d& end = points[last];
    const std::vector<cv::Point2d> span(points.begin() + static_cast<std::ptrdiff_t>(first),
                                        points.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    if (piece_holds(span, start, end, 0, tolerance)) return 0.0;
    if (const std::optional<CircleFit> circle = fit_circle(span)) {
        const double bulge = arc_bulge(start, end, circle->centre, points[farthest]);
        if (bulge != 0 && piece_holds(span, start, end, bulge, tolerance)) return bulge;
    }
    const double bulge = three_point_bulge(start, points[farthest], end);
    if (bulge != 0 && piece_holds(span, start, end, bulge, tolerance)) return bulge;
    return std::nullopt;
}

// Lines and arcs from `start` to `end` (both source points) that hold the
// points between them within the tolerance: one line, one arc, or two
// halves split at the point farthest from the chord. Neighbouring points
// are joined by a line whatever the tolerance: at coordinates whose
// arithmetic overflows, no piece holds even its own ends. The halves wait
// on a stack of their own, as a split may take off one point at a time.
void fit_between(const std::vector<cv::Point2d>& points, std::size_t first, std::size_t last,
                 double tolerance, std::vector<OutlineVertex>& out) {
    std::vector<std::pair<std::size_t, std::size_t>> pending{{first, last}};
    while (!pending.empty()) {
        const auto [from, to] = pending.back();
        pending.pop_back();
        if (to - from < 2) {
            out.push_back({points[from], 0});
            continue;
        }
        std::size_t farthest = from + 1;
        double worst = -1;
        for (std::size_t i = from + 1; i < to; ++i) {
            const double d = distance_to_segment(points[i], points[from], points[to]);
            if (d > worst) {
                worst = d;
                farthest = i;
            }
        }
        if (const std::optional<double> bulge = one_piece(points, from, to, farthest, tolerance)) {
            out.push_back({points[from], *bulge});
            continue;
        }
        // The first half's pieces come first.
        pending.push_back({farthest, to});
        pending.push_back({from, farthest});
    }
}

// The circle of the whole contour when every point lies within the
// tolerance of it and the contour goes once round it (a thin sliver along
// an arc fits a circle too, but is no circle).
std::optional<OutlineCircle> whole_circle(const std::vector<cv::Point2d>& points,
                                          double tolerance) {
    const std::optional<CircleFit> circle = fit_circle(points);
    if (!circle || circle->max_deviation > tolerance) return std::nullopt;
    double winding = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const cv::Point2d a = points[i] - circle->centre;
        const cv::Point2d b = points[(i + 1) % points.size()] - circle->centre;
        winding += std::atan2(cross(a, b), a.dot(b));
    }
    if (std::fabs(winding) < CV_PI) return std::nullopt;
    return OutlineCircle{circle->centre, circle->radius};
}

// Source points without repeats (a repeated point has no direction).
std::vector<cv::Point2d> distinct_points(const std::vector<cv::Point2d>& contour) {
    std::vector<cv::Point2d> points;
    points.reserve(contour.size());
    for (const cv::Point2d& p : contour) {
        if (points.empty() || length(p - points.back()) > kSamePoint) points.push_back(p);
    }
    while (points.size() > 1 && length(points.front() - points.back()) <= kSamePoint)
        points.pop_back();
    return points;
}

// Pieces through the source points round the whole loop.
void through_source_points(const std::vector<cv::Point2d>& points, double tolerance,
                           std::vector<OutlineVertex>& out) {
    std::vector<cv::Point2d> closed = points;
    closed.push_back(points.front());
    fit_between(closed, 0, closed.size() / 2, tolerance, out);
    fit_between(closed, closed.size() / 2, closed.size() - 1, tolerance, out);
}

// Whether every point lies within the tolerance of the shape. The points
// run round the outline in the pieces' order, so the search starts at the
// piece the last point was near and looks at its neighbours before the rest.
bool all_within(const std::vector<cv::Point2d>& points, const OutlineShape& shape,
                double tolerance) {
    if (shape.circle) {
        return std::all_of(points.begin(), points.end(), [&](const cv::Point2d& p) {
            return std::fabs(length(p - shape.circle->centre) - shape.circle->radius) <= tolerance;
        });
    }
    const std::vector<Piece> pieces = pieces_of(shape.vertices);
    const std::size_t n = pieces.size();
    if (n == 0) return points.empty();
    std::size_t at = 0;
    for (const cv::Point2d& p : points) {
        bool near = false;
        for (std::size_t step = 0; step < n && !near; ++step) {
            // at, at+1, at-1, at+2, at-2, ...
            const std::size_t offset = (step + 1) / 2;
            const std::size_t i = step % 2 == 1 ? (at + offset) % n : (at + n - offset % n) % n;
            if (pieces[i].distance(p) <= tolerance) {
                near = true;
                at = i;
            }
        }
        if (!near) return false;
    }
    return true;
}

}  // namespace

ArcGeometry arc_geometry(const cv::Point2d& start, const cv::Point2d& end, double bulge) {
    const cv::Point2d chord = end - start;
    const double c = length(chord);
    const cv::Point2d left(-chord.y / c, chord.x / c);
    ArcGeometry arc;
    arc.centre = (start + end) * 0.5 + left * (c * (1 - bulge * bulge) / (4 * bulge));
    arc.radius = c * (1 + bulge * bulge) / (4 * std::fabs(bulge));
    arc.start_angle = std::atan2(start.y - arc.centre.y, start.x - arc.centre.x);
    arc.sweep = 4 * std::atan(bulge);
    return arc;
}

double distance_to_piece(const cv::Point2d& p, const cv::Point2d& start, const cv::Point2d& end,
                         double bulge) {
    return Piece(start, end, bulge).distance(p);
}

namespace {

// A line's unit normal pointing to the side of `toward`.
cv::Point2d normal_toward(const Primitive& line, const cv::Point2d& toward) {
    cv::Point2d normal(-line.direction.y, line.direction.x);
    if ((toward - line.point).dot(normal) < 0) normal = -normal;
    return normal;
}

// A rounding between two straight edges is a fillet: a circle touching
// both. A circle fitted freely to the rounding's own points (a pixel or so
// apart, over less than a quarter turn) takes its radius from their slight
// curvature, which a few hundredths of a pixel of edge ripple change by a
// percent. Held tangent to the two long edges, whose places are well known,
// the radius follows from how far the rounding lies from their corner,
// which the edges fix far better. `arc` stays as it is when an edge does not touch it,
// the edges are parallel, or the fillet would not hold the points.
Primitive fillet_between(const std::vector<cv::Point2d>& own, const Primitive& arc,
                         const Primitive& before, const Primitive& after, double tolerance) {
    if (before.arc || after.arc) return arc;
    const auto touches = [&](const Primitive& line) {
        const double gap = std::fabs(cross(arc.centre - line.point, line.direction));
        return std::fabs(gap - arc.radius) <= kTangentGap * tolerance;
    };
    if (!touches(before) || !touches(after)) return arc;
    // The centre at radius r solves n1.c = n1.p1 + r and n2.c = n2.p2 + r:
    // c = base + r * along.
    const cv::Point2d n1 = normal_toward(before, arc.centre);
    const cv::Point2d n2 = normal_toward(after, arc.centre);
    const double det = cross(n1, n2);
    if (std::fabs(det) < 1e-3) return arc;
    const auto solve = [&](double a, double b) {
        return cv::Point2d((a * n2.y - b * n1.y) / det, (n1.x * b - n2.x * a) / det);
    };
    const cv::Point2d base = solve(n1.dot(before.point), n2.dot(after.point));
    const cv::Point2d along = solve(1, 1);
    // Seen from the centre, the tangent points lie toward -n1 and -n2; a
    // point outside that angle belongs to an edge.
    const auto beyond_tangents = [&](const cv::Point2d& v) {
        return cross(n1, v) * cross(n1, n2) > 0 || cross(n2, v) * cross(n2, n1) > 0;
    };
    // Gauss-Newton on the radius alone, over the points between the two
    // tangent points (the edges' own points beyond them are no part of it).
    double r = arc.radius;
    for (int round = 0; round < 8; ++round) {
        const cv::Point2d centre = base + along * r;
        double num = 0, den = 0;
        for (const cv::Point2d& p : own) {
            const cv::Point2d v = p - centre;
            if (beyond_tangents(v)) continue;
            const double d = length(v);
            if (d <= kSamePoint) continue;
            const double slope = -v.dot(along) / d - 1;
            num += (d - r) * slope;
            den += slope * slope;
        }
        if (den <= 0) return arc;
        const double step = num / den;
        r -= step;
        if (std::fabs(step) < 1e-9 * std::max(1.0, r)) break;
    }
    if (!(r > 0)) return arc;
    const Primitive fillet{true, {}, {}, base + along * r, r};
    for (const cv::Point2d& p : own) {
        const cv::Point2d v = p - fillet.centre;
        if (!beyond_tangents(v) && std::fabs(length(v) - r) > tolerance) return arc;
    }
    return fillet;
}

// Lines and arcs round a closed loop of distinct source points (at least
// three) that fits no single circle. The runs are found on the key points
// (indices into the source, in order) within `fit_tolerance`; every source
// point is held within `tolerance`. With `refine`, a run whose primitive
// does not hold its source points is not cut up: its source points are
// marked there instead, and nothing is returned, so that
// the caller can fit again with every one of them as a key.
std::optional<OutlineShape> fit_loop(const std::vector<cv::Point2d>& source,
                                     const std::vector<std::size_t>& keys, double fit_tolerance,
                                     double tolerance, std::vector<char>* refine = nullptr) {
    OutlineShape shape;
    std::vector<cv::Point2d> points;
    points.reserve(keys.size());
    for (std::size_t i : keys) points.push_back(source[i]);
    const Loop loop(points, keys, source.size());
    const std::size_t n = points.size();
    // The source points from key `start` to `steps` keys on, both ends
    // included.
    const auto source_run = [&](std::size_t start, std::size_t steps) {
        const std::size_t from = keys[start % n];
        std::size_t count = (keys[(start + steps) % n] + source.size() - from) % source.size();
        if (count == 0 && steps > 0) count = source.size();
        return Loop(source).run(from, count);
    };
    // Start where the first run from point 0 ends: a corner or the end of a
    // curve, rather than the middle of an edge.
    const std::size_t start = next_run(loop, 0, n, fit_tolerance).steps % n;
    std::vector<Run> runs = cover(loop, start, fit_tolerance);
    const auto mark = [&](std::size_t from_key, std::size_t steps) {
        const std::size_t from = keys[from_key % n];
        const std::size_t span = loop.span(from_key, steps);
        for (std::size_t i = 0; i <= span; ++i) (*refine)[(from + i) % source.size()] = 1;
    };
    if (runs.size() < 2 && refine) {
        mark(0, n);
        return std::nullopt;
    }
    if (runs.size() < 2) {
        // One primitive round a closed loop (a circle that failed the
        // winding test): fall back to pieces through the source points.
        through_source_points(source, tolerance, shape.vertices);
        return shape;
    }

    if (keys.size() < source.size()) {
        // The runs were found on the kept points, which a noisy edge leaves
        // at its extremes; the lines and circles come from all its points.
        // A run that ends a little way into the next piece keeps the
        // primitive of its kept points.
        for (Run& run : runs) {
            const std::vector<cv::Point2d> own = source_run(run.start, run.steps);
            const std::optional<Primitive> refit =
                run.primitive.arc ? fit_arc(own, tolerance) : fit_line(own, tolerance);
            if (refit) run.primitive = *refit;
        }
    }
    for (std::size_t k = 0; k < runs.size(); ++k) {
        if (!runs[k].primitive.arc) continue;
        const Primitive& before = runs[(k + runs.size() - 1) % runs.size()].primitive;
        const Primitive& after = runs[(k + 1) % runs.size()].primitive;
        runs[k].primitive = fillet_between(source_run(runs[k].start, runs[k].steps),
                                           runs[k].primitive, before, after, tolerance);
    }

    const std::size_t count = runs.size();
    // Smart junctions may move along the contour; a junction whose pieces
    // leave any point of its runs out of tolerance steps back: where a line
    // meets an arc, to the shared source point moved onto the line (so that
    // the line keeps its least-squares place), and then to the shared source
    // point itself, which always works.
    enum class Joint { smart, on_line, plain };
    std::vector<Joint> kind(count, Joint::smart);
    std::vector<cv::Point2d> joints(count);
    const auto place_joints = [&] {
        for (std::size_t k = 0; k < count; ++k) {
            const Primitive& before = runs[(k + count - 1) % count].primitive;
            const Primitive& after = runs[k].primitive;
            const cv::Point2d shared = loop.at(runs[k].start);
            const double reach = std::max(
                20 * tolerance, 0.25 * length(loop.at(runs[k].start + runs[k].steps) - shared));
            if (kind[k] == Joint::smart) {
                joints[k] = junction(before, after, shared, tolerance, reach);
            } else if (kind[k] == Joint::on_line) {
                const Primitive& line = before.arc ? after : before;
                joints[k] = line.point + line.direction * (shared - line.point).dot(line.direction);
            } else {
                joints[k] = shared;
            }
        }
    };
    const auto step_back = [&](std::size_t k) {
        if (kind[k] == Joint::plain) return false;
        const bool line_meets_arc =
            runs[(k + count - 1) % count].primitive.arc != runs[k].primitive.arc;
        kind[k] = kind[k] == Joint::smart && line_meets_arc ? Joint::on_line : Joint::plain;
        return true;
    };
    const auto plain = [&](std::size_t k) { return kind[k % count] == Joint::plain; };
    const auto piece_bulge = [&](std::size_t k) {
        const Run& run = runs[k];
        if (!run.primitive.arc) return 0.0;
        const cv::Point2d through = loop.at(run.start + run.steps / 2);
        return arc_bulge(joints[k], joints[(k + 1) % count], run.primitive.centre, through);
    };
    std::vector<double> bulges(count);
    std::vector<Piece> pieces;
    const auto run_holds = [&](std::size_t k) {
        for (const cv::Point2d& p : source_run(runs[k].start, runs[k].steps)) {
            bool near = false;
            for (std::size_t j : {count - 1, std::size_t{0}, std::size_t{1}}) {
                if (pieces[(k + j) % count].distance(p) <= tolerance) {
                    near = true;
                    break;
                }
            }
            if (!near) return false;
        }
        return true;
    };

    for (bool changed = true; changed;) {
        changed = false;
        place_joints();
        pieces.clear();
        for (std::size_t k = 0; k < count; ++k) {
            bulges[k] = piece_bulge(k);
            pieces.emplace_back(joints[k], joints[(k + 1) % count], bulges[k]);
        }
        for (std::size_t k = 0; k < count; ++k) {
            if (run_holds(k)) continue;
            for (std::size_t j : {k, (k + 1) % count}) changed = step_back(j) || changed;
        }
    }

    if (refine) {
        bool marked = false;
        for (std::size_t k = 0; k < count; ++k) {
            if (run_holds(k) || !plain(k) || !plain(k + 1)) continue;
            mark(runs[k].start, runs[k].steps);
            marked = true;
        }
        if (marked) return std::nullopt;
    }

    bool split = false;
    for (std::size_t k = 0; k < count; ++k) {
        if (run_holds(k) || !plain(k) || !plain(k + 1)) {
            shape.vertices.push_back({joints[k], bulges[k]});
        } else {
            // Both ends are source points: fit this run piece by piece.
            const std::vector<cv::Point2d> own = source_run(runs[k].start, runs[k].steps);
            fit_between(own, 0, own.size() - 1, tolerance, shape.vertices);
            split = true;
        }
    }
    // A run that held only with its neighbour's old piece is checked once
    // more against the finished shape; pieces through the source points
    // always hold.
    if (split && !all_within(source, shape, tolerance)) {
        shape.vertices.clear();
        through_source_points(source, tolerance, shape.vertices);
    }
    return shape;
}

// Thinning a smooth contour of thousands of points to the few that matter
// makes finding the runs cheap. The thinning may drop points this share of
// the tolerance away from the line through the kept ones, on either side of
// it, so the runs are fitted to the kept points within what is left after
// twice that.
constexpr double kThinning = 0.25;

}  // namespace

OutlineShape fit_outline(const std::vector<cv::Point2d>& contour, double tolerance) {
    OutlineShape shape;
    const std::vector<cv::Point2d> points = distinct_points(contour);
    if (points.size() < 3) {
        for (const cv::Point2d& p : points) shape.vertices.push_back({p, 0});
        return shape;
    }
    std::vector<std::size_t> keys = simplify_closed_indices(points, kThinning * tolerance);
    // A pixel staircase keeps about every third point and gains little from
    // thinning, while its kept corners would cut the runs short.
    const bool thinned = keys.size() >= 3 && 4 * keys.size() <= points.size();
    if (thinned) {
        std::vector<cv::Point2d> kept;
        for (std::size_t i : keys) kept.push_back(points[i]);
        // The kept points tell cheaply whether a circle is worth fitting to
        // all of them.
        if (whole_circle(kept, tolerance) && (shape.circle = whole_circle(points, tolerance)))
            return shape;
        const double fit_tolerance = (1 - 2 * kThinning) * tolerance;
        std::vector<char> refine(points.size(), 0);
        if (std::optional<OutlineShape> fitted =
                fit_loop(points, keys, fit_tolerance, tolerance, &refine))
            return *fitted;
        // Where the kept points were too few to place the pieces, all
        // source points take part.
        for (std::size_t i : keys) refine[i] = 1;
        keys.clear();
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (refine[i]) keys.push_back(i);
        }
        return *fit_loop(points, keys, fit_tolerance, tolerance);
    }
    if ((shape.circle = whole_circle(points, tolerance))) return shape;
    keys.resize(points.size());
    for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = i;
    return *fit_loop(points, keys, tolerance, tolerance);
}

std::vector<cv::Point2d> sample_outline(const OutlineShape& shape, double step) {
    std::vector<cv::Point2d> out;
    const auto along_arc = [&](const cv::Point2d& centre, double radius, double start,
                               double sweep) {
        const int pieces =
            std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) * radius / step)));
        for (int i = 0; i < pieces; ++i) {
            const double a = start + sweep * i / pieces;
            out.push_back(centre + cv::Point2d(std::cos(a), std::sin(a)) * radius);
        }
    };
    if (shape.circle) {
        along_arc(shape.circle->centre, shape.circle->radius, 0, kTwoPi);
        return out;
    }
    const std::size_t n = shape.vertices.size();
    for (std::size_t i = 0; i < n; ++i) {
        const cv::Point2d a = shape.vertices[i].point;
        const cv::Point2d b = shape.vertices[(i + 1) % n].point;
        const double bulge = shape.vertices[i].bulge;
        if (bulge == 0 || length(b - a) <= kSamePoint) {
            const int pieces = std::max(1, static_cast<int>(std::ceil(length(b - a) / step)));
            for (int j = 0; j < pieces; ++j) out.push_back(a + (b - a) * (double(j) / pieces));
        } else {
            const ArcGeometry arc = arc_geometry(a, b, bulge);
            along_arc(arc.centre, arc.radius, arc.start_angle, arc.sweep);
        }
    }
    return out;
}

cv::Rect2d outline_bounds(const OutlineShape& shape) {
    std::vector<cv::Point2d> extremes;
    const auto add_arc = [&](const cv::Point2d& centre, double radius, double start, double sweep) {
        for (int quarter = 0; quarter < 4; ++quarter) {
            const double angle = quarter * CV_PI / 2;
            const double into = sweep > 0 ? wrap_angle(angle - start) : wrap_angle(start - angle);
            if (into <= std::fabs(sweep))
                extremes.push_back(centre + cv::Point2d(std::cos(angle), std::sin(angle)) * radius);
        }
    };
    if (shape.circle) {
        add_arc(shape.circle->centre, shape.circle->radius, 0, kTwoPi);
    } else {
        const std::size_t n = shape.vertices.size();
        for (std::size_t i = 0; i < n; ++i) {
            const OutlineVertex& v = shape.vertices[i];
            extremes.push_back(v.point);
            const cv::Point2d& next = shape.vertices[(i + 1) % n].point;
            if (v.bulge != 0 && length(next - v.point) > kSamePoint) {
                const ArcGeometry arc = arc_geometry(v.point, next, v.bulge);
                add_arc(arc.centre, arc.radius, arc.start_angle, arc.sweep);
            }
        }
    }
    return bounding_box(extremes);
}

OutlineShape moved_outline(OutlineShape shape, const cv::Point2d& offset) {
    if (shape.circle) shape.circle->centre += offset;
    for (OutlineVertex& v : shape.vertices) v.point += offset;
    return shape;
}

}  // namespace orvelle
