/*
 * Tells outlines that run into the picture's edge from those lying inside it, and words the
 * resulting warnings. One pass over a contour's points notes which of the four sides it comes
 * near; one side is enough to mark a part as possibly cut, while all four make it the picture's
 * frame. Parts refer to their outlines by index, so the contour list must be the one they were
 * measured from.
 */
#include "processing/drawing_checks.h"

#include <algorithm>

namespace orvelle {

namespace {

struct Reach {
    bool left = false, top = false, right = false, bottom = false;
};

// Different points may set different sides, and the limits are inclusive. In a picture 100 pixels
// wide, x up to 1.5 reaches the left and x from 97.5 the right. An empty contour reaches no side.
Reach reach_of(const SubpixelContour& contour, cv::Size size) {
    Reach reach;
    const double right = size.width - 1 - kBorderMargin;
    const double bottom = size.height - 1 - kBorderMargin;
    for (const cv::Point2d& p : contour) {
        reach.left = reach.left || p.x <= kBorderMargin;
        reach.top = reach.top || p.y <= kBorderMargin;
        reach.right = reach.right || p.x >= right;
        reach.bottom = reach.bottom || p.y >= bottom;
    }
    return reach;
}

// Null when the index lies outside the list; callers then treat the part as neither touching nor
// spanning. The pointer is into `contours` and lasts no longer than it.
const SubpixelContour* outline_of(const PartDimensions& part, const SubpixelContourList& contours) {
    return part.outline.contour < contours.size() ? &contours[part.outline.contour] : nullptr;
}

}  // namespace

bool touches_picture_border(const SubpixelContour& contour, cv::Size picture_size) {
    const Reach reach = reach_of(contour, picture_size);
    return reach.left || reach.top || reach.right || reach.bottom;
}

bool spans_picture(const SubpixelContour& contour, cv::Size picture_size) {
    const Reach reach = reach_of(contour, picture_size);
    return reach.left && reach.top && reach.right && reach.bottom;
}

void mark_border_parts(MeasuredDimensions& dimensions, const SubpixelContourList& contours,
                       cv::Size picture_size) {
    for (PartDimensions& part : dimensions.parts) {
        const SubpixelContour* outline = outline_of(part, contours);
        // Assigned either way, so a flag left from an earlier call is cleared.
        part.touches_border = outline && touches_picture_border(*outline, picture_size);
    }
}

std::optional<std::string> frame_only_problem(const MeasuredDimensions& dimensions,
                                              const SubpixelContourList& contours,
                                              cv::Size picture_size, double separation) {
    // Must come first: all_of is true for an empty list, which would otherwise give the frame
    // message below.
    if (dimensions.parts.empty()) return std::string("No part was found in the picture.");
    // Noise all over breaks up into blobs that no longer span the picture.
    const bool all_frame =
        separation < kClearSeparation ||
        std::all_of(dimensions.parts.begin(), dimensions.parts.end(), [&](const auto& part) {
            const SubpixelContour* outline = outline_of(part, contours);
            return outline && spans_picture(*outline, picture_size);
        });
    if (!all_frame) return std::nullopt;
    return std::string(
        "The only outline found is the picture's own frame: the picture is dark or noisy all "
        "over, or the corrections left it outside the photographed area. Check the light "
        "board, the photo and the calibrations.");
}

std::string border_part_text(std::size_t part_number) {
    return "Part " + std::to_string(part_number) +
           " touches the edge of the picture: it may be cut off, so its figures may be short.";
}

}  // namespace orvelle
