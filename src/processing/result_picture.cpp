/*
 * Builds the result picture: the original, the processed picture and the original with its
 * contours drawn in, scaled to one height and joined left to right. The public entry points lead
 * to one shared compose step, which takes the drawing of the contours as a callback, because
 * whole-pixel and subpixel contours are drawn differently. Label positions are in full-resolution
 * pixels and are scaled when the edges panel is drawn. The in-place variants draw into the
 * caller's colour picture.
 */
#include "processing/result_picture.h"

#include <algorithm>
#include <functional>
#include <opencv2/imgproc.hpp>
#include <optional>

#include "processing/parts.h"

namespace orvelle {

// The width is truncated to whole pixels: 3000 x 2000 at a height of 1200 gives 1800 x 1200. The
// image must not be empty, as its height is the divisor.
cv::Mat resize_keep_aspect(const cv::Mat& image, int target_height) {
    const double aspect = static_cast<double>(image.cols) / image.rows;
    const int width = static_cast<int>(target_height * aspect);
    cv::Mat resized;
    cv::resize(image, resized, cv::Size(width, target_height));
    return resized;
}

// The panels are 1200 pixels high and usually shown at a quarter of that, so
// the caption is large, with strokes thick enough to survive the shrinking.
cv::Mat add_label(const cv::Mat& image, const std::string& text) {
    cv::Mat labelled = image.clone();
    const cv::Point origin(12, 52);
    constexpr double kSize = 1.6;
    // The wide white strokes go first and the thin black ones over them, leaving a white rim that
    // keeps the caption readable on dark pictures.
    cv::putText(labelled, text, origin, cv::FONT_HERSHEY_SIMPLEX, kSize, cv::Scalar(255, 255, 255),
                9, cv::LINE_AA);
    cv::putText(labelled, text, origin, cv::FONT_HERSHEY_SIMPLEX, kSize, cv::Scalar(0, 0, 0), 3,
                cv::LINE_AA);
    return labelled;
}

std::vector<ContourLabel> contour_labels(const MeasuredDimensions& dimensions,
                                         const SubpixelContourList& contours) {
    std::vector<ContourLabel> labels;
    // Parts and holes refer to their contours by index. An index past the end or an empty contour
    // gives no box, and so no label, instead of a bad read.
    const auto box_of = [&contours](std::size_t index) -> std::optional<cv::Rect2d> {
        if (index >= contours.size() || contours[index].empty()) return std::nullopt;
        return bounding_box(contours[index]);
    };
    for (std::size_t p = 0; p < dimensions.parts.size(); ++p) {
        const PartDimensions& part = dimensions.parts[p];
        if (const auto box = box_of(part.outline.contour)) {
            // A part the picture's edge may cut says so where it is shown.
            labels.push_back(
                {"Part " + std::to_string(p + 1) + (part.touches_border ? " (edge)" : ""),
                 cv::Point2d(box->x, box->y), true});
        }
        for (std::size_t h = 0; h < part.holes.size(); ++h) {
            if (const auto box = box_of(part.holes[h].figures.contour)) {
                labels.push_back(
                    {"H" + std::to_string(h + 1),
                     cv::Point2d(box->x + box->width / 2.0, box->y + box->height / 2.0)});
            }
        }
    }
    return labels;
}

namespace {

// Each label where it asks to be, kept inside the panel, blue on a white rim
// so it reads on board and part alike.
void draw_labels(cv::Mat& panel, const std::vector<ContourLabel>& labels, double scale) {
    constexpr int kFont = cv::FONT_HERSHEY_SIMPLEX;
    constexpr double kSize = 0.9;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        int baseline = 0;
        const cv::Size text = cv::getTextSize(labels[i].text, kFont, kSize, 2, &baseline);
        // The scale is the panel's height over the full picture's: from 3000 down to 1200 rows it
        // is 0.4, so x = 1000 becomes 400.
        const cv::Point2d at = labels[i].at * scale;
        // putText takes the left end of the text's baseline. Centring therefore moves left by half
        // the width and down by half the height, while a label above its point starts at that
        // point and sits 8 pixels higher.
        int x = static_cast<int>(at.x) - (labels[i].above ? 0 : text.width / 2);
        int y = static_cast<int>(at.y) + (labels[i].above ? -8 : text.height / 2);
        // std::clamp needs its upper limit to be no less than its lower one, which the inner max
        // ensures. Text 150 wide in a panel of 100 would give an upper limit of -52; it becomes 2
        // and the text starts at the left edge.
        x = std::clamp(x, 2, std::max(2, panel.cols - text.width - 2));
        y = std::clamp(y, text.height + 2, std::max(text.height + 2, panel.rows - baseline - 2));
        cv::putText(panel, labels[i].text, {x, y}, kFont, kSize, cv::Scalar(255, 255, 255), 5,
                    cv::LINE_AA);
        cv::putText(panel, labels[i].text, {x, y}, kFont, kSize, cv::Scalar(200, 60, 0), 2,
                    cv::LINE_AA);
    }
}

}  // namespace

