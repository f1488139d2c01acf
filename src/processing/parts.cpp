/*
 * Sorts out which contours lie inside which and lists the resulting parts in reading order.
 * group_parts computes areas and boxes first, gives each contour its smallest container as parent,
 * and derives outlines and holes from the nesting depth. The box test screens out pairs before
 * lies_inside looks at points, and lies_inside lets locate judge them one by one. Positions
 * returned by reading_order refer to the list of boxes it was given, so group_parts maps them back
 * to contour positions.
 */
#include "processing/parts.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace orvelle {

namespace {

// Where a point lies against a closed polygon: inside, on an edge, outside.
enum class Side { inside, edge, outside };

// Follows a ray from the point towards larger x and flips the answer at every edge it crosses; an
// odd number of crossings means inside. An empty polygon has no edges, so the answer is outside.
Side locate(const cv::Point2d& p, const SubpixelContour& polygon) {
    bool inside = false;
    const std::size_t n = polygon.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const cv::Point2d a = polygon[j];
        const cv::Point2d b = polygon[i];
        const cv::Point2d ab = b - a;
        const cv::Point2d ap = p - a;
        // Traced contours of neighbouring boundaries share pixel centres, so
        // a point exactly on an edge is common and must not vote.
        const double length_squared = ab.dot(ab);
        if (length_squared == 0) {
            // A repeated point is no edge, but the point itself may be hit.
            if (ap.dot(ap) == 0) return Side::edge;
            continue;
        }
        const double cross = ab.x * ap.y - ab.y * ap.x;
        // The cross product divided by the edge length is the distance from the edge's line, so
        // this accepts points within 1e-9 of it.
        if (std::fabs(cross) <= 1e-9 * std::sqrt(length_squared)) {
            const double along = ab.dot(ap);
            // The projection must also fall between the two ends, or a point on the edge's
            // extension would count as a hit.
            if (along >= 0 && along <= length_squared) return Side::edge;
        }
        // One end counts as above only when strictly greater, so a ray through a shared corner is
        // not counted twice where the outline passes on. Horizontal edges never get in, which
        // keeps ab.y from being zero in the division.
        if ((a.y > p.y) != (b.y > p.y)) {
            // For an edge from (0,0) to (4,8) and the point (1,4), the crossing is at x = 4 * 4 /
            // 8 = 2, to the right of the point, so the answer flips.
            const double crossing_x = a.x + (p.y - a.y) * ab.x / ab.y;
            if (p.x < crossing_x) inside = !inside;
        }
    }
    return inside ? Side::inside : Side::outside;
}

// Boundaries do not cross, so any point off the outer boundary tells; a
// few spread points decide unless all of them touch it.
bool lies_inside(const SubpixelContour& inner, const SubpixelContour& outer) {
    const auto vote = [&](std::size_t step) {
        int inside = 0;
        int outside = 0;
        for (std::size_t i = 0; i < inner.size(); i += step) {
            const Side side = locate(inner[i], outer);
            if (side == Side::inside) ++inside;
            if (side == Side::outside) ++outside;
        }
        return inside - outside;
    };
    constexpr std::size_t kSamples = 9;
    // 100 points give a step of 11 and 10 samples; fewer than 9 points would give step 0, which
    // the lower limit raises to 1.
    const int sampled = vote(std::max<std::size_t>(1, inner.size() / kSamples));
    if (sampled != 0) return sampled > 0;
    // Reached when the samples tie or all lie on the edge. Every point then votes, and a further
    // tie counts as not inside.
    return vote(1) > 0;
}

bool box_holds(const cv::Rect2d& outer, const cv::Rect2d& inner) {
    // Lets boxes that share a side pass despite rounding.
    constexpr double kSlack = 1e-9;
    return inner.x >= outer.x - kSlack && inner.y >= outer.y - kSlack &&
           inner.x + inner.width <= outer.x + outer.width + kSlack &&
           inner.y + inner.height <= outer.y + outer.height + kSlack;
}

}  // namespace

cv::Rect2d bounding_box(const SubpixelContour& contour) {
    if (contour.empty()) return {};
    double min_x = contour.front().x, max_x = min_x;
    double min_y = contour.front().y, max_y = min_y;
    for (const cv::Point2d& p : contour) {
        min_x = std::min(min_x, p.x);
        max_x = std::max(max_x, p.x);
        min_y = std::min(min_y, p.y);
        max_y = std::max(max_y, p.y);
    }
    return {min_x, min_y, max_x - min_x, max_y - min_y};
}

