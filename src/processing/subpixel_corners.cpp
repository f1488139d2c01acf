#include "processing/subpixel_corners.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "processing/line_fit.h"
#include "processing/outline_simplify.h"

namespace orvelle {

namespace {

// The outline is first cut into runs that stay within this of a chord.
constexpr double kChordTolerance = 0.5;
// A straight stretch is at least this long (pixels): shorter chords of a
// gently curved edge look straight too.
constexpr double kMinSide = 20.0;
// A straight stretch bows by no more than this across its length and its
// points scatter about their line by no more than this (pixels).
constexpr double kMaxBow = 0.2;
constexpr double kMaxScatter = 0.25;
// Runs that turn by less than this against each other are one stretch.
constexpr double kSameDirection = 10.0 * CV_PI / 180.0;
// A side's points are cut back from its ends at most this many blur
// reaches before it counts as not straight.
constexpr int kSideTrims = 3;
// Corners whose sides turn by this much and no more.
constexpr double kMinTurn = 18.0 * CV_PI / 180.0;
constexpr double kMaxTurn = 165.0 * CV_PI / 180.0;
// The blur reaches this many widths from an edge; a side's points nearer a
// corner than that (across both sides) are bent by it.
constexpr double kBlurReach = 3.0;
// What a measured cut may exceed a blurred sharp corner's by: located
// points scatter, and the bend correction already moved some outward.
constexpr double kCutSlack = 0.5;   // blur widths
constexpr double kCutFloor = 0.25;  // pixels
// The blur at a corner is the median of the widths measured this far
// (pixels) along its sides beyond the blur's own reach: lens blur and focus
// change across the frame, and a corner's own profiles read wider.
constexpr double kLocalSpan = 30.0;
constexpr std::size_t kLocalMinimum = 5;
// A chamfer's face is told by its points clear of both sides' lines by
// this much (blur widths, plus a floor in pixels), where the two corners'
// blur hardly bends it.
constexpr double kFaceClearance = 0.4;
constexpr double kFaceFloor = 0.5;
constexpr std::size_t kFaceMinimum = 3;
// A face straighter than this across its points (pixels) is flat; the
// middle of a fillet bows more.
constexpr double kFaceScatter = 0.12;
// The face's line is refitted this many times against the bend its own
// blurred corners give it; the blurred chamfer is summed on a grid this fine
// (points per blur width) this far out (blur widths).
constexpr int kFaceRounds = 3;
// A face shorter than this (pixels) has both its corners within the span
// the located points' bend is measured over, at every point of it.
constexpr double kBentFace = 16.0;
constexpr double kGridPerBlur = 6.0;
constexpr double kGridReach = 4.0;

double cross(const cv::Point2d& a, const cv::Point2d& b) { return a.x * b.y - a.y * b.x; }

double norm(const cv::Point2d& v) { return std::hypot(v.x, v.y); }

double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

double normal_cdf(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

// P(X < t, Y < t) for standard normals of correlation rho (|rho| < 1).
double both_below(double t, double rho) {
    constexpr int kSteps = 400;
    constexpr double kFrom = -8.0;
    if (t <= kFrom) return 0.0;
    const double scale = std::sqrt(1.0 - rho * rho);
    const double h = (t - kFrom) / kSteps;
    double sum = 0.0;
    for (int k = 0; k <= kSteps; ++k) {
        const double x = kFrom + k * h;
        const double weight = (k == 0 || k == kSteps) ? 1.0 : (k % 2 ? 4.0 : 2.0);
        sum += weight * std::exp(-0.5 * x * x) * normal_cdf((t - rho * x) / scale);
    }
    return sum * h / 3.0 / std::sqrt(2.0 * CV_PI);
}

// A closed contour's points from `start`, `steps` on, wrapping.
struct Stretch {
    std::size_t start = 0;
    std::size_t steps = 0;
};

struct Line {
    cv::Point2d point;
    cv::Point2d direction;  // unit, in the contour's order
    double scatter = 0;     // root mean square distance of the points
    double bow = 0;         // height of the best parabola over the points' span
    double extent = 0;      // length the points span along the line
};

// Least-squares line of the points, with how straight they are.
std::optional<Line> fit_line(const std::vector<cv::Point2d>& points) {
    if (points.size() < 5) return std::nullopt;
    const AxisFit axis = principal_axis(points);
    const cv::Point2d mean = axis.mean;
    cv::Point2d direction = axis.direction;
    if ((points.back() - points.front()).dot(direction) < 0) direction = -direction;
    const cv::Point2d normal(-direction.y, direction.x);
    // v = a + b u + c u^2 through the points, in the line's own frame.
    cv::Matx33d m = cv::Matx33d::zeros();
    cv::Vec3d r(0, 0, 0);
    double low = 0, high = 0, squares = 0;
    for (const cv::Point2d& p : points) {
        const double u = (p - mean).dot(direction);
        const double v = (p - mean).dot(normal);
        const cv::Vec3d basis(1.0, u, u * u);
        m += basis * basis.t();
        r += basis * v;
        low = std::min(low, u);
        high = std::max(high, u);
        squares += v * v;
    }
    cv::Vec3d parabola;
    if (!cv::solve(m, r, parabola, cv::DECOMP_LU)) return std::nullopt;
    Line line{mean, direction, std::sqrt(squares / static_cast<double>(points.size())), 0, 0};
    line.extent = high - low;
    line.bow = std::fabs(parabola[2]) * line.extent * line.extent / 4;
    return line;
}

bool straight(const Line& line) { return line.bow <= kMaxBow && line.scatter <= kMaxScatter; }

// The line of a side's points and the first and last of them it rests on.
// A side's run, or its points beyond the reach from the sides' intersection,
// can still hold points that a nearer bend of the outline curves, such as the
// turn onto the short wall a thick part shows between a top and a bottom
// edge: when the points are not straight, their ends are cut back `step`
// pixels at a time, off one end or both, until they are.
struct Side {
    Line line;
    std::size_t first = 0, last = 0;  // positions in the points given
};

std::optional<Side> straight_side(const std::vector<cv::Point2d>& points, double step) {
    if (points.empty()) return std::nullopt;
    std::vector<double> along{0.0};
    for (std::size_t k = 1; k < points.size(); ++k)
        along.push_back(along.back() + norm(points[k] - points[k - 1]));
    const double length = along.back();
    for (int extra = 0; extra <= kSideTrims; ++extra) {
        for (int end = 0; end < (extra == 0 ? 1 : 3); ++end) {
            const double front = end != 1 ? extra * step : 0.0;
            const double back = end != 0 ? extra * step : 0.0;
            if (extra > 0 && length - front - back < kMinSide / 2) continue;
            std::vector<cv::Point2d> kept;
            std::size_t first = points.size(), last = 0;
            for (std::size_t k = 0; k < points.size(); ++k) {
                if (along[k] < front || along[k] > length - back) continue;
                if (first == points.size()) first = k;
                last = k;
                kept.push_back(points[k]);
            }
            const std::optional<Line> line = fit_line(kept);
            if (line && straight(*line)) return Side{*line, first, last};
        }
    }
    return std::nullopt;
}

double turn_between(const Line& a, const Line& b) {
    return std::atan2(cross(a.direction, b.direction), a.direction.dot(b.direction));
}

std::optional<cv::Point2d> intersection(const Line& a, const Line& b) {
    const double denominator = cross(a.direction, b.direction);
    if (std::fabs(denominator) < 1e-9) return std::nullopt;
    return a.point + a.direction * (cross(b.point - a.point, b.direction) / denominator);
}

double distance_to_line(const cv::Point2d& p, const Line& line) {
    return std::fabs(cross(p - line.point, line.direction));
}

double distance_to_segment(const cv::Point2d& p, const cv::Point2d& a, const cv::Point2d& b) {
    const cv::Point2d ab = b - a;
    const double squared = ab.dot(ab);
    const double t = squared > 0 ? std::clamp((p - a).dot(ab) / squared, 0.0, 1.0) : 0.0;
    return norm(p - (a + ab * t));
}

bool usable_turn(double turn) { return std::fabs(turn) >= kMinTurn && std::fabs(turn) <= kMaxTurn; }

// Where the blurred picture of the corner region bounded by `a`, `f` and
// `b` (the region on the lines' left, or on their right, whichever the
// outline turns toward) is half covered, along f's left normal through the
// point `on` of f: its offset from f, in pixels. Summed on a grid over the
// Gaussian of width `blur`.
double half_level_offset(const Line& a, const Line& f, const Line& b, const cv::Point2d& on,
                         bool left, double blur) {
    const cv::Point2d normal(-f.direction.y, f.direction.x);
    const double step = blur / kGridPerBlur;
    const int reach = static_cast<int>(std::ceil(kGridReach * kGridPerBlur));
    const auto inside = [&](const cv::Point2d& q) {
        for (const Line* line : {&a, &f, &b}) {
            const double side = cross(line->direction, q - line->point);
            if (left ? side < 0 : side > 0) return false;
        }
        return true;
    };
    const auto coverage = [&](const cv::Point2d& centre) {
        double in = 0, total = 0;
        for (int i = -reach; i <= reach; ++i) {
            for (int j = -reach; j <= reach; ++j) {
                const double w = std::exp(-0.5 * (i * i + j * j) / (kGridPerBlur * kGridPerBlur));
                total += w;
                if (inside(centre + cv::Point2d(i * step, j * step))) in += w;
            }
        }
        return in / total;
    };
    // Toward the left normal is into a left region and out of a right one.
    double low = -kGridReach * blur, high = kGridReach * blur;
    for (int k = 0; k < 24; ++k) {
        const double middle = (low + high) / 2;
        const bool past = (coverage(on + normal * middle) > 0.5) == left;
        (past ? high : low) = middle;
    }
    return (low + high) / 2;
}

// What the contour between two straight sides becomes: one vertex, or the
// two ends of a chamfer's face.
using Vertices = std::vector<cv::Point2d>;

class Corners {
  public:
    // `located`, when given, holds the contour's points as located, before
    // their bends were corrected.
    Corners(const SubpixelContour& contour, const std::vector<double>& blurs,
            const SubpixelContour* located)
        : points_(contour), located_(located), blurs_(blurs), blur_(median(blurs)) {}

    SubpixelContour restored() {
        find_sides();
        if (sides_.size() < 2) return points_;
        const std::size_t count = sides_.size();
        // Each side's line is fitted beyond the reach of the blur from the
        // corners at both its ends, which needs the corners' angles first:
        // taken from the sides' first lines.
        std::vector<double> reach_before(count, 0.0), reach_after(count, 0.0);
        std::vector<double> blur_at(count, blur_);
        std::vector<std::optional<cv::Point2d>> near(count);
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t next = (k + 1) % count;
            const double turn = std::fabs(turn_between(first_lines_[k], first_lines_[next]));
            near[k] = intersection(first_lines_[k], first_lines_[next]);
            if (turn < kMinTurn || turn > kMaxTurn || !near[k]) continue;
            blur_at[k] = local_blur(k, *near[k], reach(CV_PI - turn, blur_));
            reach_after[k] = reach_before[next] = reach(CV_PI - turn, blur_at[k]);
        }
        std::vector<std::optional<Line>> lines(count);
        std::vector<std::size_t> first_used(count), last_used(count);
        for (std::size_t k = 0; k < count; ++k) {
            const std::optional<cv::Point2d>& before = near[(k + count - 1) % count];
            const std::optional<cv::Point2d>& after = near[k];
            std::vector<std::size_t> used;
            for (std::size_t step = 0; step <= sides_[k].steps; ++step) {
                const std::size_t i = (sides_[k].start + step) % points_.size();
                const cv::Point2d& p = points_[i];
                if (reach_before[k] > 0 && norm(p - *before) < reach_before[k]) continue;
                if (reach_after[k] > 0 && norm(p - *after) < reach_after[k]) continue;
                used.push_back(i);
            }
            std::vector<cv::Point2d> positions;
            for (const std::size_t i : used) positions.push_back(points_[i]);
            if (const std::optional<Side> side = straight_side(positions, kBlurReach * blur_ + 1)) {
                lines[k] = side->line;
                first_used[k] = used[side->first], last_used[k] = used[side->last];
            }
        }
        std::vector<char> dropped(points_.size(), 0);
        std::vector<Vertices> vertices_after(points_.size());
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t next = (k + 1) % count;
            if (!lines[k] || !lines[next] || reach_after[k] <= 0) continue;
            std::size_t from = last_used[k], to = first_used[next];
            Vertices vertices;
            if (const auto vertex = corner(*lines[k], *lines[next], *near[k], from, to, blur_at[k]))
                vertices = {*vertex};
            else
                vertices = chamfer(*lines[k], *lines[next], from, to, blur_at[k]);
            if (vertices.empty()) continue;
            for (std::size_t i = (from + 1) % points_.size(); i != to; i = (i + 1) % points_.size())
                dropped[i] = 1;
            vertices_after[from] = std::move(vertices);
        }
        SubpixelContour out;
        out.reserve(points_.size());
        for (std::size_t i = 0; i < points_.size(); ++i) {
            if (!dropped[i]) out.push_back(points_[i]);
            out.insert(out.end(), vertices_after[i].begin(), vertices_after[i].end());
        }
        return out;
    }

