/*
 * Checks the four corners placed on a reference rectangle and turns them into a scale, a
 * perspective correction or a homography. The checks return a message for the user, or nothing
 * when the input can be used. The calculations test nothing themselves: they index four corners
 * and divide by the given sides, so the matching check has to come first. Nothing is kept between
 * calls.
 */
#include "processing/reference_rectangle.h"

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "support/number_format.h"
#include "support/picture_limits.h"

namespace orvelle {

namespace {
// Corners closer than this (in pixels) count as one place; no sensible
// reference rectangle has an edge shorter than a pixel.
constexpr double kSamePlace = 1.0;
// Largest output side; larger warps fail or exhaust memory at capture time.
constexpr double kLargestSide = 32767.0;

// Indexed by corner number, so the order must stay that of Corners.
const char* const kCornerNames[] = {"top-left", "top-right", "bottom-right", "bottom-left"};

double distance(cv::Point2d a, cv::Point2d b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Reports the first close pair found. Callers check for exactly four corners beforehand, because
// the indices also pick from kCornerNames.
std::optional<std::string> coinciding_corners(const Corners& corners) {
    for (size_t i = 0; i < corners.size(); ++i) {
        for (size_t j = i + 1; j < corners.size(); ++j) {
            if (distance(corners[i], corners[j]) < kSamePlace) {
                return std::string("The ") + kCornerNames[i] + " and " + kCornerNames[j] +
                       " corners are at the same place.";
            }
        }
    }
    return std::nullopt;
}

// Begins with a blank line so that it can be appended straight to a finished sentence.
const char kPlaceAgain[] = "\n\nClick Reset and place the four corners again.";
}  // namespace

std::optional<std::string> corner_layout_problem(const Corners& corners, cv::Size picture_size) {
    // The count comes first because everything below indexes four corners and their names. One
    // operand has to be a std::string, as two character arrays cannot be joined with +.
    if (corners.size() != 4) return "Four corners are needed." + std::string(kPlaceAgain);
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const cv::Point2d p = corners[i];
        // Written as a negated "inside" test so that a NaN coordinate, which fails every
        // comparison, is refused as well. The far borders count as inside: in a picture 640 wide,
        // x = 640 passes and 640.1 does not.
        if (!(p.x >= 0.0 && p.y >= 0.0 && p.x <= picture_size.width &&
              p.y <= picture_size.height)) {
            return std::string("The ") + kCornerNames[i] + " corner (" + format_fixed(p.x, 1) +
                   ", " + format_fixed(p.y, 1) + ") is outside the picture (" +
                   std::to_string(picture_size.width) + " x " +
                   std::to_string(picture_size.height) + " pixels)." + kPlaceAgain;
        }
    }
    // Runs before the turn test so that two corners on one spot get a message naming them instead
    // of the general one about the outline.
    if (const auto same = coinciding_corners(corners)) return *same + kPlaceAgain;
    // With y growing downwards, a clockwise round turns the same way at every
    // corner: each cross product of one side with the next is positive. A
    // crossed, reversed or flat outline has one that is not.
    for (std::size_t i = 0; i < 4; ++i) {
        const cv::Point2d in = corners[(i + 1) % 4] - corners[i];
        const cv::Point2d out = corners[(i + 2) % 4] - corners[(i + 1) % 4];
        // For (0,0), (10,0), (10,5), (0,5) the first turn is (10,0) x (0,5) = 50; the reversed
        // order gives -50. Four turns in one sense, each under 180 degrees, can only add up to a
        // single full round, which rules out crossed sides.
        if (!(in.cross(out) > 0.0)) {
            return std::string(
                       "The corners do not outline a rectangle: place them going round "
                       "clockwise, top-left, top-right, bottom-right, bottom-left, with no side "
                       "crossing another.") +
                   kPlaceAgain;
        }
    }
    return std::nullopt;
}

// Needs four corners and non-zero sides in inches. With a top edge of 400 pixels and a bottom edge
// of 380, the mean is 390, and a width of 3 inches gives 130 pixels per inch.
RectangleMeasurement measure_rectangle(const Corners& c, double rect_width, double rect_height) {
    RectangleMeasurement m;
    const double top = distance(c[1], c[0]);
    const double bottom = distance(c[2], c[3]);
    m.avg_width_pixels = (top + bottom) / 2.0;
    m.pixels_per_inch_x = m.avg_width_pixels / rect_width;
    const double left = distance(c[3], c[0]);
    const double right = distance(c[2], c[1]);
    m.avg_height_pixels = (left + right) / 2.0;
    m.pixels_per_inch_y = m.avg_height_pixels / rect_height;
    return m;
}

std::optional<std::string> rectangle_size_problem(double width, double height, LengthUnit unit) {
    // Both limits are allowed, and NaN fails the comparisons, so it is refused too.
    const auto usable = [](double side) {
        return side >= kSmallestRectangleSide && side <= kLargestRectangleSide;
    };
    if (usable(width) && usable(height)) return std::nullopt;
    // The sides and limits are compared in inches; only the limits quoted in the message are
    // converted to the user's unit.
    return "The rectangle's sides must be from " +
           format_shortest(to_unit(kSmallestRectangleSide, unit)) + " to " +
           format_shortest(to_unit(kLargestRectangleSide, unit)) + " " + unit_caption(unit) +
           ": a size beyond that gives no usable scale.";
}

std::optional<std::string> scale_corner_problem(const Corners& corners, double rect_width,
                                                double rect_height) {
    if (corners.size() != 4) return "Four corners are needed." + std::string(kPlaceAgain);
    if (auto problem = coinciding_corners(corners)) return *problem + kPlaceAgain;
    const RectangleMeasurement m = measure_rectangle(corners, rect_width, rect_height);
    const auto usable = [](double v) { return std::isfinite(v) && v > 0.0; };
    // A zero side makes the division in measure_rectangle infinite or NaN. That is caught here,
    // before the numbers would be printed in the range message below.
    if (!usable(m.pixels_per_inch_x) || !usable(m.pixels_per_inch_y)) {
        return "The measured scale is not a usable number." + std::string(kPlaceAgain);
    }
    if (is_usable_density(m.pixels_per_inch_x) && is_usable_density(m.pixels_per_inch_y))
        return std::nullopt;
    // At least one axis is out of range by now. If either is above the limit the message says so,
    // even when the other is too small.
    const bool above =
        m.pixels_per_inch_x > kLargestPixelsPerInch || m.pixels_per_inch_y > kLargestPixelsPerInch;
    return "The measured scale (" + format_fixed(m.pixels_per_inch_x, 2) + " x " +
           format_fixed(m.pixels_per_inch_y, 2) + " px/inch) is " +
           (above ? "above " + format_fixed(kLargestPixelsPerInch, 0)
                  : "below " + format_fixed(kSmallestPixelsPerInch, 0)) +
           " px/inch: check the rectangle's size in inches.";
}

PerspectiveCorrection perspective_from_corners(const Corners& corners, double rect_width,
                                               double rect_height, double px_per_inch) {
    const double dst_width = rect_width * px_per_inch;
    const double dst_height = rect_height * px_per_inch;
    const cv::Point2f source[4] = {corners[0], corners[1], corners[2], corners[3]};
    // Listed in the same order as the source, since the points are paired by index. The
    // untruncated size is used here to keep the scale exact: 3.125 inches at 100 pixels per inch
    // maps the right corners to x = 312.5, while the output is 312 pixels wide.
    const cv::Point2f destination[4] = {
        {0.0f, 0.0f},
        {static_cast<float>(dst_width), 0.0f},
        {static_cast<float>(dst_width), static_cast<float>(dst_height)},
        {0.0f, static_cast<float>(dst_height)},
    };
    PerspectiveCorrection correction;
    correction.matrix = cv::getPerspectiveTransform(source, destination);
    correction.size =
        cv::Size(static_cast<int>(std::trunc(dst_width)), static_cast<int>(std::trunc(dst_height)));
    return correction;
}

std::optional<std::string> perspective_corner_problem(const Corners& corners, double rect_width,
                                                      double rect_height, double px_per_inch) {
    if (corners.size() != 4) return "Four corners are needed." + std::string(kPlaceAgain);
    const double dst_width = rect_width * px_per_inch;
    const double dst_height = rect_height * px_per_inch;
    // The lower limit applies to the truncated sides, as that is the size perspective_from_corners
    // produces: 0.005 inches at 100 gives 0.5, which becomes 0 and is refused. The negation also
    // refuses NaN.
    if (!(std::trunc(dst_width) >= 1.0 && std::trunc(dst_height) >= 1.0 &&
          dst_width <= kLargestSide && dst_height <= kLargestSide &&
          std::trunc(dst_width) * std::trunc(dst_height) <=
              static_cast<double>(kMaxPicturePixels))) {
        return "The corrected image would be too small or too large (each side must come to "
               "1 to 32767 pixels and the whole to at most 120 megapixels at " +
               format_fixed(px_per_inch, 1) +
               " pixels per inch).\n\nSet up the correction again with the rectangle's size in "
               "inches, or a lower output density.";
    }
    // Must precede the line test, which divides by the distance between two corners; after this
    // check that is at least one pixel.
    if (auto problem = coinciding_corners(corners)) return *problem + kPlaceAgain;
    // A corner within a pixel of the line through two others: the four points
    // then fix no projective transform.
    for (int skip = 0; skip < 4; ++skip) {
        cv::Point2d p[3];
        for (int i = 0, n = 0; i < 4; ++i) {
            if (i != skip) p[n++] = corners[i];
        }
        for (int k = 0; k < 3; ++k) {
            const cv::Point2d a = p[k], b = p[(k + 1) % 3], c = p[(k + 2) % 3];
            // The cross product is twice the triangle's area, so dividing by the length of ab
            // leaves c's distance from that line. For a (0,0), b (100,0), c (50,0.5) it is 50 /
            // 100 = 0.5, which is refused. Rotating k lets each point take the place of c, and the
            // sign is dropped because the direction of the round does not matter here.
            const double cross = (b - a).cross(c - a);
            if (std::abs(cross) / distance(a, b) < kSamePlace) {
                return std::string("Three corners lie on one line.") + kPlaceAgain;
            }
        }
    }
    return std::nullopt;
}

double camera_density(const Corners& corners, double rect_width, double rect_height) {
    const RectangleMeasurement m = measure_rectangle(corners, rect_width, rect_height);
    return (m.pixels_per_inch_x + m.pixels_per_inch_y) / 2.0;
}

double offered_density(double camera_px_per_inch) {
    // For example, 123.47 becomes 1234.7, then 1234, and is offered as 123.4.
    return std::floor(camera_px_per_inch * 10.0) / 10.0;
}

std::optional<std::string> density_problem(const Corners& corners, double rect_width,
                                           double rect_height, double px_per_inch) {
    if (!is_usable_density(px_per_inch)) {
        return "The output density must be a number of pixels per inch from " +
               format_fixed(kSmallestPixelsPerInch, 0) + " to " +
               format_fixed(kLargestPixelsPerInch, 0) + ".";
    }
    if (corners.size() != 4) return std::nullopt;  // the corners' own check says so
    // The request is compared with the exact density, not the offered one: with a camera density
    // of 123.47, a request of 123.45 is accepted.
    const double camera = camera_density(corners, rect_width, rect_height);
    // 100 was the only density before it could be chosen; setups that
    // worked with it keep working.
    if (px_per_inch > camera && px_per_inch != kPerspectivePixelsPerInch) {
        return "The output density " + format_fixed(px_per_inch, 1) +
               " px/inch is above the camera's own density on this rectangle (" +
               format_fixed(camera, 1) +
               " px/inch): the warp would only invent detail.\n\n"
               "Choose " +
               format_fixed(offered_density(camera), 1) + " px/inch or less.";
    }
    return std::nullopt;
}

// Maps the opposite way to perspective_from_corners, from the rectangle to the picture, and in
// inches rather than output pixels. It needs exactly four corners.
cv::Matx33d rectangle_homography(const Corners& corners, double rect_width, double rect_height) {
    const std::vector<cv::Point2f> board{
        {0.0f, 0.0f},
        {static_cast<float>(rect_width), 0.0f},
        {static_cast<float>(rect_width), static_cast<float>(rect_height)},
        {0.0f, static_cast<float>(rect_height)}};
    const std::vector<cv::Point2f> picture(corners.begin(), corners.end());
    cv::Matx33d homography;
    // The Mat is only a header over homography.val. Its size and type already match the result, so
    // convertTo writes into that memory; with a different type it would allocate its own and leave
    // the returned matrix unfilled.
    cv::getPerspectiveTransform(board, picture)
        .convertTo(cv::Mat(3, 3, CV_64F, homography.val), CV_64F);
    return homography;
}

}  // namespace orvelle
