// The bench's parts of real thickness: their silhouette on the board against
// the geometry of a straight-walled prism under a pinhole camera.
#include "prism_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/calib3d.hpp>
#include <vector>

#include "camera_scene.h"
#include "shop_photos.h"
#include "spread_scene.h"

namespace orvelle::testing {
namespace {

using bench::FlatPart;
using Polygon = std::vector<cv::Point2d>;

Polygon rectangle(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

Polygon circle(cv::Point2d centre, double r) {
    Polygon out;
    for (int k = 0; k < 360; ++k) {
        const double a = k * CV_PI / 180;
        out.push_back(centre + cv::Point2d(std::cos(a), std::sin(a)) * r);
    }
    return out;
}

// A camera straight down 20 inches above the board point (8, 5), without
// distortion, 40 px/inch; its frame shows only the board from (9, 1.5) to
// (16, 8.5), the nadir off to its left on the row of pixel centres 140.
struct StraightDown {
    static constexpr double kHeight = 20.0;
    static constexpr double kPpi = 40.0;
    const cv::Point2d aim{8.0, 5.0};
    const bench::Lens lens = [] {
        bench::Lens lens = bench::make_lens({281, 281}, kPpi * kHeight);
        lens.matrix(0, 2) = -kPpi;
        lens.matrix(1, 2) = 3.5 * kPpi;
        return lens;
    }();
    const cv::Matx33d view = bench::board_to_image(lens, aim, kHeight, 0, 0, 0);
    const cv::Point3d camera = bench::camera_centre(aim, kHeight, 0, 0, 0);

    // Each pixel's darkness, 0 for the bare board and 1 for black, on an
    // evenly lit board photographed sharp and without noise.
    cv::Mat darkness(const std::vector<FlatPart>& parts, double thickness) const {
        bench::Exposure exposure;
        exposure.supersample = 24;
        exposure.blur_sigma = 0;
        exposure.noise_sigma = 0;
        const cv::Mat photo = bench::photograph(
            lens, view,
            bench::on_uneven_board_thick(parts, {0, 0}, {16, 10}, 0.0, camera, thickness),
            exposure);
        cv::Mat grey, level;
        cv::extractChannel(photo, grey, 0);
        grey.convertTo(level, CV_64F, -1.0 / (exposure.white - exposure.black),
                       exposure.white / (exposure.white - exposure.black));
        return level;
    }

    cv::Point2d pixel(cv::Point2d board) const { return bench::project(lens, view, board); }
};

// Where a run of pixels crosses from out to in (value above one half) and
// back, in pixels: the run is found by thresholding, each end then placed by
// the sum of the values across it, as each value is the share of its pixel
// covered.
struct Crossings {
    double start = 0, end = 0;
};

Crossings run_through(const std::vector<double>& values, int inside) {
    int first = inside, last = inside;
    while (first > 0 && values[first - 1] > 0.5) --first;
    while (last + 1 < static_cast<int>(values.size()) && values[last + 1] > 0.5) ++last;
    double before = 0, after = 0;
    for (int i = first - 3; i <= first + 2; ++i) before += values[i];
    for (int i = last - 2; i <= last + 3; ++i) after += values[i];
    return {first + 2.5 - before, last - 2.5 + after};
}

std::vector<double> row(const cv::Mat& level, int y, bool lit = false) {
    std::vector<double> out;
    for (int x = 0; x < level.cols; ++x)
        out.push_back(lit ? 1 - level.at<double>(y, x) : level.at<double>(y, x));
    return out;
}

std::vector<double> column(const cv::Mat& level, int x, bool lit = false) {
    std::vector<double> out;
    for (int y = 0; y < level.rows; ++y)
        out.push_back(lit ? 1 - level.at<double>(y, x) : level.at<double>(y, x));
    return out;
}

TEST(PrismScene, CameraCentreIsTheOneTheViewProjectsFrom) {
    const bench::Lens lens = bench::make_lens({1296, 972}, 1400, -0.2, 0.05);
    const cv::Point2d aim(9.3, 6.1);
    const cv::Matx33d view = bench::board_to_image(lens, aim, 21.5, 5.0, -3.5, 2.0);
    // The view is K [r1 r2 t]; the centre is -R^T t with r3 = r1 x r2.
    const cv::Matx33d pose = lens.matrix.inv() * view;
    const cv::Vec3d r1(pose(0, 0), pose(1, 0), pose(2, 0)), r2(pose(0, 1), pose(1, 1), pose(2, 1));
    const cv::Vec3d t(pose(0, 2), pose(1, 2), pose(2, 2));
    const cv::Vec3d r3 = r1.cross(r2);
    const cv::Vec3d centre = -cv::Vec3d(r1.dot(t), r2.dot(t), r3.dot(t));
    const cv::Point3d camera = bench::camera_centre(aim, 21.5, 5.0, -3.5, 2.0);
    EXPECT_NEAR(camera.x, centre[0], 1e-9);
    EXPECT_NEAR(camera.y, centre[1], 1e-9);
    EXPECT_NEAR(camera.z, centre[2], 1e-9);
    EXPECT_NEAR(cv::norm(cv::Vec3d(camera.x - aim.x, camera.y - aim.y, camera.z)), 21.5, 1e-12);
}

TEST(PrismScene, NoThicknessIsTheFlatBoard) {
    const std::vector<FlatPart> parts = bench::holed_parts({1, 1}, {16, 10});
    const bench::Shade flat = bench::on_uneven_board(parts, {1, 1}, {16, 10}, 0.2);
    const bench::Shade thin =
        bench::on_uneven_board_thick(parts, {1, 1}, {16, 10}, 0.2, {9, 6, -20}, 0.0);
    int dark = 0;
    for (double y = 0.5; y < 11.5; y += 0.0173) {
        for (double x = 0.5; x < 17.5; x += 0.0191) {
            ASSERT_EQ(thin(x, y), flat(x, y)) << x << ", " << y;
            dark += flat(x, y) == 0.0f;
        }
    }
    EXPECT_GT(dark, 10000);  // the grid does cross the parts
}

// A rectangle to the right of the nadir, reaching above and below it: the
// top face is the rectangle scaled about the nadir by H / (H - t), so each
// side facing away from the nadir moves out by its distance d from it times
// t / (H - t), and the side facing the nadir, hidden behind its wall, stays.
TEST(PrismScene, RectangleGrowsAwayFromTheNadir) {
    const StraightDown scene;
    const double x0 = 10.0137, x1 = 14.0213, y0 = 3.0071, y1 = 6.4933;
    const std::vector<FlatPart> parts{{"block", {rectangle(x0, y0, x1, y1)}, 0, 0, {}}};
    const double t = 1.0, grow = t / (StraightDown::kHeight - t);
    const cv::Mat flat = scene.darkness(parts, 0.0);
    const cv::Mat thick = scene.darkness(parts, t);

    const int y = static_cast<int>(std::lround(scene.pixel({12, 4.5}).y));
    const int x = static_cast<int>(std::lround(scene.pixel({12, 4.5}).x));
    const Crossings flat_across = run_through(row(flat, y), x);
    const Crossings thick_across = run_through(row(thick, y), x);
    const Crossings flat_down = run_through(column(flat, x), y);
    const Crossings thick_down = run_through(column(thick, x), y);
    // The measurement itself: the flat part's sides where they are.
    EXPECT_NEAR(flat_across.start, scene.pixel({x0, 4.5}).x, 0.05);
    EXPECT_NEAR(flat_across.end, scene.pixel({x1, 4.5}).x, 0.05);
    EXPECT_NEAR(flat_down.start, scene.pixel({12, y0}).y, 0.05);
    EXPECT_NEAR(flat_down.end, scene.pixel({12, y1}).y, 0.05);

    // 24 samples a side place each side within 1/48 px, the 8-bit greys
    // within about 0.01 px more.
    const double ppi = StraightDown::kPpi;
    const cv::Point2d nadir = scene.aim;
    EXPECT_NEAR(thick_across.start - flat_across.start, 0.0, 0.08);  // facing the nadir
    EXPECT_NEAR(thick_across.end - flat_across.end, (x1 - nadir.x) * grow * ppi, 0.08);
    EXPECT_NEAR(flat_down.start - thick_down.start, (nadir.y - y0) * grow * ppi, 0.08);
    EXPECT_NEAR(thick_down.end - flat_down.end, (y1 - nadir.y) * grow * ppi, 0.08);
}

// A round hole near the far edge of a plate, on the nadir's row: light comes
// through where the hole at the board and the hole in the top face (scaled
// about the nadir by k = H / (H - t)) overlap. Its side nearest the nadir
// moves away from it by (D - r) t / (H - t), its far side stays, and across
// it the hole narrows to the chord of the top face's circle.
TEST(PrismScene, HoleNarrowsToWhatBothFacesLetThrough) {
    const StraightDown scene;
    const cv::Point2d centre(13.8, 5.0);
    const double r = 0.8;
    const std::vector<FlatPart> parts{
        {"plate", {rectangle(9.5137, 2.0213, 15.0071, 7.9933), circle(centre, r)}, 0, 0, {}}};
    const double t = 1.0, k = StraightDown::kHeight / (StraightDown::kHeight - t);
    const cv::Mat flat = scene.darkness(parts, 0.0);
    const cv::Mat thick = scene.darkness(parts, t);

    const cv::Point2d middle = scene.pixel(centre);
    const int x = static_cast<int>(std::lround(middle.x));
    const int y = static_cast<int>(std::lround(middle.y));
    // The hole's centre is a pixel centre: its row and column cut it through the middle.
    ASSERT_NEAR(middle.x, x, 1e-9);
    ASSERT_NEAR(middle.y, y, 1e-9);
    const Crossings flat_across = run_through(row(flat, y, true), x);
    const Crossings thick_across = run_through(row(thick, y, true), x);
    const Crossings flat_down = run_through(column(flat, x, true), y);
    const Crossings thick_down = run_through(column(thick, x, true), y);
    const double ppi = StraightDown::kPpi;
    EXPECT_NEAR(flat_across.end - flat_across.start, 2 * r * ppi, 0.1);
    EXPECT_NEAR(flat_down.end - flat_down.start, 2 * r * ppi, 0.1);

    const double d = centre.x - scene.aim.x;
    EXPECT_NEAR(thick_across.start - flat_across.start, (d - r) * (k - 1) * ppi, 0.08);
    EXPECT_NEAR(thick_across.end - flat_across.end, 0.0, 0.08);
    // The top face's circle: centre k d from the nadir, radius k r.
    const double off = d * (k - 1);
    const double half = std::min(r, std::sqrt(k * r * k * r - off * off));
    EXPECT_LT(half, r - 0.01);
    EXPECT_NEAR(thick_down.end - thick_down.start, 2 * half * ppi, 0.1);
}

// Any board point, the definition itself: dark when the segment from it to
// where its ray crosses the top face's height meets the material, followed
// in small steps. The shop's parts (round holes, openings, turned sides)
// under a tilted camera off the bed's middle.
TEST(PrismScene, DarkWhereTheRayMeetsTheSolid) {
    const std::vector<FlatPart> parts = bench::holed_parts({1, 1}, {16, 10});
    const cv::Point3d camera = bench::camera_centre({9.0, 6.0}, 18.0, 5.0, -3.0, 2.0);
    const cv::Point2d nadir(camera.x, camera.y);
    const double t = 1.5, height = -camera.z;
    const bench::Shade shade =
        bench::on_uneven_board_thick(parts, {1, 1}, {16, 10}, 0.0, camera, t);
    const bench::Footprint material(parts);
    const auto blocked = [&](cv::Point2d q, int steps) {
        const cv::Point2d top = nadir + (q - nadir) * ((height - t) / height);
        for (int j = 0; j <= steps; ++j) {
            const cv::Point2d p = q + (top - q) * (static_cast<double>(j) / steps);
            if (material.covers(p.x, p.y)) return true;
        }
        return false;
    };
    cv::RNG rng(5);
    int dark = 0, walls = 0, points = 0;
    for (const FlatPart& part : parts) {
        const cv::Rect2d box = bench::box_of(part.polygons[0]);
        for (int n = 0; n < 1500; ++n, ++points) {
            const cv::Point2d q(rng.uniform(box.x - 0.4, box.br().x + 0.4),
                                rng.uniform(box.y - 0.4, box.br().y + 0.4));
            const bool shaded = shade(q.x, q.y) == 0.0f;
            bool truth = blocked(q, 64);
            // A graze shorter than a coarse step: look again finely.
            if (truth != shaded) truth = blocked(q, 20000);
            ASSERT_EQ(shaded, truth) << q.x << ", " << q.y;
            dark += shaded;
            // Dark only through a wall: neither face covers the point.
            const cv::Point2d top = nadir + (q - nadir) * ((height - t) / height);
            walls += shaded && !material.covers(q.x, q.y) && !material.covers(top.x, top.y);
        }
    }
    EXPECT_GT(dark, points / 4);
    EXPECT_GT(walls, 20);  // the walls were put to the test
}

}  // namespace
}  // namespace orvelle::testing
