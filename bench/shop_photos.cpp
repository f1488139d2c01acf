/*
 * Stages a make-believe shoot of a light board and keeps the exact answers beside the pictures.
 * The settings fix one lens and one camera pose; the target and the laid-out parts are
 * photographed through both, the letter board through the same lens. The polygons that are drawn
 * also go to true_figures, so picture and truth agree on where a part lies. Every part lists its
 * outline first and its openings after, and the measuring relies on that order.
 */
#include "shop_photos.h"

#include <algorithm>
#include <cmath>

#include "parts.h"
#include "pattern_scene.h"
#include "prism_scene.h"

namespace orvelle::bench {

namespace {

using Polygon = std::vector<cv::Point2d>;

const cv::Point2d kTargetAt(1.0, 1.0);  // the target frame's top-left on the board
const cv::Size2d kBed(16.0, 10.0);

Polygon rectangle(double x, double y, double w, double h) {
    return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
}

// One point a degree, without repeating the first at the end. The polygon's area is a little under
// the circle's: about 3.14143 r² in place of 3.14159 r².
Polygon circle(double cx, double cy, double r) {
    Polygon out;
    for (int k = 0; k < 360; ++k) {
        const double a = k * CV_PI / 180;
        out.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    return out;
}

// A part drawn in its own inches, turned about its top-left and put at `at`.
FlatPart placed(std::string name, std::vector<Polygon> polygons, cv::Point2d at, double degrees) {
    const double a = degrees * CV_PI / 180;
    FlatPart part{std::move(name), {}, degrees, 0, {}};
    for (Polygon& polygon : polygons) {
        for (cv::Point2d& p : polygon)
            p = at + cv::Point2d(p.x * std::cos(a) - p.y * std::sin(a),
                                 p.x * std::sin(a) + p.y * std::cos(a));
        part.polygons.push_back(std::move(polygon));
    }
    return part;
}

// The diameter of a loop whose points all lie on one circle.
std::optional<double> round_diameter(const Polygon& loop) {
    // The four corners of a rectangle are also equally far from its centre, so the distance test
    // below would call it round. The point count keeps it out: 4 points against a circle's 360.
    if (loop.size() < 90) return std::nullopt;
    cv::Point2d centre(0, 0);
    for (const cv::Point2d& p : loop) centre += p;
    centre *= 1.0 / static_cast<double>(loop.size());
    double low = 1e300, high = 0;
    for (const cv::Point2d& p : loop) {
        low = std::min(low, cv::norm(p - centre));
        high = std::max(high, cv::norm(p - centre));
    }
    // The tolerance only absorbs the rounding left by turning and moving the points.
    if (high - low > 1e-9) return std::nullopt;
    // The nearest and the farthest radius together make the diameter, 0.5 + 0.5 = 1.0 for the
    // plate's larger hole.
    return low + high;
}

}  // namespace

std::vector<FlatPart> holed_parts(cv::Point2d at, cv::Size2d size) {
    std::vector<FlatPart> parts;
    parts.push_back(
        placed("plate 4 x 2.5, holes 1.0 and 0.5",
               {rectangle(0, 0, 4, 2.5), circle(1.0, 1.25, 0.5), circle(2.9, 1.25, 0.25)},
               at + cv::Point2d(0.6, 0.6), 2.0));
    parts.push_back(placed("flange 3 x 3, hole 1.5",
                           {rectangle(0, 0, 3, 3), circle(1.5, 1.5, 0.75)},
                           at + cv::Point2d(size.width / 2 - 1.7, 0.7), -1.5));
    parts.push_back(placed("bracket 4.5 x 1.75, opening 1.5 x 0.5",
                           {rectangle(0, 0, 4.5, 1.75), rectangle(1.5, 0.625, 1.5, 0.5)},
                           at + cv::Point2d(size.width - 5.2, 0.8), 2.5));
    parts.push_back(placed("square 1 x 1", {rectangle(0, 0, 1, 1)},
                           at + cv::Point2d(0.7, size.height - 1.7), 3.0));
    // The upright leg that gives a 34 degree tip on a 3 inch base: about 2.02 inches.
    const double rise = 3.0 * std::tan(34.0 * CV_PI / 180);
    parts.push_back(placed("gusset 3 in, 34 deg", {{{0, rise}, {0, 0}, {3.0, rise}}},
                           at + cv::Point2d(size.width / 2 - 3.0, size.height - 3.5), -2.0));
    parts.push_back(placed("washer 2.0, hole 0.75", {circle(1, 1, 1.0), circle(1, 1, 0.375)},
                           at + cv::Point2d(size.width - 3.5, size.height - 3.2), 0.0));
    return parts;
}

std::vector<TruePart> true_figures(const std::vector<FlatPart>& parts) {
    std::vector<TruePart> truth;
    for (const FlatPart& part : parts) {
        TruePart t;
        t.name = part.name;
        // The box is taken after the part was turned, so it is larger than the nominal size: the 1
        // x 1 square at 3 degrees measures about 1.051 each way. The area does not change with the
        // turn.
        const cv::Rect2d box = box_of(part.polygons[0]);
        t.width = box.width;
        t.height = box.height;
        t.net_area = std::fabs(signed_area(part.polygons[0]));
        for (std::size_t k = 1; k < part.polygons.size(); ++k) {
            const cv::Rect2d hole = box_of(part.polygons[k]);
            t.holes.push_back({hole.width, hole.height, round_diameter(part.polygons[k])});
            // The absolute value makes the direction a loop runs in irrelevant. Openings must lie
            // inside the outline and apart from each other for this to be the net area.
            t.net_area -= std::fabs(signed_area(part.polygons[k]));
        }
        truth.push_back(std::move(t));
    }
    return truth;
}

ShopPhotos shop_photos(const ShopSettings& s) {
    ShopPhotos photos;
    // Similar triangles: 1296 pixels * 20 inches / 18.5 inches gives a focal length of about 1401
    // pixels.
    const double focal = s.frame.width * s.camera_height / s.view_width;
    photos.lens = make_lens(s.frame, focal, s.k1, s.k2);
    const cv::Point2d middle = kTargetAt + cv::Point2d(kBed.width / 2, kBed.height / 2);
    const cv::Matx33d view =
        board_to_image(photos.lens, middle, s.camera_height, s.tilt_x, s.tilt_y, s.roll);
    // Takes the same pose as the view above; a change to one must reach the other, or thick parts
    // would be drawn for a different camera.
    photos.camera = camera_centre(middle, s.camera_height, s.tilt_x, s.tilt_y, s.roll);
    Exposure exposure;
    exposure.supersample = s.supersample;
    exposure.blur_sigma = s.blur;
    exposure.noise_sigma = s.noise;

    // Each exposure gets its own seed so the noise differs between pictures yet repeats from run
    // to run: seed 11 gives 1150 here, 1101 for the target and 1102 for the parts.
    exposure.seed = s.seed * 100 + 50;
    photos.boards = letter_board_photos(photos.lens, s.camera_height, s.views, s.seed, exposure);
    const Shade target = perspective_pattern(kTargetAt);
    if (target) {
        exposure.seed = s.seed * 100 + 1;
        photos.target = photograph(photos.lens, view, target, exposure);
    }
    // Parts lie where the user drops them, not on a pixel grid.
    cv::RNG placement(s.seed + 1);
    // At about 70 pixels an inch, 0.01 inch moves the parts by up to 0.7 of a pixel.
    const cv::Point2d at =
        kTargetAt + cv::Point2d(placement.uniform(0.0, 0.01), placement.uniform(0.0, 0.01));
    const std::vector<FlatPart> parts = s.layout(at, kBed);
    exposure.seed = s.seed * 100 + 2;
    // The light is centred on the bed itself, not on the shifted `at`, so the parts' small offset
    // leaves the board's shading alone.
    photos.parts = photograph(
        photos.lens, view,
        on_uneven_board_thick(parts, kTargetAt, kBed, s.falloff, photos.camera, s.thickness),
        exposure);
    photos.truth = true_figures(parts);
    photos.placed = parts;
    return photos;
}

}  // namespace orvelle::bench
