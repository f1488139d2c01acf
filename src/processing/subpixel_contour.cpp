#include "processing/subpixel_contour.h"

namespace orvelle {

SubpixelContourList to_subpixel(const ContourList& contours) {
    SubpixelContourList converted;
    converted.reserve(contours.size());
    for (const Contour& contour : contours) converted.emplace_back(contour.begin(), contour.end());
    return converted;
}

}  // namespace orvelle
