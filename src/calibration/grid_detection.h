#pragma once

#include <opencv2/core.hpp>
#include <optional>
#include <vector>

namespace orvelle {

// Crossing of the two infinite lines through the segments (x1, y1)-(x2, y2)
// and (x3, y3)-(x4, y4), each coordinate truncated toward zero; nullopt when
// the lines are parallel (or the crossing lies beyond integer range).
std::optional<cv::Point> line_crossing(const cv::Vec4i& first, const cv::Vec4i& second);

// Keeps the first point and then every point whose distance to all points
// kept so far is `threshold` or more, in their order. Only neighbouring cells
// of a threshold-sized grid are compared, so the cost stays linear.
std::vector<cv::Point> remove_near_duplicates(const std::vector<cv::Point>& points,
                                              double threshold);

// Crossings of the printed grid's lines in a photograph, to a fraction of a
// pixel, with the expected spacing in pixels. Each crossing is where the
// traced centres of its horizontal and vertical line meet, and only crossings
// with a neighbour one spacing away are kept, so noise, specks and a grid of
// another pitch give nothing. nullopt when no crossing is found. Throws
// std::invalid_argument for a spacing that is not a positive number.
std::optional<std::vector<cv::Point2f>> detect_grid_intersections(const cv::Mat& image,
                                                                  double expected_spacing);

}  // namespace orvelle
