/*
 * Describes the test scenes as functions from a board point in inches to a brightness, and
 * photographs the chequered sheet from random poses. The parts answer whether a point is dark, and
 * on_light_board wraps that answer as a Shade. letter_board_photos draws poses until the sheet
 * fits the frame, then renders it; letter_corner gives the true corner positions on the same
 * sheet.
 */
#include "parts.h"

#include <cmath>

namespace orvelle::bench {

namespace {

bool in_circle(double x, double y, double cx, double cy, double r) {
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

}  // namespace

bool Plate::dark(double x, double y) const {
    const double u = x - at.x;
    const double v = y - at.y;
    if (u < 0 || v < 0 || u > width || v > height) return false;
    if (in_circle(u, v, hole_x, height / 2, hole_diameter / 2)) return false;
    // The slot: a straight middle and two half-round ends.
    const double r = slot_width / 2;
    const double half_straight = slot_length / 2 - r;
    // The nearest point of the slot's centre line: within r of it lies the opening, and the clamp
    // makes the ends round. A slot 1.5 long and 0.5 wide has r = 0.25 and a line reaching 0.5 to
    // either side of slot_x.
    const double along = std::clamp(u, slot_x - half_straight, slot_x + half_straight);
    return !in_circle(u, v, along, height / 2, r);
}

bool LShape::dark(double x, double y) const {
    const double u = x - at.x;
    const double v = y - at.y;
    if (u < 0 || v < 0 || u > width || v > height) return false;
    // y runs down, so the foot is at the large v: with height 6 and foot 2.5 it begins at v = 3.5.
    return u <= upright_width || v >= height - foot_height;
}

Shade on_light_board(const Plate& plate) {
    // The part is captured by copy, so the Shade may outlive the argument.
    return [plate](double x, double y) { return plate.dark(x, y) ? 0.0f : 1.0f; };
}

Shade on_light_board(const LShape& shape) {
    return [shape](double x, double y) { return shape.dark(x, y) ? 0.0f : 1.0f; };
}

Shade target_dots(cv::Point2d at, double width, double height, double radius) {
    return [=](double x, double y) {
        for (const cv::Point2d corner :
             {at, at + cv::Point2d(width, 0), at + cv::Point2d(width, height),
              at + cv::Point2d(0, height)}) {
            if (in_circle(x, y, corner.x, corner.y, radius)) return 0.0f;
        }
        return 1.0f;
    };
}

namespace {
constexpr double kSheetWidth = 8.5, kSheetHeight = 11.0;
constexpr int kSquaresAcross = 7, kSquaresDown = 9;
// Squares are one inch, which leaves margins of 0.75 at the sides and 1.0 at top and bottom.
constexpr double kBoardLeft = (kSheetWidth - kSquaresAcross) / 2;
constexpr double kBoardTop = (kSheetHeight - kSquaresDown) / 2;
}  // namespace

Shade letter_board() {
    return [](double x, double y) {
        if (x < 0 || y < 0 || x > kSheetWidth || y > kSheetHeight) return 0.45f;
        const double u = x - kBoardLeft;
        const double v = y - kBoardTop;
        // Negative values must leave before the casts below, which round towards zero and would
        // put -0.5 into square 0.
        if (u < 0 || v < 0 || u >= kSquaresAcross || v >= kSquaresDown) return 1.0f;
        const int parity = (static_cast<int>(u) + static_cast<int>(v)) % 2;
        return parity == 0 ? 0.0f : 1.0f;
    };
}

std::vector<cv::Mat> letter_board_photos(const Lens& lens, double height, int views, unsigned seed,
                                         const Exposure& exposure) {
    std::vector<cv::Mat> photos;
    cv::RNG rng(seed);
    for (int k = 0; k < views; ++k) {
        // A view that finds no fitting pose in 200 attempts is left out, so fewer than `views`
        // photos may come back.
        for (int attempt = 0; attempt < 200; ++attempt) {
            const double tx = rng.uniform(-25.0, 25.0), ty = rng.uniform(-25.0, 25.0);
            const double roll = rng.uniform(-30.0, 30.0);
            // Boards across the whole frame: the distortion is then measured
            // where the target corners lie, not extrapolated there.
            const cv::Point2d aim(4.25 + rng.uniform(-5.0, 5.0), 5.5 + rng.uniform(-3.0, 3.0));
            const double distance = height * rng.uniform(0.85, 1.15);
            const cv::Matx33d pose = board_to_image(lens, aim, distance, tx, ty, roll);
            bool inside = true;
            for (const cv::Point2d corner :
                 {cv::Point2d(0, 0), cv::Point2d(kSheetWidth, 0),
                  cv::Point2d(kSheetWidth, kSheetHeight), cv::Point2d(0, kSheetHeight)}) {
                const cv::Point2d p = project(lens, pose, corner);
                inside = inside && p.x > 10 && p.y > 10 && p.x < lens.size.width - 10 &&
                         p.y < lens.size.height - 10;
            }
            if (!inside) continue;
            Exposure shot = exposure;
            // Gives each view its own noise, yet the same on every run.
            shot.seed = exposure.seed + static_cast<unsigned>(k);
            photos.push_back(photograph(lens, pose, letter_board(), shot));
            break;
        }
    }
    return photos;
}

// Inner corners, counted from zero: (0, 0) is at (1.75, 2.0), where the first four squares meet.
cv::Point2d letter_corner(int i, int j) { return {kBoardLeft + 1 + i, kBoardTop + 1 + j}; }

Shade grid_sheet(double width, double height, double spacing, double line) {
    return [=](double x, double y) {
        if (x < 0 || y < 0 || x > width || y > height) return 0.6f;
        const auto near_line = [&](double t) {
            const double offset = std::fmod(t, spacing);
            return offset < line / 2 || offset > spacing - line / 2;
        };
        return near_line(x) || near_line(y) ? 0.0f : 1.0f;
    };
}

}  // namespace orvelle::bench