  private:
    // Distance from a corner of `interior` radians within which its sides
    // are bent by a blur of width `blur`.
    static double reach(double interior, double blur) {
        return (kBlurReach * blur + 1.0) / std::sin(interior / 2);
    }

    // The blur where side k meets the next, near `vertex`: from the widths
    // measured on both sides between `reach` and kLocalSpan beyond it.
    double local_blur(std::size_t k, const cv::Point2d& vertex, double reach) const {
        std::vector<double> widths;
        for (const std::size_t side : {k, (k + 1) % sides_.size()}) {
            for (std::size_t step = 0; step <= sides_[side].steps; ++step) {
                const std::size_t i = (sides_[side].start + step) % points_.size();
                const double d = norm(points_[i] - vertex);
                if (d >= reach && d <= reach + kLocalSpan) widths.push_back(blurs_[i]);
            }
        }
        const double local = widths.size() >= kLocalMinimum ? median(widths) : 0.0;
        return local > 0 ? local : blur_;
    }

    std::vector<cv::Point2d> points_of(const Stretch& s) const {
        std::vector<cv::Point2d> out;
        out.reserve(s.steps + 1);
        for (std::size_t k = 0; k <= s.steps; ++k)
            out.push_back(points_[(s.start + k) % points_.size()]);
        return out;
    }

