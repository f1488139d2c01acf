#include "processing/thickness_correction.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <opencv2/imgproc.hpp>

#include "processing/circle_fit.h"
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
// that meet there are fitted beyond it, up to kCornerReach pixels from it.
constexpr double kBlurReach = 3.0;
constexpr double kCornerReach = 25.0;
// A top or bottom run at least this long (pixels) is an edge of its own;
// shorter ones are the ripple of a stretch that runs along the line from the
// nadir, or the blurred turn of a corner.
constexpr double kEdgeRun = 8.0;
// A stretch along the line from the nadir this long (pixels) and straight is
// an edge, not the wall a corner shows.
constexpr double kLongWall = 30.0;
// Two straight stretches meet at a corner only when they turn by this much.
constexpr double kCornerSine = 0.26;  // 15 degrees
// A face shorter than the corner window ends at a corner that turns by at
// least this much: a chamfer's 45 degrees, not a rounding's few.
constexpr double kFaceTurnSine = 0.5;  // 30 degrees
// How far a corner put back may lie outside the silhouette (pixels): its
// located points scatter, and the blur rounded the silhouette's own corners.
constexpr double kOutside = 1.0;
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

// Points of a run's end, from `skip` pixels in over a window of
// kCornerReach - kBlurReach pixels (and at most half the run), nearest the
// end first; and how many of the run's end points lie nearer than the window.
struct EndWindow {
    std::vector<cv::Point2d> fit;
    std::size_t blurred = 0;
};

