#include "calibration/correction_map.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <string>
#include <unordered_map>

#include "calibration/smooth_mapping.h"
#include "support/diagnostics.h"
#include "support/number_format.h"

namespace orvelle {

namespace {

// A sane ceiling for the perfect grid; a real sheet has a few thousand
// crossings, and a mistyped spacing must not exhaust the memory.
constexpr double kMaxIdealPoints = 1e6;

// Outside the crossings, the width of the band (in grid spacings) over which
// the mapping passes from the triangulated crossings to the smooth model.
constexpr double kBlendSpacings = 2.0;

CorrectionMaps failure(const std::string& line) {
    print_line(line);
    return {std::nullopt, std::nullopt};
}

struct PointPair {
    cv::Point2f detected;
    cv::Point2f ideal;
};

// Buckets points into square cells so that every point within `radius` of a
// position lies in the 3 x 3 cells around it.
class CellIndex {
  public:
    CellIndex(const std::vector<cv::Point2f>& points, double radius)
        : cell_(std::max(radius, 1.0)) {
        cells_.reserve(points.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            cells_[key(cell_of(points[i].x), cell_of(points[i].y))].push_back(i);
        }
    }

    template <typename Visit>
    void visit_near(double x, double y, Visit&& visit) const {
        const std::int64_t cx = cell_of(x), cy = cell_of(y);
        for (std::int64_t dy = -1; dy <= 1; ++dy) {
            for (std::int64_t dx = -1; dx <= 1; ++dx) {
                const auto found = cells_.find(key(cx + dx, cy + dy));
                if (found == cells_.end()) continue;
                for (std::size_t index : found->second) visit(index);
            }
        }
    }

  private:
    std::int64_t cell_of(double v) const {
        return static_cast<std::int64_t>(std::floor(v / cell_));
    }
    static std::uint64_t key(std::int64_t cx, std::int64_t cy) {
        return (static_cast<std::uint64_t>(cx) << 32) ^ static_cast<std::uint64_t>(cy & 0xffffffff);
    }

