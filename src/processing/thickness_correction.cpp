#include "processing/thickness_correction.h"

#include <algorithm>
#include <cmath>

#include "processing/line_fit.h"
#include "processing/parts.h"

namespace orvelle {

namespace {

// Which edge of the part the silhouette shows at a point.
enum class Face { top, bottom, side };

// A point whose outward direction is within about 3 degrees of square to
// the line from the nadir runs along that line: the projection of a wall.
constexpr double kSideCosine = 0.05;
// Pixels of contour on each side of a point that give its direction: the
// located points ripple by hundredths of a pixel, so a short chord is enough.
constexpr double kDirectionSpan = 1.5;
// The blur rounds a silhouette corner over about this many pixels; the lines
// that meet there are fitted beyond it, over the next kCornerReach pixels.
constexpr double kBlurReach = 2.0;
constexpr double kCornerReach = 12.0;
// A top or bottom run shorter than this (pixels) is the ripple of a stretch
// that runs along the line from the nadir, not an edge of its own.
constexpr double kShortRun = 4.0;
// Two straight stretches meet at a corner only when they turn by this much.
constexpr double kCornerSine = 0.26;  // 15 degrees
// A fitted stretch is straight when no point lies further than this off it.
constexpr double kStraight = 0.35;  // pixels

double signed_area(const SubpixelContour& c) {
    double sum = 0;
    for (std::size_t i = 0, j = c.size() - 1; i < c.size(); j = i++)
        sum += c[j].x * c[i].y - c[i].x * c[j].y;
    return sum / 2;
}

// The chord through the points about kDirectionSpan before and after i.
cv::Point2d direction_at(const SubpixelContour& c, std::size_t i) {
    const std::size_t n = c.size();
    std::size_t ahead = i, behind = i;
    double forward = 0, backward = 0;
    for (std::size_t step = 0; step < n / 2 && forward < kDirectionSpan; ++step) {
        const std::size_t next = (ahead + 1) % n;
        forward += cv::norm(c[next] - c[ahead]);
        ahead = next;
    }
    for (std::size_t step = 0; step < n / 2 && backward < kDirectionSpan; ++step) {
        const std::size_t previous = (behind + n - 1) % n;
        backward += cv::norm(c[behind] - c[previous]);
        behind = previous;
    }
    return c[ahead] - c[behind];
}

// One run of points that the silhouette shows at the same edge, or (gap) the
// points put between a top and a bottom run.
struct Stretch {
    Face face;
    std::vector<cv::Point2d> points;  // corrected
    bool gap = false;
};

double length_of(const std::vector<cv::Point2d>& points) {
    double sum = 0;
    for (std::size_t i = 1; i < points.size(); ++i) sum += cv::norm(points[i] - points[i - 1]);
    return sum;
}

// Points of a run's end, from kBlurReach to kCornerReach pixels in (and at
// most half the run), nearest the end last; and how many of the run's end
// points lie nearer than the window.
struct EndWindow {
    std::vector<cv::Point2d> fit;
    std::size_t blurred = 0;
};

EndWindow end_window(const std::vector<cv::Point2d>& run, bool tail) {
    EndWindow window;
    const std::size_t n = run.size();
    const auto at = [&](std::size_t k) -> const cv::Point2d& {
        return tail ? run[n - 1 - k] : run[k];
    };
    double walked = 0;
    for (std::size_t k = 0; k < n / 2; ++k) {
        if (k > 0) walked += cv::norm(at(k) - at(k - 1));
        if (walked < kBlurReach) {
            window.blurred = k + 1;
        } else if (walked <= kCornerReach) {
            window.fit.push_back(at(k));
        } else {
            break;
        }
    }
    return window;
}

// The line through the points when they lie on one.
std::optional<AxisFit> straight_line(const std::vector<cv::Point2d>& points) {
    if (points.size() < 5) return std::nullopt;
    const AxisFit axis = principal_axis(points);
    for (const cv::Point2d& p : points) {
        const cv::Point2d d = p - axis.mean;
        if (std::fabs(d.x * axis.direction.y - d.y * axis.direction.x) > kStraight)
            return std::nullopt;
    }
    return axis;
}

std::optional<cv::Point2d> crossing(const AxisFit& a, const AxisFit& b) {
    const double cross = a.direction.x * b.direction.y - a.direction.y * b.direction.x;
    if (std::fabs(cross) < kCornerSine) return std::nullopt;
    const cv::Point2d d = b.mean - a.mean;
    const double along = (d.x * b.direction.y - d.y * b.direction.x) / cross;
    return a.mean + a.direction * along;
}

// Where a top run and a bottom run meet at a sharp corner, the points the
// blur rounded and any gap between become the corner where their lines meet.
// `reach` bounds how far the corner may lie from the runs' ends.
void sharpen_meeting(Stretch& before, Stretch* gap, Stretch& after, double reach) {
    const EndWindow tail = end_window(before.points, true);
    const EndWindow head = end_window(after.points, false);
    const std::optional<AxisFit> a = straight_line(tail.fit);
    const std::optional<AxisFit> b = straight_line(head.fit);
    if (!a || !b) return;
    const std::optional<cv::Point2d> corner = crossing(*a, *b);
    if (!corner) return;
    if (cv::norm(*corner - before.points.back()) > reach ||
        cv::norm(*corner - after.points.front()) > reach)
        return;
    before.points.resize(before.points.size() - tail.blurred);
    before.points.push_back(*corner);
    after.points.erase(after.points.begin(),
                       after.points.begin() + static_cast<std::ptrdiff_t>(head.blurred));
    if (gap != nullptr) gap->points.clear();
}

// Runs of one face too short to be an edge of their own count as wall.
void relabel_short_runs(const SubpixelContour& contour, std::vector<Face>& faces) {
    const std::size_t n = contour.size();
    std::size_t first = n;
    for (std::size_t i = 0; i < n; ++i)
        if (faces[i] != faces[(i + n - 1) % n]) {
            first = i;
            break;
        }
    if (first == n) return;
    std::vector<Face> relabelled = faces;
    std::size_t k = 0;
    while (k < n) {
        const std::size_t i = (first + k) % n;
        std::size_t run = 1;
        double walked = 0;
        while (run < n && faces[(i + run) % n] == faces[i]) {
            walked += cv::norm(contour[(i + run) % n] - contour[(i + run - 1) % n]);
            ++run;
        }
        if (faces[i] != Face::side && walked < kShortRun)
            for (std::size_t r = 0; r < run; ++r) relabelled[(i + r) % n] = Face::side;
        k += run;
    }
    faces = std::move(relabelled);
}

// One contour with its top-edge points moved onto the footprint; `opening`
// when material lies outside it.
SubpixelContour corrected_contour(const SubpixelContour& contour, bool opening, cv::Point2d nadir,
                                  double ratio, double shift_per_pixel) {
    const std::size_t n = contour.size();
    if (n < 3) return contour;
    // Outward normal of a run with positive area is (dy, -dx); an opening's
    // outward direction (toward light) points into it.
    const double sense = (signed_area(contour) > 0 ? 1.0 : -1.0) * (opening ? -1.0 : 1.0);
    std::vector<Face> faces(n);
    for (std::size_t i = 0; i < n; ++i) {
        const cv::Point2d along = direction_at(contour, i);
        const cv::Point2d normal = cv::Point2d(along.y, -along.x) * sense;
        const cv::Point2d from_nadir = contour[i] - nadir;
        const double lengths = cv::norm(normal) * cv::norm(from_nadir);
        const double cosine = lengths > 0 ? normal.dot(from_nadir) / lengths : -1.0;
        faces[i] = cosine > kSideCosine    ? Face::top
                   : cosine < -kSideCosine ? Face::bottom
                                           : Face::side;
    }
    relabel_short_runs(contour, faces);
    const auto lowered = [&](std::size_t i) { return nadir + (contour[i] - nadir) * ratio; };

    // Start in the middle of the longest run that is not a wall, so that no
    // meeting of runs wraps round the list's end.
    std::size_t best_start = n, best_length = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (faces[i] == Face::side || faces[(i + n - 1) % n] == faces[i]) continue;
        std::size_t length = 0;
        while (length < n && faces[(i + length) % n] == faces[i]) ++length;
        if (length > best_length) best_length = length, best_start = i;
    }
    if (best_start == n) {
        // One face all round (or only walls): the whole contour is that edge.
        const bool top = std::count(faces.begin(), faces.end(), Face::top) > 0;
        SubpixelContour out(n);
        for (std::size_t i = 0; i < n; ++i) out[i] = top ? lowered(i) : contour[i];
        return out;
    }
    const std::size_t start = (best_start + best_length / 2) % n;