    // The long straight stretches in order round the contour, with a first
    // line through the middle of each.
    void find_sides() {
        const std::size_t n = points_.size();
        const std::vector<std::size_t> keys = simplify_closed_indices(points_, kChordTolerance);
        if (keys.size() < 3) return;
        std::vector<Stretch> runs;
        for (std::size_t k = 0; k < keys.size(); ++k) {
            const std::size_t from = keys[k], to = keys[(k + 1) % keys.size()];
            runs.push_back({from, (to + n - from) % n});
        }
        // Straight runs split only where the simplification happened to
        // start or where noise reached its tolerance are joined again.
        for (bool joined = true; joined && runs.size() > 2;) {
            joined = false;
            for (std::size_t k = 0; k < runs.size() && runs.size() > 2; ++k) {
                const std::size_t next = (k + 1) % runs.size();
                const auto a = fit_line(points_of(runs[k]));
                const auto b = fit_line(points_of(runs[next]));
                if (!a || !b || std::fabs(turn_between(*a, *b)) > kSameDirection) continue;
                const Stretch both{runs[k].start, runs[k].steps + runs[next].steps};
                const auto line = fit_line(points_of(both));
                if (!line || !straight(*line)) continue;
                runs[k] = both;
                runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(next));
                if (next < k) --k;
                joined = true;
            }
        }
        for (const Stretch& run : runs) {
            const std::vector<cv::Point2d> points = points_of(run);
            if (norm(points.back() - points.front()) < kMinSide) continue;
            // The first line leaves out the ends, which the blur bends.
            const std::size_t trim =
                std::min(run.steps / 4, static_cast<std::size_t>(std::ceil(2 * blur_ + 1)));
            const std::vector<cv::Point2d> middle(
                points.begin() + static_cast<std::ptrdiff_t>(trim),
                points.end() - static_cast<std::ptrdiff_t>(trim));
            const std::optional<Side> side = straight_side(middle, kBlurReach * blur_ + 1);
            if (!side) continue;
            sides_.push_back(run);
            first_lines_.push_back(side->line);
        }
    }