    double cell_;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> cells_;
};

// Gives each detected crossing its row and column by stepping from one
// crossing to the next along the grid's lines, starting in the middle, so a
// turned or bent grid keeps its rows apart. Each crossing is paired with its
// place on the perfect grid, whose top-left node lies at `top_left`.
std::vector<PointPair> pair_by_grid_steps(const std::vector<cv::Point2f>& detected, double spacing,
                                          cv::Point2d top_left) {
    const double reach = 0.3 * spacing;
    const CellIndex index(detected, reach);
    cv::Point2d centre;
    for (const cv::Point2f& p : detected) centre += cv::Point2d(p);
    centre /= static_cast<double>(detected.size());
    std::size_t seed = 0;
    for (std::size_t i = 1; i < detected.size(); ++i) {
        if (cv::norm(cv::Point2d(detected[i]) - centre) <
            cv::norm(cv::Point2d(detected[seed]) - centre))
            seed = i;
    }
    std::vector<std::optional<cv::Point>> place(detected.size());
    std::unordered_map<std::uint64_t, std::size_t> taken;
    const auto key = [](cv::Point at) {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(at.x)) << 32) |
               static_cast<std::uint32_t>(at.y);
    };
    place[seed] = cv::Point(0, 0);
    taken.emplace(key({0, 0}), seed);
    std::vector<std::size_t> queue{seed};
    const cv::Point steps[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (std::size_t next = 0; next < queue.size(); ++next) {
        const std::size_t from = queue[next];
        for (const cv::Point step : steps) {
            const cv::Point at = *place[from] + step;
            if (taken.count(key(at))) continue;
            const cv::Point2d expected = cv::Point2d(detected[from]) + cv::Point2d(step) * spacing;
            double best = reach;
            std::optional<std::size_t> found;
            index.visit_near(expected.x, expected.y, [&](std::size_t i) {
                const double distance = cv::norm(cv::Point2d(detected[i]) - expected);
                if (!place[i] && distance < best) {
                    best = distance;
                    found = i;
                }
            });
            if (!found) continue;
            place[*found] = at;
            taken.emplace(key(at), *found);
            queue.push_back(*found);
        }
    }
    cv::Point first(INT_MAX, INT_MAX);
    for (const auto& at : place) {
        if (at) first = cv::Point(std::min(first.x, at->x), std::min(first.y, at->y));
    }
    std::vector<PointPair> pairs;
    for (std::size_t i = 0; i < detected.size(); ++i) {
        if (!place[i]) continue;
        const cv::Point2d ideal = top_left + cv::Point2d(*place[i] - first) * spacing;
        pairs.push_back(
            {detected[i], cv::Point2f(static_cast<float>(ideal.x), static_cast<float>(ideal.y))});
    }
    return pairs;
}

using Triangle = std::array<std::size_t, 3>;

// Delaunay triangles over the pairs' ideal points, as indices into `pairs`.
std::vector<Triangle> triangulate(const std::vector<PointPair>& pairs) {
    float min_x = pairs[0].ideal.x, min_y = pairs[0].ideal.y, max_x = min_x, max_y = min_y;
    for (const PointPair& pair : pairs) {
        min_x = std::min(min_x, pair.ideal.x);
        min_y = std::min(min_y, pair.ideal.y);
        max_x = std::max(max_x, pair.ideal.x);
        max_y = std::max(max_y, pair.ideal.y);
    }
    const cv::Rect bounds(static_cast<int>(std::floor(min_x)) - 1,
                          static_cast<int>(std::floor(min_y)) - 1,
                          static_cast<int>(std::ceil(max_x - min_x)) + 3,
                          static_cast<int>(std::ceil(max_y - min_y)) + 3);
    cv::Subdiv2D subdivision(bounds);
    // Vertices are found back by their exact coordinates.
    const auto key = [](const cv::Point2f& p) {
        std::uint32_t bx, by;
        std::memcpy(&bx, &p.x, 4);
        std::memcpy(&by, &p.y, 4);
        return (std::uint64_t{bx} << 32) | by;
    };
    std::unordered_map<std::uint64_t, std::size_t> by_position;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (by_position.emplace(key(pairs[i].ideal), i).second) subdivision.insert(pairs[i].ideal);
    }
    std::vector<cv::Vec6f> corners;
    subdivision.getTriangleList(corners);
    std::vector<Triangle> triangles;
    triangles.reserve(corners.size());
    for (const cv::Vec6f& c : corners) {
        Triangle t;
        bool known = true;
        for (int k = 0; k < 3; ++k) {
            const auto found = by_position.find(key(cv::Point2f(c[2 * k], c[2 * k + 1])));
            if (found == by_position.end()) {
                known = false;
                break;
            }
            t[static_cast<std::size_t>(k)] = found->second;
        }
        if (known) triangles.push_back(t);
    }
    return triangles;
}

struct Barycentric {
    double u, v, w;
};

// Coordinates of p relative to the triangle a, b, c, from dot products;
// nullopt for a triangle without area.
std::optional<Barycentric> barycentric(const cv::Point2d& a, const cv::Point2d& b,
                                       const cv::Point2d& c, const cv::Point2d& p) {
    const cv::Point2d r1 = b - a, r2 = c - a, r3 = p - a;
    const double s11 = r1.dot(r1), s12 = r1.dot(r2), s13 = r1.dot(r3);
    const double s22 = r2.dot(r2), s23 = r2.dot(r3);
    const double den = s11 * s22 - s12 * s12;
    if (!(std::abs(den) > 1e-10)) return std::nullopt;
    const double u = (s22 * s13 - s12 * s23) / den;
    const double v = (s11 * s23 - s12 * s13) / den;
    return Barycentric{u, v, 1.0 - u - v};
}