    // Runs of one face, walls (side runs) put with their neighbours.
    std::vector<Stretch> stretches;
    std::size_t k = 0;
    while (k < n) {
        const std::size_t i = (start + k) % n;
        if (faces[i] != Face::side) {
            const Face face = faces[i];
            if (stretches.empty() || stretches.back().face != face || stretches.back().gap)
                stretches.push_back({face, {}, false});
            stretches.back().points.push_back(face == Face::top ? lowered(i) : contour[i]);
            ++k;
            continue;
        }
        std::size_t run = 0;
        while (k + run < n && faces[(start + k + run) % n] == Face::side) ++run;
        const Face before = stretches.back().face;
        const Face after = faces[(start + k + run) % n];  // the start point is not a wall
        if (before == after) {
            for (std::size_t r = 0; r < run; ++r) {
                const std::size_t j = (start + k + r) % n;
                stretches.back().points.push_back(before == Face::top ? lowered(j) : contour[j]);
            }
        } else {
            // A wall seen between a top and a bottom edge: the footprint runs
            // straight from one corrected end to the other.
            const cv::Point2d from = stretches.back().points.back();
            const std::size_t next = (start + k + run) % n;
            const cv::Point2d to = after == Face::top ? lowered(next) : contour[next];
            std::vector<cv::Point2d> original{stretches.back().points.back()};
            for (std::size_t r = 0; r < run; ++r) original.push_back(contour[(start + k + r) % n]);
            const double walked = length_of(original) + cv::norm(contour[next] - original.back());
            const double chord = cv::norm(to - from);
            const std::size_t count =
                walked > 0 ? std::min<std::size_t>(
                                 run, static_cast<std::size_t>(std::lround(run * chord / walked)))
                           : 0;
            Stretch gap{Face::side, {}, true};
            for (std::size_t r = 1; r <= count; ++r)
                gap.points.push_back(from + (to - from) * (static_cast<double>(r) / (count + 1)));
            stretches.push_back(std::move(gap));
        }
        k += run;
    }