    // The vertex where side lines `a` and `b` meet, when the contour from
    // point `from` to point `to` between them is what the blur makes of a
    // sharp corner there.
    // `estimate` is the first lines' intersection, from which the points
    // between were measured.
    std::optional<cv::Point2d> corner(const Line& a, const Line& b, const cv::Point2d& estimate,
                                      std::size_t from, std::size_t to, double blur) const {
        const double turn = std::fabs(turn_between(a, b));
        if (turn < kMinTurn || turn > kMaxTurn) return std::nullopt;
        const std::optional<cv::Point2d> vertex = intersection(a, b);
        if (!vertex) return std::nullopt;
        const double interior = CV_PI - turn;
        // The points between lie within the reach of the first lines'
        // intersection, which may stand a little off the refined vertex, or
        // no farther than the sides' last points used, where a side was cut
        // back to its straight part.
        const double limit = std::max({reach(interior, blur), norm(points_[from] - *vertex),
                                       norm(points_[to] - *vertex)}) +
                             1.5 + norm(*vertex - estimate);
        double cut = norm(points_[from] - *vertex);
        const std::size_t n = points_.size();
        for (std::size_t i = from; i != to; i = (i + 1) % n) {
            const cv::Point2d& p = points_[i];
            const cv::Point2d& q = points_[(i + 1) % n];
            // Everything between lies about the corner, not along a curve.
            if (norm(q - *vertex) > limit) return std::nullopt;
            const cv::Point2d pq = q - p;
            const double squared = pq.dot(pq);
            const double t =
                squared > 0 ? std::clamp((*vertex - p).dot(pq) / squared, 0.0, 1.0) : 0.0;
            cut = std::min(cut, norm(*vertex - (p + pq * t)));
        }
        if (cut > allowed_cut(interior, blur)) return std::nullopt;
        return vertex;
    }

