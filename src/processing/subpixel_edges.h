#pragma once

#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <vector>

#include "processing/image_processor.h"
#include "processing/subpixel_contour.h"

namespace orvelle {

// Why a contour kept its pixel points instead of sub-pixel ones.
enum class EdgeFallback {
    none,    // located to sub-pixel precision
    border,  // the contour touches the picture's border: the edge lies outside it
    faint,   // no grey level separates part and board along most of the contour
};

// Contours located on the grey picture, in the order given, with one entry
// per contour in `fallbacks`.
struct LocatedEdges {
    SubpixelContourList contours;
    std::vector<EdgeFallback> fallbacks;
    // Each contour's blur width (pixels, the median over its points); 0 where
    // its pixel points were kept.
    std::vector<double> blurs;
};

// Moves every point of every pixel contour onto the grey level that separates
// the dark part from the bright board, searching along the contour's normal.
// `grey` is the blurred 8-bit picture the threshold saw; `level` is the
// threshold's level in its grey values, or absent for a threshold that
// varies over the picture. The level only finds the crossing: each point
// then sits at the middle of the part and board levels on either side of
// it, so that uneven light does not move it. The blur pulls the level toward
// the centre of a bend; points on one are moved back, so that openings and
// round outlines keep their size, and sharp corners it rounded get their
// vertex back (see restore_corners). Only a narrow band around each contour
// is read. Points where no crossing is found are left out; a contour where
// most are, or that touches the border, keeps its pixel points.
LocatedEdges locate_edges(const cv::Mat& grey, const ContourList& contours,
                          std::optional<double> level);

// The printed line for a contour that kept its pixel points (index from 0);
// empty for a located one.
std::string fallback_line(std::size_t index, EdgeFallback fallback);

}  // namespace orvelle
