/*
 * Lays out flat test parts on a lit board, answers how bright the board is at a point, and
 * measures a drawing of the parts against the truth. spread_parts builds the polygons in board
 * inches; on_uneven_board joins a Footprint and a BoardLight into one shade function for them.
 * measure_spread takes the same parts, turns them y up, pairs each contour with a drawn loop by
 * box size and compares the two. Throughout, a part's first polygon is its outline and the rest
 * are openings.
 */
#include "spread_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "processing/circle_fit.h"

namespace orvelle::bench {

namespace {

using Polygon = std::vector<cv::Point2d>;

// With y down, positive degrees turn clockwise as seen on the board.
cv::Point2d turned(cv::Point2d p, double degrees) {
    const double a = degrees * CV_PI / 180;
    return {p.x * std::cos(a) - p.y * std::sin(a), p.x * std::sin(a) + p.y * std::cos(a)};
}

// A part drawn in its own inches (y down, top-left of its box at 0, 0),
// turned about that corner and moved to `at` on the board.
FlatPart placed(std::string name, std::vector<Polygon> polygons, cv::Point2d at, double degrees) {
    FlatPart part{std::move(name), {}, degrees, 0, {}};
    for (Polygon& polygon : polygons) {
        for (cv::Point2d& p : polygon) p = at + turned(p, degrees);
        part.polygons.push_back(std::move(polygon));
    }
    return part;
}

Polygon rectangle(double x, double y, double w, double h) {
    return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
}

// A right triangle: the right angle at the bottom-left, the tip of
// `degrees` at the bottom-right.
Polygon gusset(double leg, double degrees) {
    // A 3 inch leg at 30 degrees stands about 1.732 inches high.
    const double height = leg * std::tan(degrees * CV_PI / 180);
    return {{0, height}, {0, 0}, {leg, height}};
}

// A w x h rectangle with its top-right corner cut off by a 45 degree
// chamfer `top_right` inches along each side, and its bottom-left one by
// `bottom_left`: each chamfer's two ends are 135 degree corners.
Polygon chamfered(double w, double h, double top_right, double bottom_left) {
    return {{0, 0}, {w - top_right, 0}, {w, top_right},
            {w, h}, {bottom_left, h},   {0, h - bottom_left}};
}

// Four quarter turns of 91 points each, starting with the bottom-right one because angles run
// clockwise with y down. The centres must stay in that order to match the angles. The straight
// sides are simply the steps from one arc's last point to the next arc's first. `centres` comes
// back in the part's own inches, before any turn or move.
Polygon rounded_square(double side, double r, std::vector<cv::Point2d>& centres) {
    Polygon out;
    centres = {{side - r, side - r}, {r, side - r}, {r, r}, {side - r, r}};
    for (int c = 0; c < 4; ++c) {
        for (int k = 0; k <= 90; ++k) {
            const double a = (c * 90 + k) * CV_PI / 180;
            out.push_back(centres[c] + cv::Point2d(std::cos(a), std::sin(a)) * r);
        }
    }
    return out;
}

// Counts the edges that a ray going right from the point crosses: an odd count is inside. An edge
// counts only if its ends lie on different sides of y, which also skips level edges and so keeps
// the division off zero.
bool inside(const Polygon& polygon, double x, double y) {
    bool in = false;
    for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const cv::Point2d& a = polygon[i];
        const cv::Point2d& b = polygon[j];
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
}

// The area-weighted centre, which does not depend on how many points a side is drawn with, as a
// mean of the vertices would. The cross products and the signed area change sign together, so
// either direction works, but the area must not be zero.
cv::Point2d centroid(const Polygon& loop) {
    cv::Point2d sum(0, 0);
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const cv::Point2d a = loop[i], b = loop[(i + 1) % loop.size()];
        sum += (a + b) * a.cross(b);
    }
    return sum * (1.0 / (6.0 * signed_area(loop)));
}

double distance_to_loop(cv::Point2d p, const Polygon& loop) {
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const cv::Point2d a = loop[i], ab = loop[(i + 1) % loop.size()] - a;
        // Clamping keeps the nearest point on the segment, not on the line beyond its ends. The
        // small floor covers two equal points in a row: t becomes 0 and the distance is to that
        // point.
        const double t = std::clamp((p - a).dot(ab) / std::max(ab.dot(ab), 1e-18), 0.0, 1.0);
        best = std::min(best, cv::norm(p - (a + ab * t)));
    }
    return best;
}

