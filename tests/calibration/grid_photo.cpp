/*
 * Renders photographs of a printed grid under a known distortion and computes where the grid's
 * crossings must show in them. A ToSheet function maps a photo pixel to the sheet point it sees:
 * drawing samples the flat sheet through it, and the crossing search inverts it numerically. Both
 * round line positions alike, so points and picture agree only for the same size, spacing, origin
 * and to_sheet.
 */
#include "grid_photo.h"

#include <cmath>
#include <opencv2/imgproc.hpp>

namespace orvelle::testing {

cv::Mat grid_photo(cv::Size size, double spacing, cv::Point2d origin, const ToSheet& to_sheet,
                   int thickness) {
    // The sheet is drawn with a margin so the distortion never looks past it.
    const int margin = 64;
    cv::Mat sheet(size.height + 2 * margin, size.width + 2 * margin, CV_8UC3, cv::Scalar::all(255));
    // Rounding the running position keeps errors from adding up: spacing 20.4 from 0 gives lines
    // at 0, 20, 41 and 61. The spacing must be positive or the loop never ends, and no line is
    // drawn before the origin.
    for (double x = origin.x; x < size.width + margin; x += spacing) {
        const int at = static_cast<int>(std::lround(x)) + margin;
        cv::line(sheet, {at, 0}, {at, sheet.rows - 1}, cv::Scalar::all(0), thickness, cv::LINE_AA);
    }
    for (double y = origin.y; y < size.height + margin; y += spacing) {
        const int at = static_cast<int>(std::lround(y)) + margin;
        cv::line(sheet, {0, at}, {sheet.cols - 1, at}, cv::Scalar::all(0), thickness, cv::LINE_AA);
    }
    cv::Mat map_x(size, CV_32F), map_y(size, CV_32F);
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            const cv::Point2d s = to_sheet({static_cast<double>(x), static_cast<double>(y)});
            map_x.at<float>(y, x) = static_cast<float>(s.x + margin);
            map_y.at<float>(y, x) = static_cast<float>(s.y + margin);
        }
    }
    cv::Mat photo;
    // A look beyond the margin repeats the sheet's edge pixel, so lines simply run on there.
    cv::remap(sheet, photo, map_x, map_y, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    return photo;
}

cv::Point2d undistorted(const cv::Point2d& pixel) { return pixel; }

ToSheet barrel(cv::Size size, double corner_shift) {
    const cv::Point2d centre(size.width / 2.0, size.height / 2.0);
    // For 800 x 600 the corner lies 500 px out; a shift of 10 gives k = 8e-8, so a pixel 250 px
    // out moves only 1.25 px.
    const double corner = std::hypot(centre.x, centre.y);
    // shift(r) = k r^3, so the corner moves by corner_shift.
    const double k = corner_shift / (corner * corner * corner);
    return [centre, k](const cv::Point2d& p) {
        const cv::Point2d d = p - centre;
        const double r2 = d.dot(d);
        return centre + d * (1.0 + k * r2);
    };
}

}  // namespace orvelle::testing

namespace orvelle::testing {

ToSheet bulge(cv::Size size, double amplitude) {
    const double w = size.width, h = size.height;
    return [w, h, amplitude](const cv::Point2d& p) {
        const double s = amplitude * std::sin(CV_PI * p.x / w) * std::sin(CV_PI * p.y / h);
        return cv::Point2d(p.x + s, p.y + 0.6 * s);
    };
}

}  // namespace orvelle::testing

namespace orvelle::testing {

cv::Mat realistic_grid_photo(cv::Size size, double spacing, cv::Point2d origin,
                             const ToSheet& to_sheet, int thickness, const PhotoLook& look) {
    cv::Mat photo = grid_photo(size, spacing, origin, to_sheet, thickness);
    cv::Mat levels;
    // Maps black to ink and white to paper, by default 0 to 40 and 255 to 225. Floats keep blur
    // and noise unrounded until the final conversion, which saturates.
    photo.convertTo(levels, CV_32F, (look.paper - look.ink) / 255.0, look.ink);
    if (look.blur_sigma > 0) cv::GaussianBlur(levels, levels, cv::Size(), look.blur_sigma);
    cv::Mat noise(levels.size(), levels.type());
    cv::RNG random(look.seed);
    random.fill(noise, cv::RNG::NORMAL, 0.0, look.noise_sigma);
    levels += noise;
    levels.convertTo(photo, CV_8U);
    return photo;
}

std::vector<cv::Point2d> photographed_crossings(cv::Size size, double spacing, cv::Point2d origin,
                                                const ToSheet& to_sheet, double margin) {
    std::vector<cv::Point2d> crossings;
    // The sheet's lines lie on whole pixels, as grid_photo draws them.
    const double reach = 64;
    // The reach must equal grid_photo's margin, or lines drawn there would lack their crossings
    // here.
    for (double y = origin.y; y < size.height + reach; y += spacing) {
        for (double x = origin.x; x < size.width + reach; x += spacing) {
            const cv::Point2d on_sheet(std::lround(x), std::lround(y));
            // Undo the smooth distortion by fixed-point steps.
            cv::Point2d pixel = on_sheet;
            // Stops moving once to_sheet(pixel) equals on_sheet. This converges only for mappings
            // near the identity: a pure 10 degree turn cuts the error to about 0.17 per step, but
            // from 60 degrees on it no longer shrinks. Convergence is not checked.
            for (int i = 0; i < 50; ++i) pixel += on_sheet - to_sheet(pixel);
            if (pixel.x >= margin && pixel.y >= margin && pixel.x <= size.width - 1 - margin &&
                pixel.y <= size.height - 1 - margin) {
                crossings.push_back(pixel);
            }
        }
    }
    return crossings;
}

ToSheet tilted(cv::Size size, const ToSheet& to_sheet, double degrees) {
    const cv::Point2d centre(size.width / 2.0, size.height / 2.0);
    const double c = std::cos(degrees * CV_PI / 180), s = std::sin(degrees * CV_PI / 180);
    return [centre, c, s, to_sheet](const cv::Point2d& p) {
        const cv::Point2d d = p - centre;
        // The turn acts on the pixel first, so the inner distortion stays fixed to the sheet.
        return to_sheet(centre + cv::Point2d(c * d.x - s * d.y, s * d.x + c * d.y));
    };
}

ToSheet leaning(cv::Size size, const ToSheet& to_sheet, double corner_shift) {
    const cv::Point2d centre(size.width / 2.0, size.height / 2.0);
    // The projective terms, so that the horizontal and the vertical lean each
    // move a corner by about half of `corner_shift`.
    const double a = 0.5 * corner_shift / (centre.x * centre.x);
    const double b = 0.5 * corner_shift / (centre.y * centre.y);
    return [centre, a, b, to_sheet](const cv::Point2d& p) {
        const cv::Point2d d = p - centre;
        // The divisor must stay above zero across the picture, so corner_shift has to be small
        // against its size. For 800 x 600 and a shift of 8 it is about 0.977 at the bottom right
        // corner.
        return to_sheet(centre + d / (1.0 - a * d.x - b * d.y));
    };
}

}  // namespace orvelle::testing