cv::Mat compose_result_picture(const cv::Mat& original_image, const cv::Mat& binary_image,
                               const ContourList& contours,
                               const std::vector<ContourLabel>& labels) {
    // The clone takes the contour drawing, so the caller's picture stays as it was.
    cv::Mat copy = original_image.clone();
    return compose_result_picture_in_place(copy, binary_image, contours, labels);
}

namespace {

constexpr int kContourThickness = 6;
const cv::Scalar kContourColour(0, 255, 0);
// Fractional bits of the fixed-point points real contours are drawn with.
constexpr int kDrawShift = 4;

cv::Mat compose(cv::Mat& original_image, const cv::Mat& binary_image,
                const std::function<void(cv::Mat&)>& draw_contours,
                const std::vector<ContourLabel>& labels) {
    cv::Mat base;
    if (original_image.channels() == 1) {
        cv::cvtColor(original_image, base, cv::COLOR_GRAY2BGR);
    } else {
        // This shares pixels with the caller's picture, so the contours drawn below appear there
        // too. The grey case above converts into a new picture and leaves the caller's untouched.
        base = original_image;
    }
    const cv::Mat original = add_label(resize_keep_aspect(base), "Original");

    // Drawn at full resolution, after the original panel has been taken.
    draw_contours(base);
    cv::Mat edges = resize_keep_aspect(base);
    // Labels are drawn after the resize, so their text size does not depend on the camera's
    // resolution.
    draw_labels(edges, labels, static_cast<double>(edges.rows) / base.rows);
    edges = add_label(edges, "Detected Edges");

    // Scaling the one-channel picture before widening it to three channels
    // gives the same pixels for a third of the work.
    cv::Mat processed;
    cv::cvtColor(resize_keep_aspect(binary_image), processed, cv::COLOR_GRAY2BGR);

    cv::Mat picture;
    // hconcat needs equal heights and the same type, hence the common target height and the three
    // channels. The order matches the panel indices that arrange_result_panels uses.
    cv::hconcat(std::vector<cv::Mat>{original, add_label(processed, "Processed"), edges}, picture);
    return picture;
}

}  // namespace

cv::Mat compose_result_picture_in_place(cv::Mat& original_image, const cv::Mat& binary_image,
                                        const ContourList& contours,
                                        const std::vector<ContourLabel>& labels) {
    return compose(
        original_image, binary_image,
        [&contours](cv::Mat& base) {
            cv::drawContours(base, contours, -1, kContourColour, kContourThickness);
        },
        labels);
}

cv::Mat compose_result_picture_in_place(cv::Mat& original_image, const cv::Mat& binary_image,
                                        const SubpixelContourList& contours,
                                        const std::vector<ContourLabel>& labels) {
    return compose(
        original_image, binary_image,
        [&contours](cv::Mat& base) {
            // Four fractional bits make 16 steps per pixel: 10.3 becomes 164.8, is rounded to 165,
            // and is drawn at 10.3125. polylines has to be given the same shift to scale the
            // points back.
            constexpr double kUnit = 1 << kDrawShift;
            ContourList fixed;
            fixed.reserve(contours.size());
            for (const SubpixelContour& contour : contours) {
                Contour& points = fixed.emplace_back();
                points.reserve(contour.size());
                for (const cv::Point2d& p : contour)
                    points.emplace_back(cvRound(p.x * kUnit), cvRound(p.y * kUnit));
            }
            cv::polylines(base, fixed, true, kContourColour, kContourThickness, cv::LINE_8,
                          kDrawShift);
        },
        labels);
}

}  // namespace orvelle
