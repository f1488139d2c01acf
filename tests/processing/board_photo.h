#pragma once

#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace orvelle::testing {

// A shape in the part's own frame, in inches: X to the right, Y up.
using InchPolygon = std::vector<cv::Point2d>;

inline InchPolygon inch_rectangle(double x, double y, double width, double height) {
    return {{x, y}, {x + width, y}, {x + width, y + height}, {x, y + height}};
}

inline InchPolygon inch_circle(cv::Point2d centre, double diameter, int points = 720) {
    InchPolygon circle;
    for (int i = 0; i < points; ++i) {
        const double a = 2 * CV_PI * i / points;
        circle.emplace_back(centre.x + diameter / 2 * std::cos(a),
                            centre.y + diameter / 2 * std::sin(a));
    }
    return circle;
}

// A slot with round ends, its long axis along X.
inline InchPolygon inch_slot(cv::Point2d centre, double length, double width, int points = 360) {
    InchPolygon slot;
    const double r = width / 2;
    const double half = length / 2 - r;
    for (int i = 0; i <= points / 2; ++i) {
        const double a = -CV_PI / 2 + CV_PI * i / (points / 2);
        slot.emplace_back(centre.x + half + r * std::cos(a), centre.y + r * std::sin(a));
    }
    for (int i = 0; i <= points / 2; ++i) {
        const double a = CV_PI / 2 + CV_PI * i / (points / 2);
        slot.emplace_back(centre.x - half + r * std::cos(a), centre.y + r * std::sin(a));
    }
    return slot;
}

// Where a part lies in the picture: its frame's origin (the lower-left
// corner before tilting) in pixels, its tilt, and the scale per axis.
struct Placement {
    cv::Point2d origin_px;
    double tilt_degrees = 0;
    double x_pixels_per_inch = 100;
    double y_pixels_per_inch = 100;

    // Picture pixels (Y down) of a point of the part frame (Y up).
    cv::Point2d to_pixels(const cv::Point2d& inches) const {
        const double a = tilt_degrees * CV_PI / 180;
        const double x = inches.x * std::cos(a) - inches.y * std::sin(a);
        const double y = inches.x * std::sin(a) + inches.y * std::cos(a);
        return {origin_px.x + x * x_pixels_per_inch, origin_px.y - y * y_pixels_per_inch};
    }

    std::vector<cv::Point2d> to_pixels(const InchPolygon& polygon) const {
        std::vector<cv::Point2d> pixels;
        for (const cv::Point2d& p : polygon) pixels.push_back(to_pixels(p));
        return pixels;
    }
};

// Fine pixels of the drawing one picture pixel side is sampled from.
inline constexpr int kBoardPhotoFine = 4;
// Filling a polygon also fills the fine pixels its boundary runs through, so
// every drawn shape (outline and holes alike) comes out this many picture
// pixels larger on each side: half a fine pixel.
inline constexpr double kBoardPhotoGrowth = 0.5 / kBoardPhotoFine;

// The polygon as the photo shows it: every side moved outward by the
// growth the rendering gives each painted region (picture pixels).
inline std::vector<cv::Point2d> as_rendered(const std::vector<cv::Point2d>& polygon) {
    const std::size_t n = polygon.size();
    double twice_area = 0;
    for (std::size_t i = 0; i < n; ++i) twice_area += polygon[i].cross(polygon[(i + 1) % n]);
    const double outward = twice_area > 0 ? 1.0 : -1.0;
    const auto side = [&](std::size_t i) {
        const cv::Point2d a = polygon[i], b = polygon[(i + 1) % n];
        const cv::Point2d d = (b - a) * (1.0 / cv::norm(b - a));
        return std::pair{a + cv::Point2d(d.y, -d.x) * (outward * kBoardPhotoGrowth), d};
    };
    std::vector<cv::Point2d> out;
    for (std::size_t i = 0; i < n; ++i) {
        const auto [p, u] = side((i + n - 1) % n);
        const auto [q, v] = side(i);
        const double across = u.cross(v);
        // Sides in line (a finely drawn curve) just move.
        out.push_back(std::fabs(across) < 1e-12 ? q : p + u * ((q - p).cross(v) / across));
    }
    return out;
}

// A photograph of the lit board: the part dark, holes showing the board,
// edges area-sampled from a four-times finer drawing, lens blur and sensor
// noise. The first polygon is the outline, the others are cut out of it.
// One region painted onto the board: dark material or lit board showing
// through; later regions paint over earlier ones.
struct PaintedRegion {
    std::vector<cv::Point2d> polygon;
    bool material = true;
};

inline cv::Mat painted_board_photo(cv::Size size, const std::vector<PaintedRegion>& regions,
                                   double blur_sigma = 1.2, double noise_sigma = 4.0,
                                   unsigned long long seed = 7);

inline cv::Mat board_photo(cv::Size size, const std::vector<std::vector<cv::Point2d>>& polygons,
                           double blur_sigma = 1.2, double noise_sigma = 4.0,
                           unsigned long long seed = 7) {
    std::vector<PaintedRegion> regions;
    for (std::size_t i = 0; i < polygons.size(); ++i) regions.push_back({polygons[i], i == 0});
    return painted_board_photo(size, regions, blur_sigma, noise_sigma, seed);
}