// The triangle holding each coarse sample (row-major), or -1 outside them
// all. Each triangle only visits the samples inside its bounding box.
std::vector<int> locate_samples(const std::vector<PointPair>& pairs,
                                const std::vector<Triangle>& triangles, int step, int rows,
                                int columns) {
    constexpr double kOnEdge = 1e-9;
    std::vector<int> owner(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns), -1);
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        const cv::Point2d a = pairs[triangles[t][0]].ideal, b = pairs[triangles[t][1]].ideal,
                          c = pairs[triangles[t][2]].ideal;
        const double lo_x = std::min({a.x, b.x, c.x}), hi_x = std::max({a.x, b.x, c.x});
        const double lo_y = std::min({a.y, b.y, c.y}), hi_y = std::max({a.y, b.y, c.y});
        const int j0 = std::max(0, static_cast<int>(std::ceil(lo_x / step)));
        const int j1 = std::min(columns - 1, static_cast<int>(std::floor(hi_x / step)));
        const int i0 = std::max(0, static_cast<int>(std::ceil(lo_y / step)));
        const int i1 = std::min(rows - 1, static_cast<int>(std::floor(hi_y / step)));
        for (int i = i0; i <= i1; ++i) {
            for (int j = j0; j <= j1; ++j) {
                int& slot = owner[static_cast<std::size_t>(i) * static_cast<std::size_t>(columns) +
                                  static_cast<std::size_t>(j)];
                if (slot >= 0) continue;
                const std::optional<Barycentric> bc = barycentric(
                    a, b, c,
                    cv::Point2d(static_cast<double>(j) * step, static_cast<double>(i) * step));
                if (bc && bc->u >= -kOnEdge && bc->v >= -kOnEdge && bc->w >= -kOnEdge)
                    slot = static_cast<int>(t);
            }
        }
    }
    return owner;
}

// The triangulation's outer edges: those that belong to one triangle only.
// Together they trace the convex hull, with every crossing along it.
std::vector<std::pair<std::size_t, std::size_t>> outer_edges(
    const std::vector<Triangle>& triangles) {
    std::unordered_map<std::uint64_t, int> uses;
    const auto key = [](std::size_t a, std::size_t b) {
        return (static_cast<std::uint64_t>(std::min(a, b)) << 32) | std::max(a, b);
    };
    for (const Triangle& t : triangles) {
        for (int k = 0; k < 3; ++k) ++uses[key(t[static_cast<std::size_t>(k)], t[(k + 1) % 3])];
    }
    std::vector<std::pair<std::size_t, std::size_t>> edges;
    for (const auto& [edge, count] : uses) {
        if (count == 1) edges.emplace_back(edge >> 32, edge & 0xffffffff);
    }
    return edges;
}

// Beyond the crossings the mapping follows a smooth model of the whole grid,
// so the picture's margins are corrected like its middle. Right at the hull
// it takes the triangulated value and hands over to the model within
// `blend` pixels, so nothing jumps at the edge of the detected area.
class HullExtension {
  public:
    HullExtension(const std::vector<PointPair>& pairs, const std::vector<Triangle>& triangles,
                  double blend)
        : pairs_(pairs), edges_(outer_edges(triangles)), blend_(blend), model_(fit(pairs, blend)) {}

    cv::Point2d source(const cv::Point2d& p) const {
        // The nearest point of the hull; a convex hull's nearest point moves
        // continuously with p, and so does everything taken from it.
        double nearest = std::numeric_limits<double>::infinity();
        cv::Point2d on_hull, hull_source;
        for (const auto& [first, second] : edges_) {
            const cv::Point2d a = pairs_[first].ideal, b = pairs_[second].ideal;
            const cv::Point2d along = b - a;
            const double length = along.dot(along);
            const double t = length > 0 ? std::clamp((p - a).dot(along) / length, 0.0, 1.0) : 0.0;
            const cv::Point2d at = a + t * along;
            const double distance = cv::norm(p - at);
            if (distance < nearest) {
                nearest = distance;
                on_hull = at;
                hull_source = cv::Point2d(pairs_[first].detected) +
                              t * cv::Point2d(pairs_[second].detected - pairs_[first].detected);
            }
        }
        const cv::Point2d modelled = model_(p);
        if (!std::isfinite(nearest)) return modelled;
        // Smoothstep from the triangulated value to the model.
        const double s = std::min(nearest / blend_, 1.0);
        const double weight = (1 - s) * (1 - s) * (1 + 2 * s);
        return modelled + weight * (hull_source - model_(on_hull));
    }

