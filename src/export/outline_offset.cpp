#include "export/outline_offset.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "support/number_format.h"

namespace orvelle {

namespace {

constexpr double kTwoPi = 2 * CV_PI;
// Inches: ends this close are one point, radii this small none.
constexpr double kSame = 1e-9;
// How far a sample of the offset may come short of the distance (relative),
// before the shape counts as folded over itself.
constexpr double kFoldTolerance = 1e-6;

double cross(const cv::Point2d& a, const cv::Point2d& b) { return a.x * b.y - a.y * b.x; }
double length(const cv::Point2d& v) { return std::hypot(v.x, v.y); }

// One line or arc of the offset outline; an arc keeps its centre, radius and
// direction, its ends lie on its circle.
struct Piece {
    cv::Point2d a, b;
    bool arc = false;
    cv::Point2d centre;
    double radius = 0;
    int direction = 1;     // +1 counter-clockwise
    double original = 0;   // the sweep (or, for a line, length) it was offset from
    cv::Point2d line_dir;  // unit direction of a line
    cv::Point2d corner;    // where it ended before the offset
    bool joint = false;    // a rounding added at a corner

    // Angle swept from a to b the arc's way round, signed.
    double sweep() const {
        const cv::Point2d u = a - centre, v = b - centre;
        double angle = std::atan2(cross(u, v), u.dot(v));
        if (direction > 0 && angle < 0) angle += kTwoPi;
        if (direction < 0 && angle > 0) angle -= kTwoPi;
        return angle;
    }
    cv::Point2d tangent_at(const cv::Point2d& p) const {
        if (!arc) return line_dir;
        const cv::Point2d radial = (p - centre) / radius;
        return cv::Point2d(-radial.y, radial.x) * static_cast<double>(direction);
    }
    // Still running the way it ran before its ends moved.
    bool valid() const {
        if (!arc) return (b - a).dot(line_dir) > kSame;
        const double s = std::fabs(sweep());
        return s > 1e-12 && s < std::fabs(original) + CV_PI / 2 && s < kTwoPi - 1e-9;
    }
    double bulge() const { return arc ? std::tan(sweep() / 4) : 0.0; }
};

std::vector<cv::Point2d> line_line(const Piece& p, const Piece& q) {
    const double d = cross(p.line_dir, q.line_dir);
    if (std::fabs(d) < 1e-12) return {};
    const double t = cross(q.a - p.a, q.line_dir) / d;
    return {p.a + p.line_dir * t};
}

std::vector<cv::Point2d> line_circle(const Piece& line, const Piece& circle) {
    const cv::Point2d f = line.a - circle.centre;
    const double b = f.dot(line.line_dir);
    const double c = f.dot(f) - circle.radius * circle.radius;
    const double disc = b * b - c;
    if (disc < 0) return {};
    const double root = std::sqrt(disc);
    return {line.a + line.line_dir * (-b - root), line.a + line.line_dir * (-b + root)};
}

std::vector<cv::Point2d> circle_circle(const Piece& p, const Piece& q) {
    const cv::Point2d d = q.centre - p.centre;
    const double distance = length(d);
    if (distance < kSame || distance > p.radius + q.radius ||
        distance < std::fabs(p.radius - q.radius)) {
        return {};
    }
    const double along =
        (p.radius * p.radius - q.radius * q.radius + distance * distance) / (2 * distance);
    const double across = std::sqrt(std::max(0.0, p.radius * p.radius - along * along));
    const cv::Point2d unit = d / distance;
    const cv::Point2d base = p.centre + unit * along;
    const cv::Point2d normal(-unit.y, unit.x);
    return {base + normal * across, base - normal * across};
}

std::vector<cv::Point2d> intersections(const Piece& p, const Piece& q) {
    if (!p.arc && !q.arc) return line_line(p, q);
    if (!p.arc) return line_circle(p, q);
    if (!q.arc) return line_circle(q, p);
    return circle_circle(p, q);
}

// Offsets one piece of a counter-clockwise outline to its right (outward)
// by `w`; nothing when an arc shrinks to its centre.
std::optional<Piece> offset_piece(const cv::Point2d& a, const cv::Point2d& b, double bulge,
                                  double w) {
    Piece piece;
    piece.corner = b;
    if (bulge == 0) {
        const double l = length(b - a);
        piece.line_dir = (b - a) / l;
        const cv::Point2d right(piece.line_dir.y, -piece.line_dir.x);
        piece.a = a + right * w;
        piece.b = b + right * w;
        piece.original = l;
        return piece;
    }
    const ArcGeometry geometry = arc_geometry(a, b, bulge);
    piece.arc = true;
    piece.centre = geometry.centre;
    piece.direction = geometry.sweep > 0 ? 1 : -1;
    piece.radius = geometry.radius + w * piece.direction;
    if (piece.radius <= kSame) return std::nullopt;
    const double f = piece.radius / geometry.radius;
    piece.a = piece.centre + (a - piece.centre) * f;
    piece.b = piece.centre + (b - piece.centre) * f;
    piece.original = geometry.sweep;
    return piece;
}

// The arc about `corner` from `from` to `to`, both |w| away from it.
Piece rounding(const cv::Point2d& corner, const cv::Point2d& from, const cv::Point2d& to,
               double turn) {
    Piece piece;
    piece.arc = true;
    piece.joint = true;
    piece.centre = corner;
    piece.radius = length(from - corner);
    piece.direction = turn > 0 ? 1 : -1;
    piece.a = from;
    piece.b = to;
    piece.original = piece.sweep();
    piece.corner = to;
    return piece;
}

struct Vanished {};

Piece bridge(const cv::Point2d& from, const cv::Point2d& to) {
    Piece piece;
    piece.joint = true;
    piece.a = from;
    piece.b = to;
    piece.original = length(to - from);
    piece.line_dir = (to - from) / piece.original;
    piece.corner = to;
    return piece;
}

// Where piece `p` meets the next piece `q`: their ends move to the meeting
// point, or a rounding is returned to bridge them.
std::optional<Piece> join(Piece& p, Piece& q, double w, OffsetCorners corners, double mitre_limit) {
    if (length(p.b - q.a) < kSame) {
        q.a = p.b = (p.b + q.a) * 0.5;
        return std::nullopt;
    }
    const cv::Point2d tp = p.tangent_at(p.b), tq = q.tangent_at(q.a);
    const double turn = cross(tp, tq);
    const bool gap = std::fabs(turn) > 1e-9 ? turn * w > 0 : (q.a - p.b).dot(tp) > 0;
    std::optional<cv::Point2d> meeting;
    double best = 0;
    for (const cv::Point2d& x : intersections(p, q)) {
        const double cost = length(x - p.b) + length(x - q.a);
        if (!meeting || cost < best) {
            meeting = x;
            best = cost;
        }
    }
    const cv::Point2d corner = p.corner;
    if (!gap) {
        if (!meeting) {
            // Pieces that met nearly tangent (as fitted lines and arcs do)
            // can just miss each other: a short bridge keeps the outline
            // closed, and the fold check below vouches for it. Sides far
            // apart have run past each other: the region shrank to nothing.
            if (length(q.a - p.b) > std::fabs(w)) throw Vanished();
            return bridge(p.b, q.a);
        }
        p.b = q.a = *meeting;
        return std::nullopt;
    }
    if (corners == OffsetCorners::sharp && meeting &&
        length(*meeting - corner) <= mitre_limit * std::fabs(w)) {
        p.b = q.a = *meeting;
        return std::nullopt;
    }
    return rounding(corner, p.b, q.a, turn);
}

double signed_area(const std::vector<cv::Point2d>& points) {
    double area = 0;
    for (std::size_t i = 0; i < points.size(); ++i)
        area += cross(points[i], points[(i + 1) % points.size()]);
    return area / 2;
}

OutlineShape reversed(const OutlineShape& shape) {
    OutlineShape out;
    out.circle = shape.circle;
    const std::size_t n = shape.vertices.size();
    for (std::size_t k = 0; k < n; ++k) {
        // The piece that ended at this vertex, run backwards.
        const std::size_t i = n - 1 - k;
        out.vertices.push_back({shape.vertices[i].point, -shape.vertices[(i + n - 1) % n].bulge});
    }
    return out;
}

double perimeter(const std::vector<cv::Point2d>& points) {
    double total = 0;
    for (std::size_t i = 0; i < points.size(); ++i)
        total += length(points[(i + 1) % points.size()] - points[i]);
    return total;
}

double region_area(const OutlineShape& shape) {
    std::vector<cv::Point2d> corners;
    for (const OutlineVertex& v : shape.vertices) corners.push_back(v.point);
    return signed_area(sample_outline(shape, std::max(perimeter(corners) / 2000, 1e-7)));
}

// Throws when some point of `result` lies nearer to `source` than the
// offset distance: the offset folded over itself somewhere.
void check_unfolded(const OutlineShape& source, const OutlineShape& result, double distance) {
    std::vector<cv::Point2d> corners;
    for (const OutlineVertex& v : result.vertices) corners.push_back(v.point);
    const std::vector<cv::Point2d> samples =
        sample_outline(result, std::max(perimeter(corners) / 2000, 1e-5));
    const std::size_t n = source.vertices.size();
    const double least = distance * (1 - kFoldTolerance) - 1e-7;
    for (const cv::Point2d& s : samples) {
        for (std::size_t i = 0; i < n; ++i) {
            const OutlineVertex& v = source.vertices[i];
            if (distance_to_piece(s, v.point, source.vertices[(i + 1) % n].point, v.bulge) <
                least) {
                throw std::runtime_error(
                    "the offset folds over itself where the shape is "
                    "narrower than twice the offset");
            }
        }
    }
}

}  // namespace

std::optional<OutlineShape> offset_shape(const OutlineShape& shape, double outward,
                                         OffsetCorners corners, double mitre_limit) {
    if (!std::isfinite(outward)) throw std::invalid_argument("The offset must be a number");
    if (outward == 0) return shape;
    if (shape.circle) {
        const double radius = shape.circle->radius + outward;
        if (radius <= kSame) return std::nullopt;
        OutlineShape out = shape;
        out.circle->radius = radius;
        return out;
    }
    // Without repeated points, counter-clockwise, so that outward is right.
    OutlineShape source;
    for (std::size_t i = 0; i < shape.vertices.size(); ++i) {
        const OutlineVertex& v = shape.vertices[i];
        const cv::Point2d& next = shape.vertices[(i + 1) % shape.vertices.size()].point;
        if (length(next - v.point) > kSame) source.vertices.push_back(v);
    }
    if (source.vertices.size() < 2) return std::nullopt;
    const bool clockwise = region_area(source) < 0;
    if (clockwise) source = reversed(source);

    const std::size_t n = source.vertices.size();
    std::vector<Piece> offset;
    for (std::size_t i = 0; i < n; ++i) {
        const OutlineVertex& v = source.vertices[i];
        if (auto piece =
                offset_piece(v.point, source.vertices[(i + 1) % n].point, v.bulge, outward)) {
            offset.push_back(*piece);
        }
    }
    // Pieces the offset turns round (a side shorter than the offset eats up
    // at a corner) drop out, and their neighbours meet instead.
    std::vector<Piece> pieces;
    for (std::size_t round = 0; round <= n; ++round) {
        if (offset.size() < 2) return std::nullopt;
        pieces.clear();
        std::vector<Piece> kept = offset;
        std::vector<std::optional<Piece>> joints(kept.size());
        try {
            for (std::size_t k = 0; k < kept.size(); ++k) {
                joints[k] =
                    join(kept[k], kept[(k + 1) % kept.size()], outward, corners, mitre_limit);
            }
        } catch (const Vanished&) {
            return std::nullopt;
        }
        std::vector<Piece> next;
        bool dropped = false;
        for (std::size_t k = 0; k < kept.size(); ++k) {
            if (kept[k].valid()) {
                next.push_back(offset[k]);
                pieces.push_back(kept[k]);
                if (joints[k]) pieces.push_back(*joints[k]);
            } else {
                dropped = true;
            }
        }
        if (!dropped) break;
        offset = std::move(next);
        if (round == n) return std::nullopt;
    }

    OutlineShape result;
    for (const Piece& piece : pieces) {
        if (length(piece.b - piece.a) <= kSame && !piece.arc) continue;
        result.vertices.push_back({piece.a, piece.bulge()});
    }
    if (result.vertices.size() < 2) return std::nullopt;
    // A region shrunk past nothing comes out turned inside out.
    if (region_area(result) <= 0) return std::nullopt;
    check_unfolded(source, result, std::fabs(outward));
    return clockwise ? reversed(result) : result;
}

OffsetParts offset_parts(const std::vector<PartOutline>& parts, const OffsetOptions& options) {
    OffsetParts out;
    const auto fail = [](const std::string& what, const std::exception& error) {
        throw std::runtime_error("The offset cannot be made for " + what + ": " + error.what() +
                                 ".");
    };
    for (const PartOutline& part : parts) {
        const std::string name = "part " + std::to_string(part.number);
        PartOutline moved;
        moved.number = part.number;
        std::optional<OutlineShape> outline;
        try {
            outline =
                offset_shape(part.outline, options.distance, options.corners, options.mitre_limit);
        } catch (const std::runtime_error& error) {
            fail(name, error);
        }
        if (!outline) {
            throw std::runtime_error("An offset of " + format_shortest(options.distance) +
                                     " in leaves nothing of " + name + ".");
        }
        moved.outline = std::move(*outline);
        for (std::size_t m = 0; m < part.holes.size(); ++m) {
            const std::string hole = name + ", hole " + std::to_string(m + 1);
            std::optional<OutlineShape> shape;
            try {
                shape = offset_shape(part.holes[m], -options.distance, options.corners,
                                     options.mitre_limit);
            } catch (const std::runtime_error& error) {
                fail(hole, error);
            }
            if (shape) {
                moved.holes.push_back(std::move(*shape));
            } else {
                out.vanished_holes.push_back(hole);
            }
        }
        out.parts.push_back(std::move(moved));
    }
    return out;
}

}  // namespace orvelle
