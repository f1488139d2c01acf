#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "processing/image_processor.h"

namespace orvelle {

// One closed boundary in picture pixels (x right, y down) with real-valued
// points, so that sub-pixel edges and traced pixel centres share one form.
using SubpixelContour = std::vector<cv::Point2d>;
using SubpixelContourList = std::vector<SubpixelContour>;

// The same boundaries with each pixel centre as a real point, order kept.
SubpixelContourList to_subpixel(const ContourList& contours);

// The contour with points at most a pixel apart along its edges longer than
// two pixels, so that a polygon of few corners is judged (and fitted) by its
// edges as well. Traced and located contours are dense already and pass
// unchanged.
SubpixelContour with_points_along_long_edges(const SubpixelContour& contour);

// The enclosed area in square pixels, whatever the sense of the points.
double contour_area(const SubpixelContour& contour);

}  // namespace orvelle
