/*
 * Measures parts from the lines of a DXF drawing and sets the results beside their true sizes.
 * Lines become evenly spread points, which are turned into a frame centred on the part; each
 * straight edge is then the median of the points near its nominal place, and a size is the
 * difference of two edges. The nominal places are written out as numbers, so they must follow any
 * change of the part's dimensions. Whatever is not found stays NaN.
 */
#include "measure.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <opencv2/imgproc.hpp>
#include <optional>

#include "parts.h"

namespace orvelle::bench {

namespace {

// NaN passes through subtraction, so one missing edge makes the whole dimension missing instead of
// giving a plausible wrong size.
constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();

// Points every 0.01 inch along the lines: the exporter joins straight runs
// into single lines, and an edge is measured along its whole length.
std::vector<cv::Point2f> points_of(const std::vector<DxfLine>& lines) {
    std::vector<cv::Point2f> points;
    for (const DxfLine& line : lines) {
        // The end point is left out, since the next line of a joined outline starts there. A line
        // of 0.035 inch gives 3 points, and one shorter than 0.01 still gives its start.
        const int steps = std::max(1, static_cast<int>(cv::norm(line.end - line.start) / 0.01));
        for (int i = 0; i < steps; ++i) {
            const cv::Point2d p = line.start + (line.end - line.start) * (double(i) / steps);
            points.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
        }
    }
    return points;
}

// Points in the frame of their smallest enclosing rectangle: centred, u
// along the longer side.
std::vector<cv::Point2d> aligned(const std::vector<cv::Point2f>& points) {
    const cv::RotatedRect box = cv::minAreaRect(points);
    cv::Point2f corner[4];
    box.points(corner);
    const cv::Point2f first = corner[1] - corner[0], second = corner[2] - corner[1];
    const cv::Point2f longer = cv::norm(first) >= cv::norm(second) ? first : second;
    // Turning by minus this angle lays the longer side along u: with the side at 90 degrees, the
    // offset (0, 2) becomes (2, 0). Which end comes out at +u is not settled here.
    const double angle = std::atan2(longer.y, longer.x);
    const double c = std::cos(angle), s = std::sin(angle);
    std::vector<cv::Point2d> out;
    for (const cv::Point2f& p : points) {
        const double dx = p.x - box.center.x, dy = p.y - box.center.y;
        out.emplace_back(c * dx + s * dy, -s * dx + c * dy);
    }
    return out;
}

double median(std::vector<double> values) {
    if (values.empty()) return kMissing;
    // Only the middle element needs its sorted place. An even count takes the upper of the two
    // middle values: 1, 2, 3, 4 gives 3.
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// Median position along `axis` (0 = u, 1 = v) of the points within 0.4 inch
// of `nominal` whose other coordinate lies in [from, to].
double edge(const std::vector<cv::Point2d>& points, int axis, double nominal, double from,
            double to) {
    std::vector<double> found;
    for (const cv::Point2d& p : points) {
        const double along = axis == 0 ? p.x : p.y;
        const double across = axis == 0 ? p.y : p.x;
        // The 0.4 window keeps other parallel edges out, and the range across keeps out corners
        // and rounded ends.
        if (std::abs(along - nominal) <= 0.4 && across >= from && across <= to)
            found.push_back(along);
    }
    return median(found);
}

struct Circle {
    cv::Point2d centre;
    double diameter = 0.0;
};

// Least-squares circle through the points (algebraic fit).
Circle fit_circle(const std::vector<cv::Point2f>& points) {
    cv::Mat a(static_cast<int>(points.size()), 3, CV_64F),
        b(static_cast<int>(points.size()), 1, CV_64F);
    // Each row states x * D + y * E + F = -(x * x + y * y), which is linear in the unknowns. A
    // circle about (1, 0) of radius 2 has D = -2, E = 0, F = -3, so cx is 1 and the diameter 2 *
    // sqrt(1 + 3) = 4.
    for (int i = 0; i < a.rows; ++i) {
        const double x = points[i].x, y = points[i].y;
        a.at<double>(i, 0) = x;
        a.at<double>(i, 1) = y;
        a.at<double>(i, 2) = 1;
        b.at<double>(i) = -(x * x + y * y);
    }
    cv::Mat solution;
    cv::solve(a, b, solution, cv::DECOMP_SVD);
    const double cx = -solution.at<double>(0) / 2, cy = -solution.at<double>(1) / 2;
    return {{cx, cy}, 2 * std::sqrt(cx * cx + cy * cy - solution.at<double>(2))};
}

double aspect(const std::vector<cv::Point2f>& points) {
    const cv::RotatedRect box = cv::minAreaRect(points);
    return std::max(box.size.width, box.size.height) /
           std::max(1e-9f, std::min(box.size.width, box.size.height));
}

}  // namespace

std::vector<Dimension> measure_plate(const std::map<std::string, std::vector<DxfLine>>& layers) {
    std::vector<Dimension> out{
        {"plate width", Plate::width, kMissing},
        {"plate height", Plate::height, kMissing},
        {"hole diameter", Plate::hole_diameter, kMissing, DimensionKind::opening},
        {"slot width", Plate::slot_width, kMissing, DimensionKind::opening},
        {"slot length", Plate::slot_length, kMissing, DimensionKind::opening},
        {"hole to slot centres", Plate::slot_x - Plate::hole_x, kMissing, DimensionKind::position}};
    const auto outline = layers.find("OUTLINE");
    if (outline == layers.end()) return out;
    const auto frame = aligned(points_of(outline->second));
    // The entries of `out` are filled by index, so their order above must not change. A centred 4
    // x 2 plate has its sides at u = -2 and 2 and at v = -1 and 1.
    out[0].measured = edge(frame, 0, 2.0, -0.5, 0.5) - edge(frame, 0, -2.0, -0.5, 0.5);
    out[1].measured = edge(frame, 1, 1.0, -0.4, 0.4) - edge(frame, 1, -1.0, -0.4, 0.4);

    std::optional<Circle> hole;
    std::optional<cv::RotatedRect> slot_box;
    for (const auto& [name, lines] : layers) {
        if (name.rfind("HOLE_", 0) != 0) continue;
        const auto points = points_of(lines);
        if (points.size() < 8) continue;
        // A circle's enclosing rectangle is nearly square, a slot's is long. The first of each
        // kind in layer name order is kept.
        if (aspect(points) < 1.5) {
            if (!hole) hole = fit_circle(points);
            continue;
        }
        if (slot_box) continue;
        slot_box = cv::minAreaRect(points);
        const auto slot = aligned(points);
        // The slot's ends are round and have no straight stretch for a median, so its length is
        // the full extent of the points. Starting from 0 works because they are centred.
        double low = 0, high = 0;
        for (const cv::Point2d& p : slot) {
            low = std::min(low, p.x);
            high = std::max(high, p.x);
        }
        out[4].measured = high - low;
        out[3].measured = edge(slot, 1, 0.25, -0.2, 0.2) - edge(slot, 1, -0.25, -0.2, 0.2);
    }
    if (hole) out[2].measured = hole->diameter;
    if (hole && slot_box) {
        // Both centres are in drawing coordinates; the aligned slot points could not be used, as
        // their centre has been moved to zero.
        out[5].measured =
            cv::norm(hole->centre - cv::Point2d(slot_box->center.x, slot_box->center.y));
    }
    return out;
}

std::vector<Dimension> measure_l_shape(const std::map<std::string, std::vector<DxfLine>>& layers) {
    std::vector<Dimension> out{{"L width", LShape::width, kMissing},
                               {"L height", LShape::height, kMissing},
                               {"upright width", LShape::upright_width, kMissing},
                               {"foot height", LShape::foot_height, kMissing}};
    const auto outline = layers.find("OUTLINE");
    if (outline == layers.end()) return out;
    auto frame = aligned(points_of(outline->second));
    // Turn the frame so the cut-away corner lies at +u, -v (top right): the
    // corner's middle falls outside the outline, the foot's inside.
    std::vector<cv::Point2f> polygon(frame.begin(), frame.end());
    int best = 0;
    for (int flip = 0; flip < 4; ++flip) {
        // Bit 1 mirrors u and bit 2 mirrors v, which covers the four ways the L can lie. A
        // mirroring undoes itself, so the flip that takes the test points into the frame also
        // takes the frame back. If none fits, the frame stays as it is.
        const auto turned = [flip](double u, double v) {
            return cv::Point2f(static_cast<float>(flip & 1 ? -u : u),
                               static_cast<float>(flip & 2 ? -v : v));
        };
        if (cv::pointPolygonTest(polygon, turned(1.5, -1.5), false) < 0 &&
            cv::pointPolygonTest(polygon, turned(0.0, 1.75), false) > 0) {
            best = flip;
            break;
        }
    }
    for (cv::Point2d& p : frame) {
        if (best & 1) p.x = -p.x;
        if (best & 2) p.y = -p.y;
    }
    // Each size is taken where only its own two edges are met: the width through the foot, the
    // height through the upright, the upright above the foot, and the foot to the right of the
    // upright.
    out[0].measured = edge(frame, 0, 5.0, 1.2, 2.2) - edge(frame, 0, -5.0, 1.2, 2.2);
    out[1].measured = edge(frame, 1, 3.0, -4.5, -3.5) - edge(frame, 1, -3.0, -4.5, -3.5);
    out[2].measured = edge(frame, 0, -2.0, -2.5, -0.5) - edge(frame, 0, -5.0, -2.5, -0.5);
    out[3].measured = edge(frame, 1, 3.0, 0.0, 4.0) - edge(frame, 1, 0.5, 0.0, 4.0);
    return out;
}

}  // namespace orvelle::bench
