#pragma once

#include <cstddef>
#include <opencv2/core.hpp>
#include <vector>

#include "processing/subpixel_contour.h"

namespace orvelle {

// One part: an outline and the holes nested directly inside it, given as
// positions in the contour list the grouping was made from.
struct PartContours {
    std::size_t outline = 0;
    std::vector<std::size_t> holes;  // in reading order
};

// The nesting of closed contours: each contour's parent is the smallest
// contour that contains it. A contour at even depth (0, 2, ...) is the
// outline of a part, one at odd depth a hole of its parent, so material
// lying inside a ring's opening is a part of its own. Contours without
// points belong to no part.
//
// Parts and the holes of each part come in reading order (see
// reading_order).
std::vector<PartContours> group_parts(const SubpixelContourList& contours);

// Positions of the boxes read like text, in picture coordinates (y down):
// the box with the highest top edge opens a row; every remaining box whose
// top edge lies no lower than the middle of that opening box joins the row;
// a row runs left to right by left edge (then top edge, then position);
// the highest remaining box opens the next row. Half the opening box's
// height keeps a slightly tilted row together without merging rows of
// parts that stand one above the other.
std::vector<std::size_t> reading_order(const std::vector<cv::Rect2d>& boxes);

// Smallest axis-aligned box holding every point; empty at the origin for
// no points.
cv::Rect2d bounding_box(const SubpixelContour& contour);

// Enclosed area of the closed polygon, never negative (either winding).
double polygon_area(const SubpixelContour& contour);

}  // namespace orvelle
