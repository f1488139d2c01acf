/*
 * Runs one picture through thresholding, gap closing, contour tracing and edge location. Contours
 * are traced on the closed binary picture, but sub-pixel edges are looked for in the blurred grey
 * one, with the level that thresholding found.
 */
#include "processing/part_extraction.h"

#include <opencv2/imgproc.hpp>

#include "support/diagnostics.h"

namespace orvelle {

cv::Mat close_outline_gaps(const cv::Mat& binary) {
    static const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(7, 7));
    cv::Mat closed;
    // With two iterations OpenCV dilates twice and then erodes twice, which bridges wider gaps
    // than closing two times in a row.
    cv::morphologyEx(binary, closed, cv::MORPH_CLOSE, kernel, cv::Point(-1, -1), 2);
    return closed;
}

Extraction extract_part(ImageProcessor& processor, const cv::Mat& colour_image) {
    Extraction result;
    const Thresholded thresholded = processor.threshold_image(
        colour_image, processor.threshold_method, processor.threshold_value, processor.blur_size,
        processor.grayscale_levels);
    result.closed = close_outline_gaps(thresholded.binary);
    result.contours = processor.find_contours(result.closed, kMinContourArea);
    // Any setting other than "subpixel" means pixel mode, and the fallbacks are still filled so
    // that they match the contours one to one.
    if (processor.edge_precision != "subpixel") {
        result.edges = to_subpixel(result.contours);
        result.fallbacks.assign(result.contours.size(), EdgeFallback::none);
        return result;
    }
    LocatedEdges located = locate_edges(thresholded.grey, result.contours, thresholded.level);
    for (std::size_t i = 0; i < located.fallbacks.size(); ++i) {
        if (located.fallbacks[i] != EdgeFallback::none)
            print_line(fallback_line(i, located.fallbacks[i]));
    }
    result.edges = std::move(located.contours);
    result.fallbacks = std::move(located.fallbacks);
    return result;
}

}  // namespace orvelle