// The kind of the corner at vertex i of a contour, as the material sees it.
const char* corner_kind(const Polygon& polygon, std::size_t i, bool opening) {
    const std::size_t n = polygon.size();
    const cv::Point2d in = polygon[i] - polygon[(i + n - 1) % n];
    const cv::Point2d out = polygon[(i + 1) % n] - polygon[i];
    // The signed angle by which the path changes direction at the vertex: 90 degrees at a square
    // corner, 45 at a chamfer's end, 150 at a 30 degree tip.
    const double turn = std::atan2(in.cross(out), in.dot(out));
    // Turning the way the whole loop turns is a corner of the loop's inside.
    const bool convex = (turn > 0) == (signed_area(polygon) > 0);
    // The material lies outside an opening, so a corner that is convex for the opening's loop is
    // concave for the part. The test holds for y up and y down alike, since the turn and the area
    // flip sign together.
    if (convex == opening) return "concave";
    // A chamfer's end gives 180 - 45 = 135, obtuse; a gusset's tip 180 - 150 = 30, acute. The band
    // from 80 to 100 counts as square.
    const double interior = 180 - std::fabs(turn) * 180 / CV_PI;
    return interior < 80 ? "acute" : interior > 100 ? "obtuse" : "square";
}

// The board y down becomes the drawing's y up.
Polygon flipped(const Polygon& polygon) {
    Polygon out;
    for (const cv::Point2d& p : polygon) out.emplace_back(p.x, -p.y);
    return out;
}

}  // namespace

cv::Rect2d box_of(const Polygon& points) {
    // The starting limits lie beyond any board inch, so the first point replaces them all. Without
    // points the box comes out with a negative size.
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const cv::Point2d& p : points) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

// The shoelace sum, with the last point joined back to the first. For (0,0), (1,0), (1,1), (0,1)
// the cross products are 0, 1, 1, 0, which halve to an area of 1.
double signed_area(const Polygon& loop) {
    double twice = 0;
    for (std::size_t i = 0; i < loop.size(); ++i)
        twice += loop[i].cross(loop[(i + 1) % loop.size()]);
    return twice / 2;
}

std::vector<FlatPart> spread_parts(cv::Point2d at, cv::Size2d size, double fillet) {
    std::vector<FlatPart> parts;
    parts.push_back(
        placed("square 1 x 1", {rectangle(0, 0, 1, 1)}, at + cv::Point2d(0.4, 0.45), 4));
    parts.push_back(
        placed("gusset 30 deg", {gusset(3.0, 30)}, at + cv::Point2d(size.width - 3.6, 0.5), -3));
    parts.push_back(placed("gusset 34 deg", {gusset(3.0, 33.7)},
                           at + cv::Point2d(0.5, size.height - 2.6), 2.5));
    parts.push_back(placed("plate, 1 x 0.5 opening",
                           {rectangle(0, 0, 2.5, 1.6), rectangle(0.75, 0.55, 1.0, 0.5)},
                           at + cv::Point2d(size.width / 2 - 1.25, size.height / 2 - 0.8), -5));
    parts.push_back(placed("strip 6 x 0.375", {rectangle(0, 0, 6, 0.375)},
                           at + cv::Point2d(size.width / 2 - 3, 2.2), 1.5));
    // Plates with a window in each quarter of the bed, where the lens bends
    // most and the light falls off; sizes differ so that each contour is
    // told apart by its box.
    struct Window {
        cv::Point2d at;
        double w, h, window_w, window_h, turn;
    };
    // Offset from the bed's top-left, outer size, window size, turn. The windows are centred: the
    // first leaves (2.2 - 1.1) / 2 = 0.55 inch at the sides and (1.3 - 0.6) / 2 = 0.35 above and
    // below. Keep the boxes of new contours distinct, as measure_spread has nothing else to tell
    // them apart by.
    const Window windows[] = {{{2.0, 0.35}, 2.2, 1.3, 1.1, 0.6, 2},
                              {{size.width - 6.6, 0.35}, 2.3, 1.4, 0.9, 0.45, -3},
                              {{4.2, size.height - 1.9}, 2.1, 1.25, 1.2, 0.7, 4},
                              {{size.width - 5.5, size.height - 1.95}, 2.4, 1.5, 0.8, 0.35, -1.5}};
    for (const Window& w : windows) {
        char label[64];
        std::snprintf(label, sizeof label, "plate, %g x %g window", w.window_w, w.window_h);
        parts.push_back(placed(
            label,
            {rectangle(0, 0, w.w, w.h),
             rectangle((w.w - w.window_w) / 2, (w.h - w.window_h) / 2, w.window_w, w.window_h)},
            at + w.at, w.turn));
    }
    parts.push_back(placed("plate, 0.05 and 0.125 chamfers", {chamfered(2.5, 1.4, 0.05, 0.125)},
                           at + cv::Point2d(0.6, 3.4), -2));
    std::vector<cv::Point2d> centres;
    const Polygon rounded = rounded_square(2.0, fillet, centres);
    const cv::Point2d corner = at + cv::Point2d(size.width - 2.6, size.height - 2.6);
    char name[64];
    std::snprintf(name, sizeof name, "square 2 x 2, %g corners", fillet);
    FlatPart round_part = placed(name, {rounded}, corner, 3.5);
    round_part.fillet = fillet;
    // The centres need the same turn and the same corner as the outline above, or the radius check
    // would look for the arcs in the wrong place.
    for (const cv::Point2d& c : centres)
        round_part.fillet_centres.push_back(corner + turned(c, 3.5));
    parts.push_back(std::move(round_part));
    return parts;
}