// What the camera makes of grey levels that hold the scene's exact
// coverage: lens blur of `blur_sigma` pixels, then sensor noise of
// `noise_sigma` grey levels from `seed`; 8-bit BGR.
inline cv::Mat photographed(const cv::Mat& level, double blur_sigma, double noise_sigma,
                            unsigned long long seed) {
    cv::Mat blurred;
    level.convertTo(blurred, CV_32F);
    cv::GaussianBlur(blurred, blurred, cv::Size(0, 0), blur_sigma);
    cv::Mat noise(level.size(), CV_32F);
    cv::RNG rng(seed);
    rng.fill(noise, cv::RNG::NORMAL, 0, noise_sigma);
    blurred += noise;
    cv::Mat grey, photo;
    blurred.convertTo(grey, CV_8U);
    cv::cvtColor(grey, photo, cv::COLOR_GRAY2BGR);
    return photo;
}

// The exact coverage of the painted regions as grey levels, before the
// camera: lit board and dark part, area-sampled from the finer drawing.
inline cv::Mat painted_levels(cv::Size size, const std::vector<PaintedRegion>& regions) {
    constexpr int kFine = kBoardPhotoFine;
    constexpr int kShift = 4;  // sixteenths of a fine pixel
    constexpr double kBoard = 232;
    constexpr double kPart = 38;
    cv::Mat fine(size * kFine, CV_8UC1, cv::Scalar(kBoard));
    for (const PaintedRegion& region : regions) {
        std::vector<cv::Point> fixed;
        for (const cv::Point2d& p : region.polygon) {
            // Picture pixel i covers fine pixels 4i to 4i + 3, so its centre
            // is at 4i + 1.5 on the fine grid.
            constexpr double kCentre = (kFine - 1) / 2.0;
            const cv::Point2d f = p * kFine + cv::Point2d(kCentre, kCentre);
            fixed.emplace_back(cvRound(f.x * (1 << kShift)), cvRound(f.y * (1 << kShift)));
        }
        const std::vector<std::vector<cv::Point>> one{fixed};
        cv::fillPoly(fine, one, cv::Scalar(region.material ? kPart : kBoard), cv::LINE_8, kShift);
    }
    cv::Mat grey;
    cv::resize(fine, grey, size, 0, 0, cv::INTER_AREA);
    return grey;
}

// Several parts at once, rendered as board_photo renders one.
inline cv::Mat painted_board_photo(cv::Size size, const std::vector<PaintedRegion>& regions,
                                   double blur_sigma, double noise_sigma, unsigned long long seed) {
    return photographed(painted_levels(size, regions), blur_sigma, noise_sigma, seed);
}

// Less light toward the frame corners, as under a real lens: `loss` of it
// gone in the far corners, falling with the square of the distance.
inline void darken_toward_corners(cv::Mat& photo, double loss) {
    const cv::Point2d centre(photo.cols / 2.0, photo.rows / 2.0);
    const double corner = cv::norm(centre);
    for (int y = 0; y < photo.rows; ++y) {
        for (int x = 0; x < photo.cols; ++x) {
            const double r = cv::norm(cv::Point2d(x, y) - centre) / corner;
            cv::Vec3b& pixel = photo.at<cv::Vec3b>(y, x);
            for (int c = 0; c < 3; ++c)
                pixel[c] = cv::saturate_cast<uchar>(pixel[c] * (1.0 - loss * r * r));
        }
    }
}

}  // namespace orvelle::testing

namespace orvelle::testing {

// A 4 x 2 inch plate with a 1 inch round hole centred 1 inch from its left
// and bottom edges, and a 1.5 x 0.5 inch slot centred at (2.75, 1).
struct DrawnPlate {
    static constexpr double kWidth = 4.0;
    static constexpr double kHeight = 2.0;
    static constexpr double kHoleDiameter = 1.0;
    static constexpr double kHoleX = 1.0;
    static constexpr double kHoleY = 1.0;
    static constexpr double kSlotLength = 1.5;
    static constexpr double kSlotWidth = 0.5;
    static constexpr double kSlotX = 2.75;
    static constexpr double kSlotY = 1.0;

    static InchPolygon outline() { return inch_rectangle(0, 0, kWidth, kHeight); }
    static InchPolygon hole() { return inch_circle({kHoleX, kHoleY}, kHoleDiameter); }
    static InchPolygon slot() { return inch_slot({kSlotX, kSlotY}, kSlotLength, kSlotWidth); }

    static double net_area() {
        const double hole = CV_PI * kHoleDiameter * kHoleDiameter / 4;
        const double slot =
            (kSlotLength - kSlotWidth) * kSlotWidth + CV_PI * kSlotWidth * kSlotWidth / 4;
        return kWidth * kHeight - hole - slot;
    }

    // The three boundaries in picture pixels, outline first.
    static std::vector<std::vector<cv::Point2d>> in_pixels(const Placement& placement) {
        return {placement.to_pixels(outline()), placement.to_pixels(hole()),
                placement.to_pixels(slot())};
    }
};

}  // namespace orvelle::testing