    // How far inside a sharp corner of `interior` radians its measured
    // outline may come.
    static double allowed_cut(double interior, double blur) {
        return blurred_corner_cut(interior, blur) + kCutSlack * blur + kCutFloor;
    }

    // The two ends of a short flat face (a chamfer too short to count as a
    // side) between side lines `a` and `b`, when the contour from point
    // `from` to point `to` is what the blur makes of it: its face's points
    // clear of both sides lie on one line, that line turns the same way as
    // the sides at both ends, and every point between lies no farther from
    // the sharp outline than the blur's cut at its corners.
    // `from` and `to` move back and on past the points the face's own
    // corners bend, which the sides' reach from their far intersection
    // may have left in.
    Vertices chamfer(const Line& a, const Line& b, std::size_t& from, std::size_t& to,
                     double blur) const {
        const std::size_t n = points_.size();
        const double clear = kFaceClearance * blur + kFaceFloor;
        std::vector<cv::Point2d> face, measured;
        for (std::size_t i = from; i != to; i = (i + 1) % n) {
            const cv::Point2d& p = points_[i];
            if (distance_to_line(p, a) >= clear && distance_to_line(p, b) >= clear) {
                face.push_back(p);
                if (located_) measured.push_back((*located_)[i]);
            }
        }
        if (face.size() < kFaceMinimum) return {};
        const AxisFit axis = principal_axis(face);
        Line f{axis.mean, axis.direction};
        if ((face.back() - face.front()).dot(f.direction) < 0) f.direction = -f.direction;
        double squares = 0;
        for (const cv::Point2d& p : face) squares += std::pow(distance_to_line(p, f), 2);
        if (std::sqrt(squares / static_cast<double>(face.size())) > kFaceScatter) return {};
        // A face a few blur widths long is bent along its whole length by
        // its two corners, more than a smooth bend's correction can tell:
        // its line is refitted to the points as located, less the bend the
        // blurred chamfer itself would show at each of them.
        // Where the located points do not follow that shape (the short wall
        // of a thick part shows beside its edge, say), the face stays as
        // the bend correction left it.
        const Line corrected = f;
        const std::optional<cv::Point2d> near_start = intersection(a, f),
                                         near_end = intersection(f, b);
        const bool bent_throughout =
            near_start && near_end && norm(*near_end - *near_start) < kBentFace;
        if (located_ && bent_throughout) {
            const AxisFit start_line = principal_axis(measured);
            f.point = start_line.mean;
            if (start_line.direction.dot(f.direction) < 0)
                f.direction = -start_line.direction;
            else
                f.direction = start_line.direction;
            double misfit = 0;
            for (int round = 0; round < kFaceRounds; ++round) {
                const double turn = turn_between(a, f);
                if (!usable_turn(turn) || (turn > 0) != (turn_between(f, b) > 0)) break;
                const cv::Point2d normal(-f.direction.y, f.direction.x);
                std::vector<cv::Point2d> unbent;
                for (const cv::Point2d& p : measured) {
                    const cv::Point2d on = f.point + f.direction * (p - f.point).dot(f.direction);
                    unbent.push_back(p - normal * half_level_offset(a, f, b, on, turn > 0, blur));
                }
                const AxisFit refit = principal_axis(unbent);
                f.point = refit.mean;
                f.direction =
                    refit.direction.dot(f.direction) < 0 ? -refit.direction : refit.direction;
                misfit = 0;
                for (const cv::Point2d& p : unbent) misfit += std::pow(distance_to_line(p, f), 2);
                misfit = std::sqrt(misfit / static_cast<double>(unbent.size()));
            }
            if (misfit > kFaceScatter) f = corrected;
        }
        const double first = turn_between(a, f), second = turn_between(f, b);
        if (!usable_turn(first) || !usable_turn(second) || (first > 0) != (second > 0)) return {};
        const std::optional<cv::Point2d> start = intersection(a, f), end = intersection(f, b);
        if (!start || !end || (*end - *start).dot(f.direction) <= 0) return {};
        // Up to the face the points follow the sides.
        const double span = norm(points_[to] - points_[from]);
        const cv::Point2d on_a = *start - a.direction * span, on_b = *end + b.direction * span;
        const double allowed = std::max(allowed_cut(CV_PI - std::fabs(first), blur),
                                        allowed_cut(CV_PI - std::fabs(second), blur));
        for (std::size_t i = from; i != (to + 1) % n; i = (i + 1) % n) {
            const cv::Point2d& p = points_[i];
            const double off = std::min({distance_to_segment(p, on_a, *start),
                                         distance_to_segment(p, *start, *end),
                                         distance_to_segment(p, *end, on_b)});
            if (off > allowed) return {};
        }
        // Points the face's corners bend are left out.
        const double reach_start = reach(CV_PI - std::fabs(first), blur);
        const double reach_end = reach(CV_PI - std::fabs(second), blur);
        while (norm(points_[from] - *start) < reach_start && (from + n - 1) % n != to)
            from = (from + n - 1) % n;
        while (norm(points_[to] - *end) < reach_end && (to + 1) % n != from) to = (to + 1) % n;
        // The face keeps its clear points, on its line, so that the face is
        // drawn as the straight piece it is.
        Vertices out{*start};
        for (const cv::Point2d& p : face)
            out.push_back(f.point + f.direction * (p - f.point).dot(f.direction));
        out.push_back(*end);
        return out;
    }