Footprint::Footprint(std::vector<FlatPart> parts) : parts_(std::move(parts)) {
    // The boxes are stored by the parts' index, and an opening's box sits one place before its
    // polygon because the outline takes place 0. Each part must have an outline.
    for (const FlatPart& part : parts_) {
        boxes_.push_back(box_of(part.polygons[0]));
        std::vector<cv::Rect2d>& openings = opening_boxes_.emplace_back();
        for (std::size_t i = 1; i < part.polygons.size(); ++i)
            openings.push_back(box_of(part.polygons[i]));
    }
}

bool Footprint::covers(double x, double y) const {
    for (std::size_t k = 0; k < parts_.size(); ++k) {
        // A cheap test that spares most points the walk round the outline.
        if (!boxes_[k].contains({x, y})) continue;
        const auto& polygons = parts_[k].polygons;
        if (!inside(polygons[0], x, y)) continue;
        // No point off an opening's closed box is inside it: a round hole's
        // many sides are looked at only near the hole.
        bool open = false;
        for (std::size_t i = 1; i < polygons.size() && !open; ++i) {
            const cv::Rect2d& box = opening_boxes_[k][i - 1];
            open = x >= box.x && x <= box.x + box.width && y >= box.y && y <= box.y + box.height &&
                   inside(polygons[i], x, y);
        }
        // A point in an opening does not end the search, as another part may lie there.
        if (!open) return true;
    }
    return false;
}

BoardLight::BoardLight(cv::Point2d at, cv::Size2d size, double falloff)
    : middle_(at + cv::Point2d(size.width / 2, size.height / 2)), falloff_(falloff) {
    // The squared distance from middle to corner, 8² + 5² = 89 for a 16 x 10 bed. The bed must
    // have a size, since the shade divides by this.
    const double corner = middle_.x - at.x;
    corner_squared_ = corner * corner + (middle_.y - at.y) * (middle_.y - at.y);
}

float BoardLight::operator()(double x, double y) const {
    // The exposure puts shade 0 at grey 25 and 1 at 235: the board's shade
    // that makes its grey `falloff` darker.
    constexpr double kBlack = 25, kWhite = 235;
    const double d2 = (x - middle_.x) * (x - middle_.x) + (y - middle_.y) * (y - middle_.y);
    // With a falloff of 0.2 the corner's grey is 235 * 0.8 = 188, a shade of (188 - 25) / 210,
    // about 0.776; the middle stays at 1. Points beyond the bed go on darkening until the shade
    // stops at 0.
    const double grey = kWhite * (1.0 - falloff_ * d2 / corner_squared_);
    return static_cast<float>(std::max(0.0, (grey - kBlack) / (kWhite - kBlack)));
}

Shade on_uneven_board(const std::vector<FlatPart>& parts, cv::Point2d at, cv::Size2d size,
                      double falloff) {
    const Footprint material(parts);
    const BoardLight light(at, size, falloff);
    // Captured by value, so the shade keeps working after this function's locals are gone.
    // Material is black whatever the light.
    return [material, light](double x, double y) {
        return material.covers(x, y) ? 0.0f : light(x, y);
    };
}

