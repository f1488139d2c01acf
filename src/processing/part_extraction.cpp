#include "processing/part_extraction.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <utility>

#include "processing/opening_light.h"
#include "processing/overlapping_boxes.h"
#include "support/diagnostics.h"

namespace orvelle {

cv::Mat close_outline_gaps(const cv::Mat& binary) {
    static const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(3, 3));
    cv::Mat closed;
    cv::morphologyEx(binary, closed, cv::MORPH_CLOSE, kernel);
    return closed;
}

namespace {

// A closing broad enough to round off the notches noise leaves in a
// boundary's corners (7 x 7, twice); it also fills gaps up to about 0.12 in
// at 100 px/inch, so it only ever smooths a boundary it did not change.
cv::Mat smoothed(const cv::Mat& binary) {
    static const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(7, 7));
    cv::Mat closed;
    cv::morphologyEx(binary, closed, cv::MORPH_CLOSE, kernel, cv::Point(-1, -1), 2);
    return closed;
}

// A smoothed boundary stands for a noise-scale one when it runs the same way
// and no point of the other lies farther from it than the smoothing rounds a
// corner (a filled notch or slot leaves points far off).
constexpr double kSmoothingReach = 3.5;

bool stands_for(const Contour& smooth, const Contour& contour) {
    if ((cv::contourArea(smooth, true) > 0) != (cv::contourArea(contour, true) > 0)) return false;
    const cv::Rect a = cv::boundingRect(smooth), b = cv::boundingRect(contour);
    const int overlap = (a & b).area();
    if (overlap < 0.9 * std::max(a.area(), b.area())) return false;
    const int margin = static_cast<int>(std::ceil(kSmoothingReach)) + 1;
    const cv::Rect box(a.x - margin, a.y - margin, a.width + 2 * margin, a.height + 2 * margin);
    const cv::Rect joint = box | b;
    cv::Mat drawn(joint.size(), CV_8UC1, cv::Scalar(255));
    std::vector<cv::Point> shifted;
    shifted.reserve(smooth.size());
    for (const cv::Point& p : smooth) shifted.push_back(p - joint.tl());
    cv::polylines(drawn, std::vector<Contour>{shifted}, true, cv::Scalar(0));
    cv::Mat distance;
    cv::distanceTransform(drawn, distance, cv::DIST_L2, 3);
    return std::all_of(contour.begin(), contour.end(), [&](const cv::Point& p) {
        return distance.at<float>(p - joint.tl()) <= kSmoothingReach;
    });
}

// The boxes of the contours, merged where they overlap and grown by
// `margin`: the picture's board between them needs no smoothing.
std::vector<cv::Rect> contour_areas(const ContourList& contours, int margin, cv::Size size) {
    std::vector<cv::Rect> boxes;
    for (const Contour& contour : contours) boxes.push_back(cv::boundingRect(contour));
    boxes = merge_overlapping(std::move(boxes));
    for (cv::Rect& box : boxes) {
        box = cv::Rect(box.x - margin, box.y - margin, box.width + 2 * margin,
                       box.height + 2 * margin) &
              cv::Rect(0, 0, size.width, size.height);
    }
    return boxes;
}

// The edge search starts best from a boundary whose corners noise has not
// notched: each contour that the smoothed picture shows unchanged takes the
// smoothed pixels.
void smooth_where_unchanged(const cv::Mat& binary, ContourList& contours) {
    // Well beyond the smoothing's reach, so that it sees each part whole.
    constexpr int kMargin = 16;
    for (const cv::Rect& area : contour_areas(contours, kMargin, binary.size())) {
        ContourList smooth;
        cv::findContours(smoothed(binary(area)), smooth, cv::RETR_LIST, cv::CHAIN_APPROX_NONE,
                         area.tl());
        for (Contour& contour : contours) {
            if ((cv::boundingRect(contour) & area) != cv::boundingRect(contour)) continue;
            for (const Contour& candidate : smooth) {
                if (stands_for(candidate, contour)) {
                    contour = candidate;
                    break;
                }
            }
        }
    }
}

// Whether the grey inside the contour rises past the middle of part and
// board anywhere: light through the part, not noise.
bool lets_light_through(const cv::Mat& grey, const Contour& contour, double middle) {
    const cv::Rect box = cv::boundingRect(contour) & cv::Rect(0, 0, grey.cols, grey.rows);
    if (box.empty()) return false;
    cv::Mat inside(box.size(), CV_8UC1, cv::Scalar(0));
    const std::vector<Contour> one{contour};
    cv::fillPoly(inside, one, cv::Scalar(255), cv::LINE_8, 0, -box.tl());
    double brightest = 0;
    cv::minMaxLoc(grey(box), nullptr, &brightest, nullptr, nullptr, inside);
    return brightest > middle;
}

}  // namespace

Extraction extract_part(ImageProcessor& processor, const cv::Mat& colour_image) {
    Extraction result;
    const Thresholded thresholded = processor.threshold_image(
        colour_image, processor.threshold_method, processor.threshold_value, processor.blur_size,
        processor.grayscale_levels);
    result.closed = close_outline_gaps(thresholded.binary);
    result.greys = picture_greys(thresholded.grey, thresholded.level);
    const PictureGreys& greys = result.greys;
    // Without a scale the built-in one says how large dust is.
    const double ppi_x = processor.scale_is_set() ? *processor.pixels_per_inch_x : 100.0;
    const double ppi_y = processor.scale_is_set() && processor.pixels_per_inch_y
                             ? *processor.pixels_per_inch_y
                             : ppi_x;
    const double smallest_part = kSmallestPartArea * ppi_x * ppi_y;
    result.contours =
        processor.find_contours(result.closed, [&](const Contour& contour, double area, int depth) {
            if (depth % 2 == 0) return area >= smallest_part;
            if (area < kSmallestOpeningPixels) return false;
            return area >= smallest_part ||
                   lets_light_through(thresholded.grey, contour, greys.middle());
        });
    smooth_where_unchanged(thresholded.binary, result.contours);
    if (processor.edge_precision != "subpixel") {
        result.edges = to_subpixel(result.contours);
        result.fallbacks.assign(result.contours.size(), EdgeFallback::none);
        result.fine_openings = find_fine_openings(thresholded.grey, result.closed, result.contours,
                                                  result.edges, greys);
        return result;
    }
    LocatedEdges located = locate_edges(thresholded.grey, result.contours, thresholded.level);
    for (std::size_t i = 0; i < located.fallbacks.size(); ++i) {
        if (located.fallbacks[i] != EdgeFallback::none)
            print_line(fallback_line(i, located.fallbacks[i]));
    }
    result.edges = std::move(located.contours);
    result.fallbacks = std::move(located.fallbacks);
    result.edge_blurs = std::move(located.blurs);
    size_narrow_openings_by_light(result.edges, thresholded.grey, result.closed);
    result.fine_openings =
        find_fine_openings(thresholded.grey, result.closed, result.contours, result.edges, greys);
    return result;
}

}  // namespace orvelle