    const SubpixelContour& points_;
    const SubpixelContour* located_;
    const std::vector<double>& blurs_;
    const double blur_;
    std::vector<Stretch> sides_;
    std::vector<Line> first_lines_;
};

}  // namespace

double blurred_corner_cut(double interior, double blur) {
    // The corner region is where both sides' half-planes hold; at distance d
    // along the bisector each side lies d sin(interior / 2) away, and their
    // normals correlate by -cos(interior). The cut is the d where the
    // blurred coverage is one half.
    const double rho = -std::cos(interior);
    double low = 0.0, high = 10.0;
    for (int k = 0; k < 40; ++k) {
        const double middle = (low + high) / 2;
        (both_below(middle, rho) < 0.5 ? low : high) = middle;
    }
    return (low + high) / 2 * blur / std::sin(interior / 2);
}

SubpixelContour restore_corners(const SubpixelContour& contour, const std::vector<double>& blur,
                                const SubpixelContour& located) {
    if (contour.size() < 16 || blur.size() != contour.size() || !(median(blur) > 0) ||
        located.size() != contour.size())
        return contour;
    return Corners(contour, blur, &located).restored();
}

SubpixelContour restore_corners(const SubpixelContour& contour, const std::vector<double>& blur) {
    if (contour.size() < 16 || blur.size() != contour.size() || !(median(blur) > 0)) return contour;
    return Corners(contour, blur, nullptr).restored();
}

SubpixelContour restore_corners(const SubpixelContour& contour, double blur) {
    return restore_corners(contour, std::vector<double>(contour.size(), blur));
}

}  // namespace orvelle
