/*
 * Fits outlines in inches to contours in pixels, then draws them with their sizes over a dimmed
 * copy of the photo. picture_drawing does the fitting and stores the scale and baseline;
 * render_drawing needs both to turn inches back into pixels through to_picture. Drawing y runs
 * upwards from the baseline while picture rows run downwards, so each conversion flips y. Shapes
 * are drawn in sixteenths of a pixel, labels in whole pixels.
 */
#include "app/picture_drawing.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace orvelle {

namespace {

const cv::Scalar kOutlineColour(40, 40, 235);
const cv::Scalar kHoleColour(40, 190, 40);
const cv::Scalar kEndColour(230, 120, 20);

// The shape as picture points close enough that arcs look round.
std::vector<cv::Point> picture_path(const OutlineShape& shape, const PictureDrawing& drawing) {
    // Samples lie about 1.5 pixels apart, given in inches: at 100 pixels per inch the step is
    // 0.015. The floor avoids dividing by a zero scale.
    const double step = 1.5 / std::max(drawing.scale.x_pixels_per_inch, 1e-9);
    std::vector<cv::Point> path;
    for (const cv::Point2d& p : sample_outline(shape, step)) {
        const cv::Point2d at = drawing.to_picture(p);
        // Four fractional bits keep sub-pixel positions in the drawing.
        path.emplace_back(cvRound(at.x * 16), cvRound(at.y * 16));
    }
    // Whoever draws this path must pass a shift of 4 to match the factor of 16: x = 10.3 is stored
    // as 165.
    return path;
}

// Text with a dark halo, so that it reads on the light board and on a part.
void put_label(cv::Mat& picture, const std::string& text, cv::Point2d centre, double size,
               const cv::Scalar& colour) {
    const int thickness = std::max(1, cvRound(size * 1.6));
    int baseline = 0;
    const cv::Size box =
        cv::getTextSize(text, cv::FONT_HERSHEY_SIMPLEX, size, thickness, &baseline);
    cv::Point at(cvRound(centre.x - box.width / 2.0), cvRound(centre.y + box.height / 2.0));
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow. Text 120 wide on a picture 100 wide gives bounds 2 and 2, so it starts at 2 and
    // runs off the right.
    at.x = std::clamp(at.x, 2, std::max(2, picture.cols - box.width - 2));
    at.y = std::clamp(at.y, box.height + 2, std::max(box.height + 2, picture.rows - baseline - 2));
    cv::putText(picture, text, at, cv::FONT_HERSHEY_SIMPLEX, size, cv::Scalar::all(0),
                thickness + 3, cv::LINE_AA);
    cv::putText(picture, text, at, cv::FONT_HERSHEY_SIMPLEX, size, colour, thickness, cv::LINE_AA);
}

// Hershey fonts have no diameter sign.
std::string plain_text(std::string text) {
    const std::string sign = "⌀";
    if (const auto at = text.find(sign); at != std::string::npos)
        text.replace(at, sign.size(), "D ");
    return text;
}

}  // namespace

// With a baseline of 4 and 100 pixels per inch, y = 1 lands on row 300 and y = 0 on row 400.
cv::Point2d PictureDrawing::to_picture(cv::Point2d inches) const {
    return {inches.x * scale.x_pixels_per_inch, (baseline - inches.y) * scale.y_pixels_per_inch};
}

cv::Point2d PictureDrawing::to_drawing(cv::Point2d pixel) const {
    return {pixel.x / scale.x_pixels_per_inch, baseline - pixel.y / scale.y_pixels_per_inch};
}

PictureDrawing picture_drawing(const SubpixelContourList& contours, const MeasurementScale& scale,
                               double tolerance) {
    PictureDrawing drawing;
    drawing.scale = scale;
    drawing.parts = fit_part_outlines(contours, scale, OutlineOptions{tolerance});
    // The export's baseline, found the same way.
    for (const SubpixelContour& contour : contours) {
        // The largest y is the lowest point in the picture, so that point gets drawing y = 0 and
        // the others lie above it.
        for (const cv::Point2d& p : contour)
            drawing.baseline = std::max(drawing.baseline, p.y / scale.y_pixels_per_inch);
    }
    return drawing;
}

std::string feature_size_text(const OutlineShape& shape, LengthUnit unit) {
    const std::string caption = unit_caption(unit);
    if (shape.circle) return "⌀" + length_text(2 * shape.circle->radius, unit) + " " + caption;
    const cv::Rect2d box = outline_bounds(shape);
    return length_text(box.width, unit) + " x " + length_text(box.height, unit) + " " + caption;
}

cv::Mat render_drawing(const cv::Mat& photo, const PictureDrawing& drawing, LengthUnit unit) {
    cv::Mat picture;
    // Dimmed, so that the drawing stands out from the photo.
    photo.convertTo(picture, -1, 0.55, 60);
    const double size = std::max(0.45, picture.cols / 2400.0);
    const int line = std::max(1, cvRound(picture.cols / 900.0));
    const int dot = line + 2;
    const auto draw_shape = [&](const OutlineShape& shape, const cv::Scalar& colour) {
        const std::vector<cv::Point> path = picture_path(shape, drawing);
        if (path.size() >= 2) cv::polylines(picture, path, true, colour, line, cv::LINE_AA, 4);
        for (const OutlineVertex& vertex : shape.vertices) {
            const cv::Point2d at = drawing.to_picture(vertex.point);
            // The shift applies to the radius as well as the centre, hence `dot * 16`.
            cv::circle(picture, cv::Point(cvRound(at.x * 16), cvRound(at.y * 16)), dot * 16,
                       kEndColour, cv::FILLED, cv::LINE_AA, 4);
        }
    };
    for (const PartOutline& part : drawing.parts) {
        draw_shape(part.outline, kOutlineColour);
        for (const OutlineShape& hole : part.holes) draw_shape(hole, kHoleColour);
    }
    // Labels last, so that no line crosses them.
    for (const PartOutline& part : drawing.parts) {
        const cv::Rect2d box = outline_bounds(part.outline);
        const cv::Point2d top = drawing.to_picture({box.x + box.width / 2, box.y + box.height});
        put_label(picture,
                  "Part " + std::to_string(part.number) + ": " +
                      plain_text(feature_size_text(part.outline, unit)),
                  top - cv::Point2d(0, 14 * size + line), size, cv::Scalar(90, 90, 255));
        for (const OutlineShape& hole : part.holes) {
            const cv::Rect2d hole_box = outline_bounds(hole);
            const cv::Point2d centre = drawing.to_picture(
                {hole_box.x + hole_box.width / 2, hole_box.y + hole_box.height / 2});
            put_label(picture, plain_text(feature_size_text(hole, unit)), centre, size * 0.8,
                      cv::Scalar(120, 255, 120));
        }
    }
    return picture;
}

}  // namespace orvelle
