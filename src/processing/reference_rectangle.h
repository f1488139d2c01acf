#pragma once

#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <vector>

#include "support/length_unit.h"

namespace orvelle {

// The four corners of a reference rectangle as the user placed them, in
// pixels: top-left, top-right, bottom-right, bottom-left.
using Corners = std::vector<cv::Point2d>;

// X and Y scale of a rectangle of known size, from the mean lengths of its
// opposite edges (so a rotated rectangle measures as a square one and a
// trapezoid evens out).
struct RectangleMeasurement {
    double avg_width_pixels = 0.0;
    double avg_height_pixels = 0.0;
    double pixels_per_inch_x = 0.0;
    double pixels_per_inch_y = 0.0;
};
RectangleMeasurement measure_rectangle(const Corners& corners, double rect_width,
                                       double rect_height);

// The homography from the rectangle's own inches (its top-left corner at the
// origin, x along its top side, y down) to the picture pixels of `corners`.
cv::Matx33d rectangle_homography(const Corners& corners, double rect_width, double rect_height);

// Why the corners cannot outline a rectangle in a picture of `picture_size`:
// one outside the picture, or the four not a convex quadrilateral going round
// clockwise on screen from the top-left (crossed sides, three on a line,
// reversed order). Nothing when they can. Both the pickers and the command
// line check placed corners with this.
std::optional<std::string> corner_layout_problem(const Corners& corners, cv::Size picture_size);

// Why a rectangle of `width` x `height` inches cannot serve as a reference
// (a side outside kSmallestRectangleSide to kLargestRectangleSide, or not a
// number), told in `unit`; nothing when it can. Sizes are checked where they
// are typed, before any corner is placed.
std::optional<std::string> rectangle_size_problem(double width, double height, LengthUnit unit);

// Why the corners cannot give a scale (two corners at the same place, a scale
// not a finite number or outside kSmallestPixelsPerInch to
// kLargestPixelsPerInch), or nothing when they can.
std::optional<std::string> scale_corner_problem(const Corners& corners, double rect_width,
                                                double rect_height);

// The perspective correction that maps the corners onto an upright rectangle
// at `px_per_inch`: corner 0 to the output's top-left, 1 to top-right, 2 to
// bottom-right, 3 to bottom-left.
struct PerspectiveCorrection {
    cv::Mat matrix;  // 3 x 3, CV_64F
    cv::Size size;   // truncated, not rounded
};
inline constexpr double kPerspectivePixelsPerInch = 100.0;
PerspectiveCorrection perspective_from_corners(const Corners& corners, double rect_width,
                                               double rect_height,
                                               double px_per_inch = kPerspectivePixelsPerInch);

// Why the corners or the size cannot give a perspective correction (two
// corners at the same place, three on one line, an output under 1 or over
// 32767 pixels a side or above the picture limit), or nothing when they can.
std::optional<std::string> perspective_corner_problem(
    const Corners& corners, double rect_width, double rect_height,
    double px_per_inch = kPerspectivePixelsPerInch);

// The density the camera itself has on the rectangle: the mean of its X and
// Y scales, in pixels per inch. Warping to more only invents pixels.
double camera_density(const Corners& corners, double rect_width, double rect_height);

// Why `px_per_inch` cannot be the output density of a correction over this
// rectangle (outside kSmallestPixelsPerInch to kLargestPixelsPerInch, above the camera's own
// density unless it is the former fixed 100), or nothing when it can. The output size is checked by
// perspective_corner_problem.
std::optional<std::string> density_problem(const Corners& corners, double rect_width,
                                           double rect_height, double px_per_inch);

// The camera's density as offered to the user: cut, not rounded, to one
// decimal, so the offer itself is never refused.
double offered_density(double camera_px_per_inch);

}  // namespace orvelle