  private:
    static SmoothMapping fit(const std::vector<PointPair>& pairs, double reach) {
        std::vector<cv::Point2d> ideal, detected;
        for (const PointPair& pair : pairs) {
            ideal.emplace_back(pair.ideal);
            detected.emplace_back(pair.detected);
        }
        return SmoothMapping(ideal, detected, reach);
    }

    const std::vector<PointPair>& pairs_;
    std::vector<std::pair<std::size_t, std::size_t>> edges_;
    double blend_;
    SmoothMapping model_;
};

// The first of the two samples that `at` is interpolated between: past the
// last sample the last two carry on linearly, as the distortion does, instead
// of leaving the picture's far edges with the last sample's displacement.
int last_pair(int at, int step, int count) { return std::max(0, std::min(at / step, count - 2)); }

// Bilinear enlargement of a coarse displacement (sample (i, j) at pixel
// (j * step, i * step)) to the full picture, added to the identity; linear
// beyond the last sample.
cv::Mat enlarge(const cv::Mat& coarse, int step, cv::Size full, bool along_x) {
    const int rows = coarse.rows, columns = coarse.cols;
    std::vector<int> j0(static_cast<std::size_t>(full.width)), j1(j0.size());
    std::vector<float> fx(j0.size());
    for (int x = 0; x < full.width; ++x) {
        const int j = last_pair(x, step, columns);
        j0[static_cast<std::size_t>(x)] = j;
        j1[static_cast<std::size_t>(x)] = std::min(j + 1, columns - 1);
        fx[static_cast<std::size_t>(x)] =
            j + 1 < columns ? static_cast<float>(x - j * step) / step : 0.0f;
    }
    // Each coarse row first widened along x.
    cv::Mat wide(rows, full.width, CV_32F);
    for (int i = 0; i < rows; ++i) {
        const float* in = coarse.ptr<float>(i);
        float* out = wide.ptr<float>(i);
        for (int x = 0; x < full.width; ++x) {
            const std::size_t s = static_cast<std::size_t>(x);
            out[x] = in[j0[s]] + fx[s] * (in[j1[s]] - in[j0[s]]);
        }
    }
    cv::Mat map(full, CV_32F);
    for (int y = 0; y < full.height; ++y) {
        const int i = last_pair(y, step, rows);
        const int i_next = std::min(i + 1, rows - 1);
        const float fy = i + 1 < rows ? static_cast<float>(y - i * step) / step : 0.0f;
        const float* top = wide.ptr<float>(i);
        const float* bottom = wide.ptr<float>(i_next);
        float* out = map.ptr<float>(y);
        for (int x = 0; x < full.width; ++x) {
            const float displacement = top[x] + fy * (bottom[x] - top[x]);
            out[x] = static_cast<float>(along_x ? x : y) + displacement;
        }
    }
    return map;
}

}  // namespace

int coarse_step(double ideal_spacing) {
    const double half = std::trunc(std::clamp(ideal_spacing / 2, 0.0, 1e9));
    return std::max(20, static_cast<int>(half));
}