EndWindow end_window(const std::vector<cv::Point2d>& run, bool tail, double skip = kBlurReach,
                     double length = kCornerReach - kBlurReach) {
    EndWindow window;
    const std::size_t n = run.size();
    const auto at = [&](std::size_t k) -> const cv::Point2d& {
        return tail ? run[n - 1 - k] : run[k];
    };
    // The blurred end first; a long step there (the few points an edge
    // locator finds in a sharp tip) ends it too.
    double walked = 0;
    std::size_t k = 1;
    for (; k < n / 2 && walked < skip; ++k) walked += cv::norm(at(k) - at(k - 1));
    window.blurred = k;
    walked = 0;
    for (; k < n / 2 && walked <= length; ++k) {
        window.fit.push_back(at(k));
        walked += cv::norm(at(k + 1) - at(k));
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

// The straight end of a run and its line: the window moves further from
// the run's end, up to `reach`, past points that do not lie on one line
// with the rest (a wall the silhouette shows beside a corner, or its blur).
std::optional<AxisFit> straight_end(const std::vector<cv::Point2d>& run, bool tail, double skip,
                                    double reach, EndWindow& window) {
    for (double from = skip; from <= std::max(skip, reach); from += kBlurReach) {
        window = end_window(run, tail, from);
        if (const std::optional<AxisFit> line = straight_line(window.fit)) return line;
    }
    return std::nullopt;
}

// A face at the run's end shorter than the window (a chamfer whose far
// corner lies inside it): the longest straight window from the end up to
// that corner, when a straight stretch beyond the corner turns off it by
// 30 degrees or more. The turn tells a corner from a rounding, on which a
// short window looks straight too.
std::optional<AxisFit> short_face_end(const std::vector<cv::Point2d>& run, bool tail,
                                      EndWindow& window) {
    for (double length = kCornerReach - 2 * kBlurReach; length >= kEdgeRun; length -= 1.0) {
        EndWindow face = end_window(run, tail, kBlurReach, length);
        const std::optional<AxisFit> line = straight_line(face.fit);
        if (!line || cv::norm(face.fit.back() - face.fit.front()) < length - 1.0) continue;
        // Beyond the face's far corner and its blur, a whole window of a
        // side: not the few points left of a short run.
        const EndWindow side = end_window(run, tail, length + 3 * kBlurReach);
        const std::optional<AxisFit> beyond = straight_line(side.fit);
        if (!beyond || cv::norm(side.fit.back() - side.fit.front()) < kCornerReach - 2 * kBlurReach)
            continue;
        const double sine = std::fabs(line->direction.x * beyond->direction.y -
                                      line->direction.y * beyond->direction.x);
        if (sine < kFaceTurnSine) continue;
        window = std::move(face);
        return line;
    }
    return std::nullopt;
}

// Where a top run and a bottom run meet at a sharp corner, the points the
// blur rounded and any gap between become the corner where their lines meet.
// `reach` bounds how far the corner may lie from the runs' ends. The
// footprint lies within the silhouette: a corner further than kOutside on
// the board's side of it is none (the lines of two sides that a short
// chamfer joins cross beyond the chamfer). `board_side` is the signed
// distance of a point from the silhouette, positive toward the board.
bool sharpen_meeting(Stretch& before, Stretch& gap, Stretch& after, double reach,
                     const std::function<double(cv::Point2d)>& board_side) {
    EndWindow tail, head;
    std::optional<AxisFit> a = straight_end(before.points, true, kBlurReach, reach, tail);
    std::optional<AxisFit> b = straight_end(after.points, false, kBlurReach, reach, head);
    if (!a) a = short_face_end(before.points, true, tail);
    if (!b) b = short_face_end(after.points, false, head);
    if (!a || !b) return false;
    // The blur cuts a sharp tip back along its edges by more than a square
    // corner, and bends the edges near it: a sharp tip's lines are fitted
    // further out, and its corner may lie further from the runs' ends.
    const cv::Point2d back = tail.fit.back() - before.points.back();
    const cv::Point2d ahead = head.fit.back() - after.points.front();
    const double opening = back.dot(ahead) / (cv::norm(back) * cv::norm(ahead));
    const double half_sine = std::sqrt(std::max(0.0, (1 - opening) / 2));
    if (half_sine < 0.5) {
        const double half_tangent = half_sine / std::sqrt(1 - half_sine * half_sine);
        const double skip = std::min(kBlurReach / std::max(half_tangent, 0.1), kCornerReach);
        EndWindow far_tail, far_head;
        const std::optional<AxisFit> far_a =
            straight_end(before.points, true, skip, reach, far_tail);
        const std::optional<AxisFit> far_b =
            straight_end(after.points, false, skip, reach, far_head);
        if (far_a && far_b) {
            tail = std::move(far_tail), head = std::move(far_head);
            a = far_a, b = far_b;
        }
    }
    const std::optional<cv::Point2d> corner = crossing(*a, *b);
    if (!corner || board_side(*corner) > kOutside) return false;
    const double along = reach / std::max(half_sine, 0.1);
    // The ends may lie apart where the edge locator left a corner's
    // blurred points out.
    const cv::Point2d middle = (before.points.back() + after.points.front()) * 0.5;
    if (cv::norm(*corner - middle) > along + cv::norm(before.points.back() - middle)) return false;
    before.points.resize(before.points.size() - tail.blurred);
    after.points.erase(after.points.begin(),
                       after.points.begin() + static_cast<std::ptrdiff_t>(head.blurred));
    // Nor does a blurred point stay right beside the corner.
    while (before.points.size() > 1 && cv::norm(before.points.back() - *corner) < kBlurReach)
        before.points.pop_back();
    while (after.points.size() > 1 && cv::norm(after.points.front() - *corner) < kBlurReach)
        after.points.erase(after.points.begin());
    before.points.push_back(*corner);
    gap.points.clear();
    return true;
}

// A run of one face along the contour: `count` points from `first`.
struct Run {
    std::size_t first = 0;
    std::size_t count = 0;
    Face face = Face::side;
    double length = 0;  // pixels along the contour
};

// The contour's runs of one face, in order round it.
std::vector<Run> face_runs(const SubpixelContour& contour, const std::vector<Face>& faces) {
    const std::size_t n = contour.size();
    std::size_t begin = 0;
    while (begin < n && faces[begin] == faces[(begin + n - 1) % n]) ++begin;
    if (begin == n) return {{0, n, faces[0], 0}};
    std::vector<Run> runs;
    for (std::size_t k = 0; k < n;) {
        Run run{(begin + k) % n, 0, faces[(begin + k) % n], 0};
        while (k < n && faces[(begin + k) % n] == run.face) {
            if (run.count > 0)
                run.length += cv::norm(contour[(begin + k) % n] - contour[(begin + k + n - 1) % n]);
            ++run.count;
            ++k;
        }
        runs.push_back(run);
    }
    return runs;
}

// Lowered, the blurred end of a top run can land inside the footprint,
// beyond the bottom run it meets: its points walk back toward the other
// run's end. They are left out, so that the outline does not fold back on
// itself there.
void unfold_ends(Stretch& before, Stretch& after) {
    const auto nearer = [](const cv::Point2d& to, const cv::Point2d& next,
                           const cv::Point2d& current) {
        return cv::norm(next - to) < cv::norm(current - to);
    };
    while (after.points.size() > 2 &&
           nearer(before.points.back(), after.points[1], after.points[0]))
        after.points.erase(after.points.begin());
    while (
        before.points.size() > 2 &&
        nearer(after.points.front(), before.points[before.points.size() - 2], before.points.back()))
        before.points.pop_back();
}

// The points that close a gap between two runs that meet at no corner,
// about a pixel apart: on the circle through both runs' ends when they lie
// on one (a hole's rim behind its own wall), straight otherwise (a wall).
std::vector<cv::Point2d> bridged(const Stretch& before, const Stretch& after) {
    const EndWindow tail = end_window(before.points, true, 0.0);
    const EndWindow head = end_window(after.points, false, 0.0);
    std::vector<cv::Point2d> rim = tail.fit;
    rim.insert(rim.end(), head.fit.begin(), head.fit.end());
    const cv::Point2d from = before.points.back(), to = after.points.front();
    const double span = cv::norm(to - from);
    std::vector<cv::Point2d> points;
    const std::optional<CircleFit> circle = fit_circle(rim);
    if (!circle || circle->max_deviation > kStraight || circle->radius < span) {
        const int steps = static_cast<int>(std::ceil(span));
        for (int k = 1; k < steps; ++k) points.push_back(from + (to - from) * (double(k) / steps));
        return points;
    }
    const double start = std::atan2(from.y - circle->centre.y, from.x - circle->centre.x);
    double turn = std::atan2(to.y - circle->centre.y, to.x - circle->centre.x) - start;
    turn = std::remainder(turn, 2 * CV_PI);  // the shorter way round
    const int steps = static_cast<int>(std::ceil(std::fabs(turn) * circle->radius));
    for (int k = 1; k < steps; ++k) {
        const double angle = start + turn * k / steps;
        points.push_back(circle->centre +
                         cv::Point2d(std::cos(angle), std::sin(angle)) * circle->radius);
    }
    return points;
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
    std::vector<double> cosines(n);
    for (std::size_t i = 0; i < n; ++i) {
        const cv::Point2d along = direction_at(contour, i);
        const cv::Point2d normal = cv::Point2d(along.y, -along.x) * sense;
        const cv::Point2d from_nadir = contour[i] - nadir;
        const double lengths = cv::norm(normal) * cv::norm(from_nadir);
        const double cosine = lengths > 0 ? normal.dot(from_nadir) / lengths : -1.0;
        cosines[i] = cosine;
        faces[i] = cosine > kSideCosine    ? Face::top
                   : cosine < -kSideCosine ? Face::bottom
                                           : Face::side;
    }
    const auto lowered = [&](std::size_t i) { return nadir + (contour[i] - nadir) * ratio; };
    const auto footprint = [&](std::size_t i, Face face) {
        return face == Face::top ? lowered(i) : contour[i];
    };

    // Runs long enough to be an edge of their own; what lies between two of
    // them is a corner, a wall seen between them, or ripple.
    const std::vector<Run> runs = face_runs(contour, faces);
    const auto edge = [](const Run& run) {
        return run.face != Face::side && run.length >= kEdgeRun;
    };
    std::size_t longest = runs.size();
    for (std::size_t r = 0; r < runs.size(); ++r)
        if (edge(runs[r]) && (longest == runs.size() || runs[r].length > runs[longest].length))
            longest = r;
    if (longest == runs.size()) {
        // No edge of either face: the contour is too small to tell, and moves
        // as most of its points say.
        const auto tops = std::count(faces.begin(), faces.end(), Face::top);
        const auto bottoms = std::count(faces.begin(), faces.end(), Face::bottom);
        SubpixelContour out(n);
        for (std::size_t i = 0; i < n; ++i)
            out[i] = footprint(i, tops > bottoms ? Face::top : Face::bottom);
        return out;
    }

    // Start in the middle of the longest edge, so that no meeting of edges
    // wraps round the list's end; its first half closes the list.
    const Run& start = runs[longest];
    const std::size_t half = start.count / 2;
    std::vector<Stretch> stretches{{start.face, {}, false}};
    for (std::size_t k = half; k < start.count; ++k)
        stretches.back().points.push_back(footprint((start.first + k) % n, start.face));
    std::vector<std::size_t> between;  // points since the last edge
    // Whether a run's end meets the stretch between at a corner rather than
    // turning into it along a rounding: its end is straight.
    const auto straight_start = [&](const Run& run) {
        std::vector<cv::Point2d> head;
        for (std::size_t k = 0; k < run.count; ++k) head.push_back(contour[(run.first + k) % n]);
        return straight_line(end_window(head, false).fit).has_value();
    };
    const auto close_between = [&](Face next, bool next_straight) {
        if (stretches.back().face != next && !between.empty() && next_straight &&
            straight_line(end_window(stretches.back().points, true).fit)) {
            // A long straight stretch along the line from the nadir between two
            // corners is an edge of its own: its points lean, on the whole, to one face.
            // A short one is a wall or a corner's blur.
            // Judged without its ends, which the corners' blur bends.
            std::vector<double> along{0.0};
            for (std::size_t k = 1; k < between.size(); ++k)
                along.push_back(along.back() +
                                cv::norm(contour[between[k]] - contour[between[k - 1]]));
            const double walked = along.back();
            double leaning = 0;
            std::vector<cv::Point2d> points;
            for (std::size_t k = 0; k < between.size(); ++k) {
                if (along[k] < kBlurReach || along[k] > walked - kBlurReach) continue;
                leaning += cosines[between[k]];
                points.push_back(contour[between[k]]);
            }
            // The wall a corner shows is no longer than the top edge's
            // shift there: a straight stretch well past that is an edge
            // (a chamfer lying along the line from the nadir), however short.
            const double wall =
                cv::norm(contour[between[between.size() / 2]] - nadir) * shift_per_pixel +
                4 * kBlurReach;
            if (walked >= std::min(kLongWall, wall) && straight_line(points)) {
                const Face face = leaning > 0 ? Face::top : Face::bottom;
                if (face == stretches.back().face) {
                    for (const std::size_t i : between)
                        stretches.back().points.push_back(footprint(i, face));
                    between.clear();
                } else {
                    stretches.push_back({Face::side, {}, true});
                    stretches.push_back({face, {}, false});
                    for (const std::size_t i : between)
                        stretches.back().points.push_back(footprint(i, face));
                    between.clear();
                }
            }
        }
        Stretch& last = stretches.back();
        if (last.face == next) {
            for (const std::size_t i : between) last.points.push_back(footprint(i, next));
        } else {
            // A top and a bottom edge meet: at a corner where their lines
            // cross, or the footprint runs on from one corrected end to the
            // other.
            Stretch gap{Face::side, {}, true};
            for (const std::size_t i : between) gap.points.push_back(contour[i]);
            stretches.push_back(std::move(gap));
            stretches.push_back({next, {}, false});
        }
        between.clear();
    };
    for (std::size_t r = 1; r <= runs.size(); ++r) {
        const Run& run = runs[(longest + r) % runs.size()];
        const bool last = r == runs.size();
        const std::size_t count = last ? half : run.count;
        if (!edge(run)) {
            for (std::size_t k = 0; k < count; ++k) between.push_back((run.first + k) % n);
            continue;
        }
        close_between(run.face, straight_start(run));
        for (std::size_t k = 0; k < count; ++k)
            stretches.back().points.push_back(footprint((run.first + k) % n, run.face));
    }

    // Where a top and a bottom edge meet: their corner, when they have one.
    std::vector<cv::Point2f> outline(contour.begin(), contour.end());
    // Positive inside the contour; the board is outside an outline and
    // inside an opening.
    const auto board_side = [&outline, opening](cv::Point2d p) {
        const double inside = cv::pointPolygonTest(outline, cv::Point2f(p), true);
        return opening ? inside : -inside;
    };
    for (std::size_t s = 0; s + 2 < stretches.size(); ++s) {
        if (!stretches[s + 1].gap) continue;
        Stretch& before = stretches[s];
        Stretch& gap = stretches[s + 1];
        Stretch& after = stretches[s + 2];
        const double reach =
            cv::norm(before.points.back() - nadir) * shift_per_pixel + 2 * kBlurReach;
        // Otherwise the footprint runs on from one corrected end to the
        // other: straight along a wall, or on round along the circle the
        // rim shows on both sides where a hole's rim hides behind its wall.
        if (!sharpen_meeting(before, gap, after, reach, board_side)) {
            unfold_ends(before, after);
            gap.points = bridged(before, after);
        }
    }

    SubpixelContour out;
    out.reserve(n);
    for (const Stretch& stretch : stretches)
        out.insert(out.end(), stretch.points.begin(), stretch.points.end());
    return out;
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
    // Worked in the board's own frame at the picture's density: the warped
    // picture is one already; a lens-corrected one goes through the
    // rectangle's homography and back.
    const double inch = (pixels_per_inch.x + pixels_per_inch.y) / 2;
    const std::optional<cv::Matx33d>& board = height.board_to_picture;
    const cv::Point2d nadir = board ? height.camera.nadir * inch
                                    : cv::Point2d(height.camera.nadir.x * pixels_per_inch.x,
                                                  height.camera.nadir.y * pixels_per_inch.y);
    const auto through = [](const cv::Matx33d& m, const cv::Point2d& p) {
        const cv::Vec3d q = m * cv::Vec3d(p.x, p.y, 1.0);
        return cv::Point2d(q[0] / q[2], q[1] / q[2]);
    };
    const std::vector<PartContours> parts = group_parts(contours);
    if (board) {
        const cv::Matx33d to_board = board->inv();
        for (SubpixelContour& contour : contours)
            for (cv::Point2d& p : contour) p = through(to_board, p) * inch;
    }
    std::vector<bool> opening(contours.size(), false);
    for (const PartContours& part : parts)
        for (const std::size_t hole : part.holes) opening[hole] = true;
    const SubpixelContourList silhouette = contours;
    for (std::size_t c = 0; c < contours.size(); ++c)
        contours[c] = corrected_contour(contours[c], opening[c], nadir, ratio, shift_per_pixel);

    std::vector<HiddenByHeight> hidden;
    for (const PartContours& part : parts) {
        HiddenByHeight entry;
        entry.outline = part.outline;
        double farthest = 0;
        for (const cv::Point2d& p : contours[part.outline])
            farthest = std::max(farthest, cv::norm(p - nadir));
        entry.openings_below = farthest * shift_per_pixel / inch;
        for (const std::size_t hole : part.holes) {
            if (contour_area(silhouette[hole]) < contour_area(contours[hole]) / 2)
                entry.narrowed.push_back(hole);
        }
        hidden.push_back(std::move(entry));
    }
    if (board) {
        for (SubpixelContour& contour : contours)
            for (cv::Point2d& p : contour) p = through(*board, p * (1.0 / inch));
    }
    return hidden;
}

}  // namespace orvelle
