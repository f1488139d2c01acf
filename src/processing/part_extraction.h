#pragma once

#include <opencv2/core.hpp>

#include "processing/fine_openings.h"
#include "processing/image_processor.h"
#include "processing/subpixel_contour.h"
#include "processing/subpixel_edges.h"

namespace orvelle {

// The cleaning of the threshold picture is said in terms of what noise and
// dust do to it, not in fixed sizes that would erase or merge real features
// at some densities.

// Material regions (a part, an island in an opening) enclosing less than
// this, in square inches, are dust or chips on the board, not parts.
inline constexpr double kSmallestPartArea = 0.01;
// An opening of fewer square pixels has no edge to locate.
inline constexpr double kSmallestOpeningPixels = 2.0;

// Bridges cracks a pixel or two wide, which is what sensor noise breaks into
// a threshold picture; any real gap that narrow is too narrow to draw at
// the density in force, and is reported (see find_fine_openings). A 3 x 3
// ellipse, one pass.
cv::Mat close_outline_gaps(const cv::Mat& binary);

// The contour stages of one processing run, in order.
struct Extraction {
    cv::Mat closed;        // the binary image after gap closing
    ContourList contours;  // outer contours first, then holes
    // The same contours in the same order as the processor's edge precision
    // asks: located between pixels, or the pixel points themselves.
    SubpixelContourList edges;
    std::vector<EdgeFallback> fallbacks;  // one per contour; all none in pixel mode
    // One per located contour: its blur width in pixels (see LocatedEdges);
    // empty in pixel mode.
    std::vector<double> edge_blurs;
    // Openings the picture shows that are too narrow to draw faithfully.
    std::vector<FineOpening> fine_openings;
    // The part and board greys the cleaning went by.
    PictureGreys greys;
};

// Thresholds with the processor's own settings, closes gaps, finds contours
// (dropping dust on the board, and openings whose grey never rises halfway
// to the board's: noise that tipped the threshold, not light through the
// part) and locates their edges. Prints one line per contour that kept its pixel
// points although sub-pixel edges were asked for.
Extraction extract_part(ImageProcessor& processor, const cv::Mat& colour_image);

}  // namespace orvelle
