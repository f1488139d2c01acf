// Joining a drawing's pieces into the closed outlines of one part.
#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

#include "inspect/reference_drawing.h"
#include "support/length_unit.h"

namespace orvelle {

namespace {

double gap_between(cv::Point2d a, cv::Point2d b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Each piece's last point is dropped because the next piece starts there; the last piece ends at
// the first point, so the polygon closes without repeating it.
std::vector<cv::Point2d> flattened(const std::vector<DrawingPiece>& pieces) {
    std::vector<cv::Point2d> polygon;
    for (const DrawingPiece& piece : pieces) {
        const std::vector<cv::Point2d> points = piece_points(piece, 0.02, 1e-5);
        polygon.insert(polygon.end(), points.begin(), points.end() - 1);
    }
    return polygon;
}

// Shoelace sum, positive when the polygon runs counter-clockwise: the unit square gives 1 that way
// round and -1 the other. The modulo adds the closing side.
double signed_area(const std::vector<cv::Point2d>& polygon) {
    double twice = 0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const cv::Point2d& a = polygon[i];
        const cv::Point2d& b = polygon[(i + 1) % polygon.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return twice / 2;
}

// Turns the loop round if it runs the wrong way. Both the order of the pieces and each piece
// itself must be reversed, or their ends would no longer meet. The area is taken without its sign,
// so openings also have a positive one.
ReferenceLoop make_loop(std::vector<DrawingPiece> pieces, bool counter_clockwise) {
    ReferenceLoop loop;
    loop.polygon = flattened(pieces);
    const double area = signed_area(loop.polygon);
    if ((area > 0) != counter_clockwise) {
        std::reverse(pieces.begin(), pieces.end());
        for (DrawingPiece& piece : pieces) piece = piece.reversed();
        loop.polygon = flattened(pieces);
    }
    loop.pieces = std::move(pieces);
    loop.area = std::abs(area);
    return loop;
}

std::string point_text(cv::Point2d p, LengthUnit unit) {
    return "(" + length_text(p.x, unit) + ", " + length_text(p.y, unit) + ")";
}

}  // namespace

// Works in three steps: drop pieces not to be used, grow chains until they close, then pick the
// largest loop as the outline and sort the rest into openings and loops left out. `used` marks a
// piece as dropped or spent, so it enters one chain at most.
ReferenceDrawing assemble_reference(const std::vector<DrawingPiece>& pieces, LengthUnit unit,
                                    double gap) {
    ReferenceDrawing drawing;
    drawing.unit = unit;
    std::vector<std::vector<DrawingPiece>> closed;
    std::vector<bool> used(pieces.size(), false);
    // A drawn-twice piece would start a second copy of its outline.
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // At the default gap this drops pieces of up to a millionth of an inch, too short to give
        // a chain a direction.
        if (pieces[i].length() <= gap * 1e-3) used[i] = true;
        for (std::size_t j = 0; j < i && !used[i]; ++j) {
            const bool same = pieces[j].kind == pieces[i].kind &&
                              ((gap_between(pieces[j].start, pieces[i].start) < gap &&
                                gap_between(pieces[j].end, pieces[i].end) < gap) ||
                               (gap_between(pieces[j].start, pieces[i].end) < gap &&
                                gap_between(pieces[j].end, pieces[i].start) < gap)) &&
                              std::abs(pieces[j].length() - pieces[i].length()) < gap;
            if (same && !used[j]) used[i] = true;
        }
    }
    for (std::size_t first = 0; first < pieces.size(); ++first) {
        if (used[first]) continue;
        used[first] = true;
        // A circle is closed by itself and is never offered as a link in a chain.
        if (pieces[first].full_circle()) {
            closed.push_back({pieces[first]});
            continue;
        }
        std::vector<DrawingPiece> chain{pieces[first]};
        // Grow at the end, then at the start, always by the nearest free end.
        for (int side = 0; side < 2; ++side) {
            // Runs until the two ends meet, and at least until a second piece has joined. When
            // growth at the end closes the chain, the pass for the start does nothing. Each turn
            // spends a piece or breaks, so the loop ends.
            while (gap_between(chain.back().end, chain.front().start) >= gap || chain.size() < 2) {
                const cv::Point2d tip = side == 0 ? chain.back().end : chain.front().start;
                std::size_t best = pieces.size();
                bool flip = false;
                // Starting from the gap with a strict comparison lets only pieces nearer than the
                // gap qualify.
                double nearest = gap;
                for (std::size_t k = 0; k < pieces.size(); ++k) {
                    if (used[k] || pieces[k].full_circle()) continue;
                    const double to_start = gap_between(tip, pieces[k].start);
                    const double to_end = gap_between(tip, pieces[k].end);
                    // A piece added at the end must begin at the tip, so it is flipped when its
                    // end is the nearer one; at the start it is the reverse. With the tip at (2,
                    // 0), a piece ending at (2.0002, 0) beats one starting at (2.0004, 0) and is
                    // joined reversed.
                    if (to_start < nearest) {
                        nearest = to_start, best = k, flip = side != 0;
                    }
                    if (to_end < nearest) {
                        nearest = to_end, best = k, flip = side == 0;
                    }
                }
                if (best == pieces.size()) break;
                used[best] = true;
                const DrawingPiece next = flip ? pieces[best].reversed() : pieces[best];
                if (side == 0) {
                    chain.push_back(next);
                } else {
                    chain.insert(chain.begin(), next);
                }
            }
        }
        // The pieces of a chain that stays open remain used, so they are reported once and not
        // tried again.
        if (chain.size() >= 2 && gap_between(chain.back().end, chain.front().start) < gap) {
            closed.push_back(std::move(chain));
        } else {
            drawing.notes.push_back(std::to_string(chain.size()) +
                                    (chain.size() == 1 ? " piece" : " pieces") + " from " +
                                    point_text(chain.front().start, unit) + " to " +
                                    point_text(chain.back().end, unit) +
                                    " could not be closed into an outline (gap tolerance " +
                                    length_text(gap, unit) + "): left out");
        }
    }
    if (closed.empty()) {
        throw std::runtime_error(
            "The drawing holds no closed outline: its lines and arcs must meet end to end "
            "within " +
            length_text(gap, unit));
    }
    std::vector<ReferenceLoop> loops;
    // Openings are not known yet, so each loop is first run counter-clockwise. Sorting by area
    // then brings the outline to the front.
    for (auto& chain : closed) loops.push_back(make_loop(std::move(chain), true));
    std::sort(loops.begin(), loops.end(),
              [](const ReferenceLoop& a, const ReferenceLoop& b) { return a.area > b.area; });
    drawing.loops.push_back(std::move(loops.front()));
    // pointPolygonTest() takes float points, hence the copy.
    const std::vector<cv::Point2f> outline(drawing.loops.front().polygon.begin(),
                                           drawing.loops.front().polygon.end());
    int outside = 0;
    for (std::size_t i = 1; i < loops.size(); ++i) {
        // One corner stands for the whole loop, which holds as long as loops do not cross the
        // outline. A corner exactly on the outline gives 0 and counts as outside.
        const cv::Point2d probe = loops[i].polygon.front();
        const bool inside =
            cv::pointPolygonTest(
                outline, cv::Point2f(static_cast<float>(probe.x), static_cast<float>(probe.y)),
                false) > 0;
        if (!inside) {
            ++outside;
            continue;
        }
        // Openings run clockwise: the material is on their left too.
        ReferenceLoop opening = make_loop(std::move(loops[i].pieces), false);
        drawing.loops.push_back(std::move(opening));
    }
    if (outside > 0) {
        drawing.notes.push_back(std::to_string(outside) +
                                " closed outlines outside the largest one left out: one part per "
                                "drawing");
    }
    return drawing;
}

}  // namespace orvelle
