#pragma once

#include <cstddef>
#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <vector>

#include "processing/image_processor.h"
#include "processing/subpixel_contour.h"
#include "support/length_unit.h"

namespace orvelle {

// Openings narrower than this many pixels are not drawn faithfully: the
// blur leaves no flat board grey between their edges for the edge search to
// take its level from, so their width comes out off by more than a cutter
// allows.
inline constexpr double kFaithfulWidthPixels = 6.0;

// An opening through the part that the picture shows but cannot draw
// faithfully at its density, in picture pixels.
struct FineOpening {
    cv::Point2d centre;
    double width = 0;  // narrowest width
    // Among the contours (too narrow to trust), or shown only by the grey
    // picture as a faint light that the threshold did not reach.
    bool drawn = false;
};

// The grey levels of part and board over the picture: the means of the
// blurred picture on either side of the threshold's level (Otsu's own when
// the threshold has none).
struct PictureGreys {
    double part = 0;
    double board = 255;
    // How far apart the two levels are in the spread of the greys about
    // them: a photo of a part on the lit board has them many spreads
    // apart, a picture of noise or of nothing in particular barely two.
    double separation = 1e9;
    double middle() const { return (part + board) / 2; }
};
// Levels fewer spreads apart than this show no part against a board.
inline constexpr double kClearSeparation = 4.0;
PictureGreys picture_greys(const cv::Mat& grey, std::optional<double> level);

// Openings too narrow to draw, among the located `edges` (those at odd
// depth in the nesting are openings; `contours` are their pixel contours, in
// the same order) and as faint light inside the material of `closed` (part
// white) that reaches no board pixel. `grey` is the blurred picture the
// threshold saw.
std::vector<FineOpening> find_fine_openings(const cv::Mat& grey, const cv::Mat& closed,
                                            const ContourList& contours,
                                            const SubpixelContourList& edges,
                                            const PictureGreys& greys);

// A fine opening as the figures give it: the part it lies in (from 1), where
// in that part's frame (inches from the outline box's lower-left corner, Y
// up), how wide, and the density that would draw it.
struct FineFeature {
    std::size_t part = 0;
    double x = 0;
    double y = 0;
    double width = 0;
    double drawing_pixels_per_inch = 0;
    bool drawn = false;
};

// Places the openings in the parts that `edges` group into (see
// group_parts), at `x_pixels_per_inch` and `y_pixels_per_inch`; an opening
// in no part is left out.
std::vector<FineFeature> place_fine_openings(const std::vector<FineOpening>& openings,
                                             const SubpixelContourList& edges,
                                             double x_pixels_per_inch, double y_pixels_per_inch);

// "Part 1: an opening 0.031 in wide at (1.200, 0.850) is too narrow to draw
// faithfully at 100 px/inch (drawn, its size may be off); 200 px/inch would
// draw it", or "(not drawn)" for one only the grey picture shows.
std::string fine_feature_text(const FineFeature& feature, double pixels_per_inch, LengthUnit unit);

}  // namespace orvelle