CorrectionMaps create_correction_map(const cv::Mat& image, const std::vector<cv::Point2f>& points,
                                     double grid_spacing_inches, double pixels_per_inch) {
    const int width = image.cols, height = image.rows;
    const double q = grid_spacing_inches * pixels_per_inch;
    print_line("\n=== Creating Correction Map ===");
    print_line("Image size: " + std::to_string(width) + " × " + std::to_string(height));
    print_line("Detected points: " + std::to_string(points.size()));
    print_line("Ideal spacing: " + format_fixed(q, 1) + " px");
    if (!(q > 0) || !std::isfinite(q))
        return failure("ERROR: Grid spacing must be a positive number");
    if (points.size() < 4) return failure("ERROR: Need at least 4 points for correction");
    if (width <= 0 || height <= 0) return failure("ERROR: The grid image is empty");

    const std::vector<cv::Point2f>& detected = points;
    float min_x = detected[0].x, min_y = detected[0].y, max_x = min_x, max_y = min_y;
    for (const cv::Point2f& p : detected) {
        min_x = std::min(min_x, p.x);
        min_y = std::min(min_y, p.y);
        max_x = std::max(max_x, p.x);
        max_y = std::max(max_y, p.y);
    }
    print_line("Grid bounds: (" + format_fixed(min_x, 1) + ", " + format_fixed(min_y, 1) +
               ") to (" + format_fixed(max_x, 1) + ", " + format_fixed(max_y, 1) + ")");

    // Rounding halves to even, as the default floating-point mode does.
    const double column_count = std::nearbyint((static_cast<double>(max_x) - min_x) / q) + 1;
    const double row_count = std::nearbyint((static_cast<double>(max_y) - min_y) / q) + 1;
    if (column_count * row_count > kMaxIdealPoints) {
        return failure("ERROR: Grid spacing of " + format_fixed(q, 1) +
                       " px is far too small for the detected grid");
    }
    const int columns = static_cast<int>(column_count), rows = static_cast<int>(row_count);
    print_line("Estimated grid: " + std::to_string(columns) + " × " + std::to_string(rows));

    const std::vector<PointPair> pairs = pair_by_grid_steps(detected, q, {min_x, min_y});
    if (pairs.size() < 4)
        return failure("ERROR: Only " + std::to_string(pairs.size()) + " matched points (need 4+)");
    print_line("Matched " + std::to_string(pairs.size()) + " point pairs");

    // The corrected picture is laid out on the perfect grid, so the triangles
    // live there and each one pulls its pixels from the photographed one.
    const std::vector<Triangle> triangles = triangulate(pairs);
    print_line("Building correction map with piecewise affine transformation...");
    print_line("Building correction map using optimized approach...");
    if (triangles.empty())
        return failure("ERROR: Matched points lie on one line; cannot triangulate");

    const int step = coarse_step(q);
    const int sample_rows = (height + step - 1) / step, sample_columns = (width + step - 1) / step;
    const int samples = sample_rows * sample_columns;
    print_line("Computing corrections for " + std::to_string(samples) + " grid points...");
    const std::vector<int> owner =
        locate_samples(pairs, triangles, step, sample_rows, sample_columns);

    const HullExtension beyond(pairs, triangles, kBlendSpacings * q);
    cv::Mat shift_x(sample_rows, sample_columns, CV_32F),
        shift_y(sample_rows, sample_columns, CV_32F);
    for (int i = 0; i < samples; ++i) {
        if (i % 1000 == 0)
            print_line("  Processing point " + std::to_string(i) + "/" + std::to_string(samples) +
                       "...");
        const int row = i / sample_columns, column = i % sample_columns;
        const cv::Point2d p(static_cast<double>(column) * step, static_cast<double>(row) * step);
        cv::Point2d source = p;
        if (const int t = owner[static_cast<std::size_t>(i)]; t < 0) {
            source = beyond.source(p);
        } else {
            const PointPair& p1 = pairs[triangles[static_cast<std::size_t>(t)][0]];
            const PointPair& p2 = pairs[triangles[static_cast<std::size_t>(t)][1]];
            const PointPair& p3 = pairs[triangles[static_cast<std::size_t>(t)][2]];
            if (const auto bc = barycentric(p1.ideal, p2.ideal, p3.ideal, p)) {
                source = bc->w * cv::Point2d(p1.detected) + bc->u * cv::Point2d(p2.detected) +
                         bc->v * cv::Point2d(p3.detected);
            }
        }
        shift_x.at<float>(row, column) = static_cast<float>(source.x - p.x);
        shift_y.at<float>(row, column) = static_cast<float>(source.y - p.y);
    }

    print_line("Interpolating to full resolution...");
    cv::Mat map_x = enlarge(shift_x, step, image.size(), true);
    cv::Mat map_y = enlarge(shift_y, step, image.size(), false);
    print_line("Correction map complete!");
    print_line(std::string(40, '='));
    return {map_x, map_y};
}

}  // namespace orvelle
