#include "processing/part_extraction.h"

#include <opencv2/imgproc.hpp>

namespace orvelle {

cv::Mat close_outline_gaps(const cv::Mat& binary) {
    static const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(7, 7));
    cv::Mat closed;
    cv::morphologyEx(binary, closed, cv::MORPH_CLOSE, kernel, cv::Point(-1, -1), 2);
    return closed;
}

Extraction extract_part(ImageProcessor& processor, const cv::Mat& colour_image) {
    Extraction result;
    const cv::Mat binary = processor.preprocess_image(
        colour_image, processor.threshold_method, processor.threshold_value, processor.blur_size,
        processor.grayscale_levels);
    result.closed = close_outline_gaps(binary);
    result.contours = processor.find_contours(result.closed, kMinContourArea);
    return result;
}

}  // namespace orvelle