double polygon_area(const SubpixelContour& contour) {
    double twice = 0;
    const std::size_t n = contour.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        // Each edge adds a signed amount whose sign depends on the winding, so fabs must wait for
        // the full sum. A 2 x 2 square sums to 8 and gives 4.
        twice += contour[j].x * contour[i].y - contour[i].x * contour[j].y;
    }
    return std::fabs(twice) / 2;
}

std::vector<std::size_t> reading_order(const std::vector<cv::Rect2d>& boxes) {
    std::vector<std::size_t> remaining(boxes.size());
    std::iota(remaining.begin(), remaining.end(), std::size_t{0});
    std::stable_sort(remaining.begin(), remaining.end(),
                     [&](std::size_t a, std::size_t b) { return boxes[a].y < boxes[b].y; });

    std::vector<std::size_t> ordered;
    ordered.reserve(boxes.size());
    while (!remaining.empty()) {
        const cv::Rect2d& opener = boxes[remaining.front()];
        // An opener with top 10 and height 40 sets the limit at 30: a top at 28 joins the row, one
        // at 31 waits. The opener always meets its own limit, so every pass removes at least one
        // box and the loop ends.
        const double row_limit = opener.y + opener.height / 2;
        const auto row_end =
            std::stable_partition(remaining.begin(), remaining.end(),
                                  [&](std::size_t i) { return boxes[i].y <= row_limit; });
        std::vector<std::size_t> row(remaining.begin(), row_end);
        std::stable_sort(row.begin(), row.end(), [&](std::size_t a, std::size_t b) {
            if (boxes[a].x != boxes[b].x) return boxes[a].x < boxes[b].x;
            if (boxes[a].y != boxes[b].y) return boxes[a].y < boxes[b].y;
            return a < b;
        });
        ordered.insert(ordered.end(), row.begin(), row.end());
        remaining.erase(remaining.begin(), row_end);
    }
    return ordered;
}

std::vector<PartContours> group_parts(const SubpixelContourList& contours) {
    const std::size_t n = contours.size();
    std::vector<double> areas(n);
    std::vector<cv::Rect2d> boxes(n);
    for (std::size_t i = 0; i < n; ++i) {
        areas[i] = polygon_area(contours[i]);
        boxes[i] = bounding_box(contours[i]);
    }

    // Largest first: every possible container comes before what it holds.
    std::vector<std::size_t> by_area;
    for (std::size_t i = 0; i < n; ++i) {
        if (!contours[i].empty()) by_area.push_back(i);
    }
    // This order also means a container's depth is final before anything inside it reads that
    // depth.
    std::stable_sort(by_area.begin(), by_area.end(),
                     [&](std::size_t a, std::size_t b) { return areas[a] > areas[b]; });

    constexpr std::ptrdiff_t kNone = -1;
    std::vector<std::ptrdiff_t> parent(n, kNone);
    std::vector<int> depth(n, 0);
    for (std::size_t k = 0; k < by_area.size(); ++k) {
        const std::size_t inner = by_area[k];
        // Walking back from the next larger contour finds the smallest
        // container first.
        for (std::size_t m = k; m-- > 0;) {
            const std::size_t outer = by_area[m];
            // Strictly larger, so two identical contours never become each other's parent.
            if (!(areas[outer] > areas[inner])) continue;
            if (!box_holds(boxes[outer], boxes[inner])) continue;
            if (!lies_inside(contours[inner], contours[outer])) continue;
            parent[inner] = static_cast<std::ptrdiff_t>(outer);
            depth[inner] = depth[outer] + 1;
            break;
        }
    }

    std::vector<std::size_t> outlines;
    for (std::size_t i : by_area) {
        // A plate has depth 0, its hole depth 1 and a loose piece in that hole depth 2, so the
        // plate and the piece are both outlines.
        if (depth[i] % 2 == 0) outlines.push_back(i);
    }
    std::vector<cv::Rect2d> outline_boxes;
    for (std::size_t i : outlines) outline_boxes.push_back(boxes[i]);

    std::vector<PartContours> parts;
    parts.reserve(outlines.size());
    for (std::size_t position : reading_order(outline_boxes)) {
        PartContours part;
        part.outline = outlines[position];
        std::vector<std::size_t> holes;
        std::vector<cv::Rect2d> hole_boxes;
        for (std::size_t i = 0; i < n; ++i) {
            // Contours without points keep kNone as parent and so never match an outline here.
            if (parent[i] == static_cast<std::ptrdiff_t>(part.outline)) {
                holes.push_back(i);
                hole_boxes.push_back(boxes[i]);
            }
        }
        for (std::size_t h : reading_order(hole_boxes)) part.holes.push_back(holes[h]);
        parts.push_back(std::move(part));
    }
    return parts;
}

}  // namespace orvelle
