#pragma once

#include <opencv2/core.hpp>
#include <optional>
#include <string>

#include "processing/fine_openings.h"
#include "processing/measured_dimensions.h"
#include "processing/subpixel_contour.h"

namespace orvelle {

// How close (pixels) an outline may come to the picture's outermost pixels
// before it counts as reaching the border.
inline constexpr double kBorderMargin = 1.5;

// Whether the contour reaches the picture's border on any side.
bool touches_picture_border(const SubpixelContour& contour, cv::Size picture_size);

// Whether the contour reaches all four sides: the picture's own frame (a dark,
// noisy or warped-off area filling it) rather than a part lying on the board.
bool spans_picture(const SubpixelContour& contour, cv::Size picture_size);

// Sets touches_border on each part whose outline reaches the picture's
// border: the edge may cut it, so its figures may be short. `contours` are
// the ones the dimensions were measured from, in picture pixels.
void mark_border_parts(MeasuredDimensions& dimensions, const SubpixelContourList& contours,
                       cv::Size picture_size);

// Why the measured parts make no drawing of anything on the board: there is
// none, every one spans the whole picture, or the picture's greys show no
// part against a board (`separation`, see PictureGreys). Nothing when some
// part is real.
std::optional<std::string> frame_only_problem(const MeasuredDimensions& dimensions,
                                              const SubpixelContourList& contours,
                                              cv::Size picture_size, double separation = 1e9);

// The line that says a part reaches the border, for the reports.
std::string border_part_text(std::size_t part_number);

}  // namespace orvelle