    // Sharp corners where a top and a bottom run meet.
    for (std::size_t s = 0; s + 1 < stretches.size(); ++s) {
        if (stretches[s].gap) continue;
        Stretch* gap = stretches[s + 1].gap ? &stretches[s + 1] : nullptr;
        const std::size_t next = gap ? s + 2 : s + 1;
        if (next >= stretches.size() || stretches[next].gap ||
            stretches[next].face == stretches[s].face)
            continue;
        const double reach =
            cv::norm(stretches[s].points.back() - nadir) * shift_per_pixel + 2 * kBlurReach;
        sharpen_meeting(stretches[s], gap, stretches[next], reach);
    }

    SubpixelContour out;
    out.reserve(n);
    for (const Stretch& stretch : stretches)
        out.insert(out.end(), stretch.points.begin(), stretch.points.end());
    return out;
}

// How wide the points lie along a direction.
double extent_along(const SubpixelContour& points, cv::Point2d direction) {
    double low = 1e300, high = -1e300;
    for (const cv::Point2d& p : points) {
        const double along = p.dot(direction);
        low = std::min(low, along);
        high = std::max(high, along);
    }
    return high - low;
}

cv::Point2d centroid(const SubpixelContour& points) {
    cv::Point2d sum(0, 0);
    for (const cv::Point2d& p : points) sum += p;
    return sum * (1.0 / static_cast<double>(points.size()));
}

}  // namespace

std::vector<HiddenByHeight> correct_for_height(SubpixelContourList& contours,
                                               const PartHeight& height,
                                               cv::Point2d pixels_per_inch) {
    const double t = height.thickness;
    const double h = height.camera.height;
    if (!(t > 0) || !(h > t)) return {};
    const double ratio = (h - t) / h;
    // The top edge lies (1 - ratio) / ratio of its distance from the nadir
    // beyond where the footprint is.
    const double shift_per_pixel = t / (h - t);
    const cv::Point2d nadir(height.camera.nadir.x * pixels_per_inch.x,
                            height.camera.nadir.y * pixels_per_inch.y);
    const double inch = (pixels_per_inch.x + pixels_per_inch.y) / 2;

    const std::vector<PartContours> parts = group_parts(contours);
    std::vector<HiddenByHeight> hidden;
    for (const PartContours& part : parts) {
        HiddenByHeight entry;
        entry.outline = part.outline;
        double farthest = 0;
        for (const cv::Point2d& p : contours[part.outline])
            farthest = std::max(farthest, cv::norm(p - nadir));
        entry.openings_below = farthest * shift_per_pixel / inch;
        for (const std::size_t hole : part.holes) {
            const SubpixelContour& rim = contours[hole];
            if (rim.empty()) continue;
            const cv::Point2d middle = centroid(rim);
            const cv::Point2d from_nadir = middle - nadir;
            const double distance = cv::norm(from_nadir);
            if (distance <= 0) continue;
            const double shown = extent_along(rim, from_nadir * (1.0 / distance));
            if (shown < distance * shift_per_pixel) entry.narrowed.push_back(hole);
        }
        hidden.push_back(std::move(entry));
    }

    std::vector<bool> opening(contours.size(), false);
    for (const PartContours& part : parts)
        for (const std::size_t hole : part.holes) opening[hole] = true;
    for (std::size_t c = 0; c < contours.size(); ++c)
        contours[c] = corrected_contour(contours[c], opening[c], nadir, ratio, shift_per_pixel);
    return hidden;
}

}  // namespace orvelle
