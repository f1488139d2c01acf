/*
 * Judges a traced part against its reference drawing and returns the figures behind the verdict.
 * inspect_part fits the part to the drawing, pairs the traced contours with the drawing's loops by
 * vote, and may then shift everything onto named datums. After that it measures signed deviations,
 * derives one uncertainty for the whole part, and fills in the features loop by loop. The order
 * matters: pairing needs the fitted pose, datums need the pairing, and measuring must come after
 * the datum move. Differences in shape, such as a missing hole, are gathered as text and override
 * the features' verdict, while a datum that cannot be used throws std::invalid_argument.
 */
#include "inspect/part_inspection.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <stdexcept>

#include "inspect/corner_restore.h"
#include "inspect/reference_index.h"
#include "processing/outline_fit.h"
#include "support/number_format.h"

namespace orvelle {

const char* verdict_text(Verdict verdict) {
    switch (verdict) {
        case Verdict::pass:
            return "pass";
        case Verdict::marginal:
            return "marginal";
        case Verdict::fail:
            return "fail";
    }
    // Reached for a value outside the enum, which then reads as the strictest verdict.
    return "fail";
}

// A part that does not match has no verdict worth naming, so the mismatch goes first.
std::string PartInspection::verdict_name() const {
    return matches ? verdict_text(verdict) : "does not match";
}

namespace {

// Points closer together than this add nothing to the fit.
constexpr double kFitSpacing = 0.004;
// Deviations are judged on their mean over this length along the outline,
// so that one noisy edge point does not decide a verdict.
constexpr double kSmoothing = 0.03;
// Ends of a piece left out of its figures: the corner belongs to both.
constexpr double kEndTrim = 0.1;
// In inches, where kEndTrim is a fraction of the span; the larger of the two applies, so this one
// takes over for spans under 0.15.
constexpr double kEndTrimLength = 0.015;
// The outline fitter's tolerance (inches) and the step its shape is read at.
constexpr double kOutlineFit = 0.0015;
constexpr double kFittedStep = 0.002;
// How wide (in pixels) the rounding of a sharp corner by the lens blur, the
// threshold's blur and the edge finder may be.
constexpr double kCornerBridge = 6.0;
// How well the edge finder locates an edge, pixels (standard uncertainty).
constexpr double kEdgeLocation = 0.1;
// Features shorter than this many pixels are left to their profile.
constexpr double kShortestFeature = 4.0;

// Takes its values by copy because nth_element reorders them. With an even count it gives the
// upper of the two middle values, and with none it gives 0.
double median_of(std::vector<double> values) {
    if (values.empty()) return 0;
    const auto middle = values.begin() + values.size() / 2;
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

struct Circle {
    cv::Point2d centre;
    double radius = 0;
};

// Least-squares circle: algebraic start, then geometric refinement.
Circle fit_circle(const std::vector<cv::Point2d>& points) {
    // Normal equations of x² + y² + s0·x + s1·y + s2 = 0, which is linear in its unknowns. The
    // centre is then (-s0/2, -s1/2) and the squared radius is |centre|² - s2, held at 0 or more so
    // that rounding cannot put a negative number under the root.
    cv::Matx33d a = cv::Matx33d::zeros();
    cv::Vec3d b(0, 0, 0);
    for (const cv::Point2d& p : points) {
        const cv::Vec3d row(p.x, p.y, 1);
        a += row * row.t();
        b += -(p.x * p.x + p.y * p.y) * row;
    }
    // SVD gives an answer even when the matrix is singular, as with points on one line.
    const cv::Vec3d s = a.solve(b, cv::DECOMP_SVD);
    Circle c;
    c.centre = {-s[0] / 2, -s[1] / 2};
    c.radius = std::sqrt(std::max(0.0, c.centre.dot(c.centre) - s[2]));
    // Gauss-Newton steps on the true distances, each residual being the distance to the centre
    // less the radius. It ends after ten rounds or once a step is below 1e-10 in all.
    for (int iteration = 0; iteration < 10; ++iteration) {
        cv::Matx33d n = cv::Matx33d::zeros();
        cv::Vec3d g(0, 0, 0);
        for (const cv::Point2d& p : points) {
            const cv::Point2d v = p - c.centre;
            const double d = std::hypot(v.x, v.y);
            // A point exactly on the centre has no direction to it, and dividing by d would spoil
            // the sums.
            if (d <= 0) continue;
            const cv::Vec3d j(-v.x / d, -v.y / d, -1);
            const double r = d - c.radius;
            n += j * j.t();
            g += -r * j;
        }
        const cv::Vec3d x = n.solve(g, cv::DECOMP_SVD);
        c.centre += cv::Point2d(x[0], x[1]);
        c.radius += x[2];
        if (std::abs(x[0]) + std::abs(x[1]) + std::abs(x[2]) < 1e-10) break;
    }
    return c;
}

// A running mean over `window` points around a closed contour.
std::vector<double> smoothed(const std::vector<double>& values, int window) {
    const int n = static_cast<int>(values.size());
    std::vector<double> out(n, 0.0);
    if (n == 0) return out;
    // Keeps the window from going round the contour and counting a point twice: a window of 5 on 3
    // points becomes half = 1, a mean of all three.
    const int half = std::min(window / 2, (n - 1) / 2);
    double sum = 0;
    // Adding n before the modulo keeps the index from going negative, since the contour wraps at
    // its start.
    for (int k = -half; k <= half; ++k) sum += values[(k + n) % n];
    for (int i = 0; i < n; ++i) {
        out[i] = sum / (2 * half + 1);
        // Slides the window by one: the point entering ahead is added and the one leaving behind
        // is taken off, so the cost does not grow with the window.
        sum += values[(i + half + 1) % n] - values[(i - half + n) % n];
    }
    return out;
}

// The uncertainty narrows the pass zone but never softens a fail. With a tolerance of 0.005 and an
// uncertainty of 0.001, a deviation of 0.0035 passes, 0.0045 is marginal and 0.0051 fails,
// whichever its sign.
Verdict judge(double deviation, double tolerance, double uncertainty) {
    const double size = std::abs(deviation);
    if (size > tolerance) return Verdict::fail;
    if (tolerance - size < uncertainty) return Verdict::marginal;
    return Verdict::pass;
}

std::string at_text(cv::Point2d p, LengthUnit unit) {
    return "(" + length_text(p.x, unit) + ", " + length_text(p.y, unit) + ")";
}

// A feature of a loop: one line or arc, or every piece of one flattened
// curve; `before` holds the length of the span ahead of each of its pieces.
struct Span {
    int first = 0;
    int count = 1;
    double length = 0;
    std::vector<double> before;
};

// A loop that is one curve all round is its profile alone.
std::vector<Span> feature_spans(const ReferenceLoop& loop) {
    const int n = static_cast<int>(loop.pieces.size());
    const auto same = [&](int a, int b) {
        return loop.pieces[a].curve > 0 && loop.pieces[a].curve == loop.pieces[b].curve;
    };
    // Looks for a piece that does not continue the curve before it, so that a curve running across
    // index 0 is gathered whole. With curve numbers 5, 0, 0, 5 the start is 1, and the spans are
    // piece 1, piece 2, and pieces 3 and 0 together.
    int start = 0;
    while (start < n && same(start, (start + n - 1) % n)) ++start;
    std::vector<Span> spans;
    // Each piece continues the one before it, so there is no place to begin a span.
    if (start == n) return spans;
    for (int k = 0; k < n;) {
        Span span;
        span.first = (start + k) % n;
        span.count = 0;
        // The first piece is taken unconditionally; the test on k stops the walk after one full
        // round.
        do {
            // Pushed before the length grows, so before[0] is 0 and each entry is the distance
            // from the span's start to that piece's start.
            span.before.push_back(span.length);
            span.length += loop.pieces[(start + k) % n].length();
            ++span.count;
            ++k;
        } while (k < n && same((start + k) % n, span.first));
        spans.push_back(std::move(span));
    }
    return spans;
}

// Every loop's features in order with their names: edges, arcs and
// curves numbered across the loops; spans too short to measure left out.
std::vector<std::vector<std::pair<Span, std::string>>> named_spans(const ReferenceDrawing& drawing,
                                                                   double shortest) {
    std::vector<std::vector<std::pair<Span, std::string>>> names(drawing.loops.size());
    int edges = 0, arcs = 0, curves = 0;
    for (std::size_t l = 0; l < drawing.loops.size(); ++l) {
        const ReferenceLoop& loop = drawing.loops[l];
        // A circle keeps an empty list here, so the result can still be indexed by loop; its name
        // comes from inspect_part.
        if (loop.circle()) continue;
        for (Span& span : feature_spans(loop)) {
            // Left out before the counters move, so the names run on without gaps.
            if (span.length < shortest) continue;
            const bool line = loop.pieces[span.first].kind == DrawingPiece::Kind::line;
            // A flattened curve that came down to one piece is named as the edge or arc it is.
            const std::string name = span.count > 1 ? "curve " + std::to_string(++curves)
                                     : line         ? "edge " + std::to_string(++edges)
                                                    : "arc " + std::to_string(++arcs);
            names[l].emplace_back(std::move(span), name);
        }
    }
    return names;
}

// A name as the user may type it: no blanks, lower case ("Hole 1" = "hole1").
std::string compact(const std::string& name) {
    std::string out;
    for (const char c : name) {
        // tolower is undefined for negative char values, hence the cast to unsigned char first.
        if (c != ' ') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// One traced point measured against its loop.
struct Measured {
    // The traced point on the drawing, after the pose and any datum move.
    cv::Point2d at;
    // The nearest place on the drawing's loop, from which the deviation is measured.
    cv::Point2d anchor;
    int piece = -1;
    // Position on the piece, 0 at its start and 1 at its end.
    double along = 0;
    double deviation = 0;
};

// The rigid move that puts the named datums of the part on the drawing's:
// two holes (the first's centre on its place, the line to the second along
// its line), or an edge and a hole (the edge's direction, the hole's
// centre), or an edge alone (its line on the drawing's).
struct DatumMove {
    double angle = 0;
    cv::Point2d from, to;  // p -> R(angle) (p - from) + to
    cv::Point2d apply(const cv::Point2d& p) const {
        const double c = std::cos(angle), s = std::sin(angle);
        const cv::Point2d v = p - from;
        return to + cv::Point2d(c * v.x - s * v.y, s * v.x + c * v.y);
    }
    // Chains this move behind a pose that turns about the origin and then shifts: the angles add
    // up, and the pose's shift is carried along like any other point.
    DrawingPose after(DrawingPose pose) const {
        pose.angle += angle;
        pose.shift = apply(pose.shift);
        return pose;
    }
};

double direction_of(cv::Point2d v) { return std::atan2(v.y, v.x); }

// Looks up each datum by name, measures it on the placed contours, and builds the move from what
// it collected. The contours must already lie close to the drawing, because an edge's points are
// picked by their nearest piece. An edge takes precedence for the angle and the first hole named
// sets the position, so the order of datums counts. The list must not be empty, as the last branch
// reads edge_line without asking.
DatumMove datum_move(const ReferenceDrawing& drawing, const ReferenceIndex& index,
                     const std::vector<std::vector<std::pair<Span, std::string>>>& spans,
                     const std::vector<std::string>& loop_names, const std::vector<int>& contour_of,
                     const std::vector<std::vector<cv::Point2d>>& placed,
                     const std::vector<std::string>& datums) {
    std::vector<cv::Point2d> nominal_centres, measured_centres;
    std::optional<std::pair<cv::Point2d, cv::Point2d>> edge_line;  // nominal start, direction
    cv::Point2d edge_mean, edge_direction;
    for (const std::string& wanted : datums) {
        const std::string key = compact(wanted);
        bool found = false;
        // Starts at 1 because loop 0 is the outline; openings that are not circles are passed
        // over.
        for (std::size_t l = 1; l < drawing.loops.size() && !found; ++l) {
            if (!drawing.loops[l].circle() || compact(loop_names[l]) != key) continue;
            found = true;
            if (contour_of[l] < 0)
                throw std::invalid_argument("The datum " + wanted + " is missing on the part");
            nominal_centres.push_back(drawing.loops[l].pieces.front().centre);
            measured_centres.push_back(fit_circle(placed[contour_of[l]]).centre);
        }
        for (std::size_t l = 0; l < drawing.loops.size() && !found; ++l) {
            for (const auto& [span, name] : spans[l]) {
                const DrawingPiece& piece = drawing.loops[l].pieces[span.first];
                // Just a single straight piece can serve as an edge datum; a name such as "arc 1"
                // falls through to the error below.
                if (compact(name) != key || span.count != 1 ||
                    piece.kind != DrawingPiece::Kind::line)
                    continue;
                found = true;
                if (contour_of[l] < 0)
                    throw std::invalid_argument("The datum " + wanted + " is missing on the part");
                std::vector<cv::Point2d> along;
                for (const cv::Point2d& p : placed[contour_of[l]]) {
                    // Searched within this loop alone. The tenth at either end is dropped because
                    // rounded corners would tilt the line.
                    const NearestPiece nearest = index.nearest(p, static_cast<int>(l));
                    if (nearest.piece == span.first && nearest.projection.along > kEndTrim &&
                        nearest.projection.along < 1 - kEndTrim)
                        along.push_back(p);
                }
                if (along.size() < 5)
                    throw std::invalid_argument("The datum " + wanted +
                                                " shows too little of itself on the part");
                // The points become rows of x and y. The first principal axis is the direction of
                // greatest spread, which is the edge's own direction, and the mean is a point on
                // it.
                cv::PCA pca(cv::Mat(along).reshape(1), cv::Mat(), cv::PCA::DATA_AS_ROW);
                edge_mean = {pca.mean.at<double>(0), pca.mean.at<double>(1)};
                edge_direction = {pca.eigenvectors.at<double>(0, 0),
                                  pca.eigenvectors.at<double>(0, 1)};
                const cv::Point2d nominal = piece.end - piece.start;
                // A principal axis has no preferred sense; pointing the wrong way it would turn
                // the part by half a turn.
                if (edge_direction.dot(nominal) < 0) edge_direction = -edge_direction;
                edge_line = std::make_pair(piece.start, nominal * (1.0 / cv::norm(nominal)));
                break;
            }
        }
        if (!found) {
            throw std::invalid_argument("The drawing has no datum \"" + wanted +
                                        "\": name its holes (\"hole 1\") or edges (\"edge 2\")");
        }
    }
    DatumMove move;
    if (edge_line) {
        // The turn still missing: an edge drawn at 90 degrees and measured at 89.5 gives +0.5
        // degrees. With one hole and no edge the angle stays 0 and the part is merely shifted.
        move.angle = direction_of(edge_line->second) - direction_of(edge_direction);
    } else if (measured_centres.size() >= 2) {
        move.angle = direction_of(nominal_centres[1] - nominal_centres[0]) -
                     direction_of(measured_centres[1] - measured_centres[0]);
    }
    // The first hole's measured centre is the pivot, so it lands exactly on its nominal place
    // whatever the angle.
    if (!measured_centres.empty()) {
        move.from = measured_centres.front();
        move.to = nominal_centres.front();
    } else {
        // The edge alone: turned about its middle onto the drawing's line.
        const cv::Point2d normal(-edge_line->second.y, edge_line->second.x);
        move.from = edge_mean;
        // Moves across the line alone and leaves the position along it as the fit had it. For a
        // line through (0, 0) along x, a mean at (2, 0.003) goes to (2, 0).
        move.to = edge_mean - normal * normal.dot(edge_mean - edge_line->first);
    }
    return move;
}

}  // namespace

// Expects the outline as the part's first contour and as the drawing's loop 0, with openings after
// them. An empty `datums` keeps the fitted pose.
PartInspection inspect_part(const ReferenceDrawing& drawing, const TracedContours& part,
                            const InspectionTolerances& tolerances, FitKind fit,
                            std::optional<double> lens_error,
                            const std::vector<std::string>& datums) {
    PartInspection result;
    result.fit = fit;
    result.lens_error = lens_error;
    const ReferenceIndex index(drawing);

    std::vector<FitPoint> fit_points;
    for (std::size_t c = 0; c < part.contours.size(); ++c) {
        // So far away that the first point of the contour is always kept.
        cv::Point2d last(1e300, 1e300);
        for (const cv::Point2d& p : part.contours[c]) {
            // Compared with the last point kept, not the last one seen, so dense tracing is
            // thinned evenly.
            if (std::hypot(p.x - last.x, p.y - last.y) < kFitSpacing) continue;
            // Contours are not yet paired with loops here, so each inner one gets the hole
            // tolerance.
            fit_points.push_back({p, c == 0 ? tolerances.general : tolerances.hole});
            last = p;
        }
    }
    result.pose = fit_drawing(index, fit_points, part.contours, fit);

    // Which loop of the drawing each traced contour is, by its points' votes.
    const double far = std::max(0.05, 10 * tolerances.general);
    const int loops = static_cast<int>(drawing.loops.size());
    // loop_of and contour_of are inverses of each other, with -1 for no partner. They must be
    // changed together, so that a loop has at most one contour.
    std::vector<int> loop_of(part.contours.size(), -1);
    std::vector<int> contour_of(loops, -1);
    std::vector<double> contour_distance(part.contours.size(), 0);
    std::vector<std::vector<cv::Point2d>> placed(part.contours.size());
    for (std::size_t c = 0; c < part.contours.size(); ++c) {
        std::map<int, int> votes;
        std::vector<double> distances;
        for (const cv::Point2d& p : part.contours[c]) placed[c].push_back(result.pose.apply(p));
        // About a hundred samples are enough for a vote: 250 points give a stride of 2 and 125
        // votes. The minimum of 1 keeps the loop moving on short contours.
        const std::size_t stride = std::max<std::size_t>(1, placed[c].size() / 100);
        for (std::size_t i = 0; i < placed[c].size(); i += stride) {
            const NearestPiece nearest = index.nearest(placed[c][i]);
            ++votes[nearest.loop];
            distances.push_back(nearest.projection.distance);
        }
        const auto top = std::max_element(votes.begin(), votes.end(),
                                          [](auto& a, auto& b) { return a.second < b.second; });
        contour_distance[c] = median_of(distances);
        // An empty contour has no votes and must be caught before `top` is read. The limit `far`
        // is ten times the general tolerance but at least 0.05.
        if (top == votes.end() || contour_distance[c] > far) continue;
        const bool is_outline = c == 0;
        // The outline may pair with loop 0 alone, and an inner contour never with it.
        if (is_outline != (top->first == 0)) continue;
        const int taken = contour_of[top->first];
        // When two contours claim one loop the closer keeps it, and a tie stays with the earlier.
        // The loser goes back to -1 and is reported below as an extra opening.
        if (taken >= 0 && contour_distance[taken] <= contour_distance[c]) continue;
        if (taken >= 0) loop_of[taken] = -1;
        contour_of[top->first] = static_cast<int>(c);
        loop_of[c] = top->first;
    }
    std::vector<std::string> problems;
    const LengthUnit unit = drawing.unit;
    int hole_number = 0, opening_number = 0;
    std::vector<std::string> loop_names(loops);
    for (int l = 1; l < loops; ++l) {
        // Holes and openings are counted apart in the drawing's order: circle, slot, circle become
        // "hole 1", "opening 1", "hole 2".
        loop_names[l] = drawing.loops[l].circle() ? "hole " + std::to_string(++hole_number)
                                                  : "opening " + std::to_string(++opening_number);
    }
    // Needs a drawing with at least one loop.
    loop_names[0] = "profile";
    for (int l = 0; l < loops; ++l) {
        if (contour_of[l] >= 0) continue;
        const cv::Rect2d box = cv::boundingRect(std::vector<cv::Point2f>(
            drawing.loops[l].polygon.begin(), drawing.loops[l].polygon.end()));
        problems.push_back(
            (l == 0 ? std::string("the outline does not follow the drawing's")
                    : loop_names[l] + " at " +
                          at_text({box.x + box.width / 2, box.y + box.height / 2}, unit) +
                          " is missing"));
    }
    // Starts at 1 because an unpaired outline has been reported by the loop above.
    for (std::size_t c = 1; c < part.contours.size(); ++c) {
        if (loop_of[c] >= 0) continue;
        cv::Point2d mean(0, 0);
        for (const cv::Point2d& p : placed[c]) mean += p;
        // The lower bound of 1 avoids dividing by zero for a contour without points.
        mean *= 1.0 / std::max<std::size_t>(1, placed[c].size());
        problems.push_back("the part has an opening the drawing does not, at " +
                           at_text(mean, unit));
    }

    // Every point against its own loop, with smoothed deviations.
    std::vector<double> spacings;
    for (const auto& contour : placed) {
        // One neighbour distance in seven is plenty for a median.
        for (std::size_t i = 1; i < contour.size(); i += 7)
            spacings.push_back(cv::norm(contour[i] - contour[i - 1]));
    }
    // The floor keeps the division for the window from blowing up on coinciding points.
    const double spacing = std::max(median_of(spacings), 1e-4);
    // Setting the lowest bit makes the count odd, so the mean is centred on its point: a spacing
    // of 0.003 gives 10 and then 11.
    const int window = std::max(1, static_cast<int>(std::lround(kSmoothing / spacing)) | 1);
    const double pixel = part.pixel > 0 ? part.pixel : spacing;
    // Features too short to show between their corners are left to their
    // profile.
    const auto spans = named_spans(drawing, kShortestFeature * pixel);
    if (!datums.empty()) {
        const DatumMove move =
            datum_move(drawing, index, spans, loop_names, contour_of, placed, datums);
        // The contours move but their pairing with the loops stays as the fit found it. The stored
        // pose takes the same move, so that it still leads from the traced part to these places.
        for (auto& contour : placed)
            for (cv::Point2d& p : contour) p = move.apply(p);
        result.pose = move.after(result.pose);
        result.datums = datums;
    }
    // Each point's signed deviation from its own loop.
    const auto measure = [&](int l, const std::vector<cv::Point2d>& at) {
        const ReferenceLoop& loop = drawing.loops[l];
        const std::vector<cv::Point2f> polygon(loop.polygon.begin(), loop.polygon.end());
        std::vector<Measured> points;
        points.reserve(at.size());
        for (const cv::Point2d& p : at) {
            const NearestPiece nearest = index.nearest(p, l);
            const PieceProjection& pr = nearest.projection;
            // The signed distance across the piece. It holds while the nearest place is within the
            // piece; at a corner the offset is no longer square to the piece and would come out
            // too short.
            double d = pr.right.dot(p - pr.point);
            if (pr.along <= 0.0 || pr.along >= 1.0) {
                // Past a piece's end: the side comes from the loop itself.
                const bool inside =
                    cv::pointPolygonTest(polygon, cv::Point2f(float(p.x), float(p.y)), false) > 0;
                // Positive means surplus material: outside the outline, or inside an opening,
                // where the polygon's interior is meant to be empty.
                const bool outside_material = (l == 0) ? !inside : inside;
                d = outside_material ? pr.distance : -pr.distance;
            }
            points.push_back({p, pr.point, nearest.piece, pr.along, d});
        }
        return points;
    };
    std::vector<std::vector<Measured>> measured(loops);
    // The traced outline as the outline fitter draws it: its lines meet in
    // true corners where the photo's blur rounds them, so a feature's
    // largest deviation is read from it rather than from the rounded points.
    std::vector<std::vector<Measured>> fitted(loops);
    std::vector<double> scatter;
    for (std::size_t c = 0; c < part.contours.size(); ++c) {
        const int l = loop_of[c];
        // Contours without a loop have nothing to be measured against and stay out of the figures.
        if (l < 0) continue;
        std::vector<Measured> points = measure(l, placed[c]);
        std::vector<double> raw;
        for (const Measured& m : points) raw.push_back(m.deviation);
        const std::vector<double> smooth = smoothed(raw, window);
        for (std::size_t i = 0; i < points.size(); ++i) {
            // What the running mean removes is taken as the noise of the edge points.
            scatter.push_back(std::abs(raw[i] - smooth[i]));
            result.points.push_back(points[i].at);
            // The result keeps the raw deviations, while the copies used for judging are replaced
            // by the smoothed ones. points, deviations and anchors are filled together and must
            // stay equal in length.
            result.deviations.push_back(raw[i]);
            result.anchors.push_back(points[i].anchor);
            points[i].deviation = smooth[i];
        }
        measured[l] = std::move(points);
        // Circles are judged by their fitted circle instead. Where `fitted` stays empty, the code
        // below falls back on the smoothed points.
        if (!drawing.loops[l].circle() && placed[c].size() >= 8) {
            const OutlineShape shape =
                restore_corners(fit_outline(placed[c], kOutlineFit), kCornerBridge * pixel);
            fitted[l] = measure(l, sample_outline(shape, kFittedStep));
        }
    }
    // 1.4826 turns a median absolute deviation into a standard deviation for normally distributed
    // noise, and a few wild points hardly move it.
    result.edge_scatter = 1.4826 * median_of(scatter);
    // The edge finder places an edge to about a tenth of a pixel however
    // quiet the picture (its bias on a blurred corner or a fall-off of the
    // light), beside the scatter its points show.
    const double u_scatter = result.edge_scatter / std::sqrt(static_cast<double>(window));
    const double u_location = kEdgeLocation * pixel;
    const double u_edge = std::sqrt(u_scatter * u_scatter + u_location * u_location);
    const double u_lens = lens_error.value_or(0.0);
    // Independent parts add as squares, and the factor 2 widens the result to about 95% coverage.
    // With a pixel of 0.002, a scatter of 0.0006 and a window of 9, both parts are 0.0002, which
    // gives about 0.00057 without a lens error.
    result.uncertainty = 2 * std::sqrt(u_edge * u_edge + u_lens * u_lens);

    // The outline must follow the drawing nearly everywhere to be this part.
    if (!measured[0].empty()) {
        std::size_t off = 0;
        for (const Measured& m : measured[0]) off += std::abs(m.deviation) > far ? 1 : 0;
        // More than a fiftieth of the points, rounded down: of 1000 points, 20 may be off and the
        // 21st makes it a mismatch.
        if (off > measured[0].size() / 50) {
            problems.push_back(
                "its outline lies more than " + length_text(far, unit) + " off the drawing along " +
                format_fixed(100.0 * off / measured[0].size(), 0) + "% of its length");
        }
    }

    for (int l = 0; l < loops; ++l) {
        const ReferenceLoop& loop = drawing.loops[l];
        // Empty when the loop found no contour; its features are still listed, with 0 points.
        const std::vector<Measured>& points = measured[l];
        if (loop.circle()) {
            FeatureResult hole;
            hole.kind = FeatureResult::Kind::hole;
            hole.name = loop_names[l];
            hole.nominal_centre = loop.pieces[0].centre;
            hole.nominal_size = 2 * loop.pieces[0].radius;
            hole.tolerance = tolerances.hole;
            std::vector<cv::Point2d> at;
            for (const Measured& m : points) at.push_back(m.at);
            hole.points = static_cast<int>(at.size());
            if (at.size() >= 5) {
                const Circle circle = fit_circle(at);
                hole.measured_centre = circle.centre;
                hole.measured_size = 2 * circle.radius;
                hole.size_deviation = hole.measured_size - hole.nominal_size;
                // A distance, so never negative: how far the centre is from its place, not the
                // diameter of a position zone.
                hole.position_deviation = cv::norm(circle.centre - hole.nominal_centre);
                double sum = 0;
                for (const Measured& m : points) sum += m.deviation;
                hole.offset = sum / points.size();
                // The larger of the two errors judges the hole, and a size error keeps its sign:
                // size -0.003 with position 0.002 gives -0.003, while size 0.001 with position
                // 0.002 gives 0.002.
                hole.deviation = std::abs(hole.size_deviation) >= hole.position_deviation
                                     ? hole.size_deviation
                                     : hole.position_deviation;
                const auto worst = std::max_element(
                    points.begin(), points.end(), [](const Measured& a, const Measured& b) {
                        return std::abs(a.deviation) < std::abs(b.deviation);
                    });
                hole.worst_at = worst->at;
            }
            result.features.push_back(hole);
            // A hole has neither spans nor a profile of its own.
            continue;
        }
        FeatureResult profile;
        profile.kind = FeatureResult::Kind::profile;
        profile.name = loop_names[l];
        profile.tolerance = tolerances.general;
        profile.points = static_cast<int>(points.size());
        // Both start at 0, so a loop lying wholly to one side reports 0 for the other.
        double out = 0, in = 0;
        cv::Point2d out_at, in_at;
        const std::vector<Measured>& shape = fitted[l].empty() ? points : fitted[l];
        for (const Measured& m : shape) {
            if (m.deviation > out) out = m.deviation, out_at = m.at;
            if (m.deviation < in) in = m.deviation, in_at = m.at;
        }
        // The larger excursion wins with its sign, outward on a tie: 0.002 out and -0.003 in give
        // -0.003.
        profile.deviation = out >= -in ? out : in;
        profile.worst_at = out >= -in ? out_at : in_at;
        if (l == 0) {
            result.largest_out = out, result.largest_in = in;
            result.out_at = out_at, result.in_at = in_at;
        }
        for (const auto& [span, name] : spans[l]) {
            const DrawingPiece& piece = loop.pieces[span.first];
            const int n = static_cast<int>(loop.pieces.size());
            FeatureResult feature;
            const bool curve = span.count > 1;
            const bool line = !curve && piece.kind == DrawingPiece::Kind::line;
            feature.kind = curve  ? FeatureResult::Kind::curve
                           : line ? FeatureResult::Kind::edge
                                  : FeatureResult::Kind::arc;
            feature.name = name;
            // The modulo is needed because a span may run across the end of the piece list.
            const DrawingPiece& last = loop.pieces[(span.first + span.count - 1) % n];
            feature.nominal_start = piece.start;
            feature.nominal_end = last.end;
            feature.nominal_centre = curve  ? loop.pieces[(span.first + span.count / 2) % n].start
                                     : line ? 0.5 * (piece.start + piece.end)
                                            : piece.centre;
            // For an arc this is the radius, whereas a hole carries its diameter.
            feature.nominal_size = line || curve ? span.length : piece.radius;
            feature.tolerance = tolerances.general;
            // The share of the span cut at each end: a span of 0.5 loses 10%, one of 0.05 loses
            // 30%. The tiny floor guards against a length of zero.
            const double trim = std::max(kEndTrim, kEndTrimLength / std::max(span.length, 1e-9));
            std::vector<cv::Point2d> at;
            // Where along the span a point lies, 0 to 1; nothing off it.
            const auto position = [&](const Measured& m) -> std::optional<double> {
                // Counts pieces from the span's first, round the loop: with 8 pieces and a span
                // starting at 6, piece 1 is offset 3. The extra + n is there because % keeps the
                // sign of a negative number.
                const int offset = ((m.piece - span.first) % n + n) % n;
                if (offset >= span.count) return std::nullopt;
                const double length = loop.pieces[m.piece].length();
                // Weighted by length, not by piece: halfway along the second of two pieces 0.2 and
                // 0.3 long is (0.2 + 0.15) / 0.5 = 0.7.
                return (span.before[offset] + m.along * length) / span.length;
            };
            const auto within = [&](const Measured& m) {
                const std::optional<double> t = position(m);
                return t && *t >= trim && *t <= 1 - trim;
            };
            double sum = 0, worst = 0;
            for (const Measured& m : points) {
                if (!within(m)) continue;
                at.push_back(m.at);
                sum += m.deviation;
                // With >= the first point sets worst_at even when its deviation is 0.
                if (std::abs(m.deviation) >= std::abs(worst))
                    worst = m.deviation, feature.worst_at = m.at;
            }
            if (!fitted[l].empty()) {
                // The largest deviation as the fitted outline shows it.
                worst = 0;
                for (const Measured& m : fitted[l]) {
                    if (within(m) && std::abs(m.deviation) >= std::abs(worst))
                        worst = m.deviation, feature.worst_at = m.at;
                }
            }
            feature.points = static_cast<int>(at.size());
            if (!at.empty()) {
                feature.offset = sum / at.size();
                feature.deviation = worst;
            }
            // A short arc or a handful of points hardly fixes a radius, so it takes ten points and
            // a sweep of at least 30 degrees.
            if (!line && !curve && at.size() >= 10 && std::abs(piece.sweep) >= CV_PI / 6) {
                // The radius is a figure beside the deviation, which judges.
                const Circle circle = fit_circle(at);
                feature.measured_centre = circle.centre;
                feature.measured_size = circle.radius;
                feature.size_deviation = circle.radius - piece.radius;
            }
            result.features.push_back(feature);
        }
        // Comes after the loop's own features, which sets the order of the feature list.
        result.features.push_back(profile);
    }

    Verdict worst = Verdict::pass;
    for (FeatureResult& feature : result.features) {
        // Has to wait until here, since all features share the one uncertainty of the part.
        feature.verdict = judge(feature.deviation, feature.tolerance, result.uncertainty);
        // Without measured points the deviation says nothing, so the feature cannot pass on it.
        if (feature.points == 0) feature.verdict = Verdict::fail;
        // Relies on the enum's values rising from pass through marginal to fail.
        worst = std::max(worst, feature.verdict);
    }
    result.verdict = worst;
    if (!problems.empty()) {
        result.matches = false;
        // Overrides the features' verdict even if each of them passed.
        result.verdict = Verdict::fail;
        std::string text;
        for (const std::string& problem : problems) text += (text.empty() ? "" : "; ") + problem;
        result.mismatch = text;
    }
    return result;
}

}  // namespace orvelle