std::vector<PartFigures> measure_spread(const DxfLayers& layers,
                                        const std::vector<FlatPart>& parts) {
    std::vector<Polygon> drawn;
    for (const auto& [name, lines] : layers) {
        if (name == "METADATA" || lines.empty()) continue;
        Polygon loop;
        // The start points alone make the loop, which takes each line to begin where the one
        // before it ended and the last to close on the first.
        for (const DxfLine& line : lines) loop.push_back(line.start);
        drawn.push_back(std::move(loop));
    }
    // The drawn loop nearest in size to a true contour.
    const auto match = [&](const Polygon& truth) -> const Polygon* {
        const cv::Rect2d want = box_of(truth);
        const Polygon* best = nullptr;
        double best_miss = 0.05;  // inches: no drawn loop is that far off
        for (const Polygon& loop : drawn) {
            const cv::Rect2d box = box_of(loop);
            // The worse of the two sides decides: a 2.52 x 1.37 loop misses a 2.5 x 1.4 contour by
            // 0.03 and may match. A matched loop is not taken off the list, so two contours of
            // nearly equal box could both get the same one.
            const double miss =
                std::max(std::fabs(box.width - want.width), std::fabs(box.height - want.height));
            if (miss < best_miss) best = &loop, best_miss = miss;
        }
        return best;
    };
    std::vector<PartFigures> figures;
    for (const FlatPart& part : parts) {
        PartFigures f;
        f.name = part.name;
        std::vector<Polygon> truth;
        for (const Polygon& polygon : part.polygons) truth.push_back(flipped(polygon));
        std::vector<const Polygon*> loops;
        for (const Polygon& t : truth) loops.push_back(match(t));
        // One unmatched contour, even an opening, leaves the whole part not found. Its entry is
        // still added, so the figures stay in the parts' order.
        if (std::find(loops.begin(), loops.end(), nullptr) != loops.end()) {
            figures.push_back(f);
            continue;
        }
        f.found = true;
        // Only the outline sets the shift, and the openings use it too. An opening drawn off its
        // place in the part therefore shows up in the stray and the cuts.
        const cv::Point2d shift = centroid(*loops[0]) - centroid(truth[0]);
        for (std::size_t k = 0; k < truth.size(); ++k) {
            const cv::Rect2d want = box_of(truth[k]), got = box_of(*loops[k]);
            f.sizes.insert(f.sizes.end(), {got.width, got.height});
            // Drawn less true, so a negative error means the contour was drawn too small.
            f.size_errors.insert(f.size_errors.end(),
                                 {got.width - want.width, got.height - want.height});
            Polygon placed_truth;
            for (const cv::Point2d& p : truth[k]) placed_truth.push_back(p + shift);
            // Measured from the drawing to the truth, which finds spurs. The cuts below go from
            // true vertices to the drawing, which finds corners that were rounded or cut off;
            // neither direction alone shows both.
            for (const cv::Point2d& p : *loops[k])
                f.stray = std::max(f.stray, distance_to_loop(p, placed_truth));
            // The vertices of a rounded outline are mostly points along its arcs, not corners.
            if (part.fillet > 0) continue;
            for (std::size_t i = 0; i < truth[k].size(); ++i) {
                f.corner_cuts.push_back(distance_to_loop(truth[k][i] + shift, *loops[k]));
                f.corner_kinds.push_back(corner_kind(truth[k], i, k > 0));
            }
        }
        if (part.fillet > 0) {
            // Each rounding's radius from the drawn points in the middle
            // of its quarter turn.
            const cv::Point2d middle = centroid(truth[0]);
            double worst = 0;
            for (const cv::Point2d& board_centre : part.fillet_centres) {
                // The stored centres are in board inches with y down, while the drawn points are y
                // up.
                const cv::Point2d centre = cv::Point2d(board_centre.x, -board_centre.y);
                const cv::Point2d outward = centre - middle;
                std::vector<cv::Point2d> arc;
                for (const cv::Point2d& p : *loops[0]) {
                    const cv::Point2d d = p - shift - centre;
                    const double r = cv::norm(d);
                    // Keeps a ring around the arc, 0.1875 to 0.5625 inch for a 0.375 fillet, which
                    // drops the other corners and the far sides.
                    if (r < 0.5 * part.fillet || r > 1.5 * part.fillet) continue;
                    // Within 35 degrees of the corner's diagonal: away from
                    // where the arc meets the sides.
                    if (d.dot(outward) < r * cv::norm(outward) * std::cos(35 * CV_PI / 180))
                        continue;
                    // The point goes in without the shift, as only the radius of the fitted circle
                    // is used.
                    arc.push_back(p);
                }
                const std::optional<CircleFit> circle = fit_circle(arc);
                if (!circle) {
                    // One rounding without a fit makes the whole part's radius error NaN, so the
                    // other corners' figures do not stand in for it.
                    worst = std::numeric_limits<double>::quiet_NaN();
                    break;
                }
                const double error = circle->radius - part.fillet;
                // Compared by size but kept with its sign: +0.002 and -0.005 give -0.005.
                if (std::fabs(error) > std::fabs(worst)) worst = error;
            }
            f.radius_error = worst;
        }
        figures.push_back(f);
    }
    return figures;
}

}  // namespace orvelle::bench
