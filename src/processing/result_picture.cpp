#include "processing/result_picture.h"

#include <functional>
#include <opencv2/imgproc.hpp>

namespace orvelle {

cv::Mat resize_keep_aspect(const cv::Mat& image, int target_height) {
    const double aspect = static_cast<double>(image.cols) / image.rows;
    const int width = static_cast<int>(target_height * aspect);
    cv::Mat resized;
    cv::resize(image, resized, cv::Size(width, target_height));
    return resized;
}

cv::Mat add_label(const cv::Mat& image, const std::string& text) {
    cv::Mat labelled = image.clone();
    const cv::Point origin(10, 30);
    cv::putText(labelled, text, origin, cv::FONT_HERSHEY_SIMPLEX, 1, cv::Scalar(255, 255, 255), 2);
    cv::putText(labelled, text, origin, cv::FONT_HERSHEY_SIMPLEX, 1, cv::Scalar(0, 0, 0), 1);
    return labelled;
}

cv::Mat compose_result_picture(const cv::Mat& original_image, const cv::Mat& binary_image,
                               const ContourList& contours) {
    cv::Mat copy = original_image.clone();
    return compose_result_picture_in_place(copy, binary_image, contours);
}

namespace {

constexpr int kContourThickness = 6;
const cv::Scalar kContourColour(0, 255, 0);
// Fractional bits of the fixed-point points real contours are drawn with.
constexpr int kDrawShift = 4;

cv::Mat compose(cv::Mat& original_image, const cv::Mat& binary_image,
                const std::function<void(cv::Mat&)>& draw_contours) {
    cv::Mat base;
    if (original_image.channels() == 1) {
        cv::cvtColor(original_image, base, cv::COLOR_GRAY2BGR);
    } else {
        base = original_image;
    }
    const cv::Mat original = add_label(resize_keep_aspect(base), "Original");

    // Drawn at full resolution, after the original panel has been taken.
    draw_contours(base);
    const cv::Mat edges = add_label(resize_keep_aspect(base), "Detected Edges");

    // Scaling the one-channel picture before widening it to three channels
    // gives the same pixels for a third of the work.
    cv::Mat processed;
    cv::cvtColor(resize_keep_aspect(binary_image), processed, cv::COLOR_GRAY2BGR);

    cv::Mat picture;
    cv::hconcat(std::vector<cv::Mat>{original, add_label(processed, "Processed"), edges}, picture);
    return picture;
}

}  // namespace

cv::Mat compose_result_picture_in_place(cv::Mat& original_image, const cv::Mat& binary_image,
                                        const ContourList& contours) {
    return compose(original_image, binary_image, [&contours](cv::Mat& base) {
        cv::drawContours(base, contours, -1, kContourColour, kContourThickness);
    });
}

cv::Mat compose_result_picture_in_place(cv::Mat& original_image, const cv::Mat& binary_image,
                                        const SubpixelContourList& contours) {
    return compose(original_image, binary_image, [&contours](cv::Mat& base) {
        constexpr double kUnit = 1 << kDrawShift;
        ContourList fixed;
        fixed.reserve(contours.size());
        for (const SubpixelContour& contour : contours) {
            Contour& points = fixed.emplace_back();
            points.reserve(contour.size());
            for (const cv::Point2d& p : contour)
                points.emplace_back(cvRound(p.x * kUnit), cvRound(p.y * kUnit));
        }
        cv::polylines(base, fixed, true, kContourColour, kContourThickness, cv::LINE_8, kDrawShift);
    });
}

}  // namespace orvelle
