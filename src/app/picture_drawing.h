#pragma once

#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <vector>

#include "processing/measured_dimensions.h"
#include "processing/part_outlines.h"
#include "processing/subpixel_contour.h"
#include "support/length_unit.h"

namespace orvelle {

// The closed-outline drawing of a run as the export fits it (inches, Y up),
// with the way back onto the picture it was traced from, so that it can be
// drawn over the photo and measured there.
struct PictureDrawing {
    std::vector<PartOutline> parts;
    MeasurementScale scale;
    // The drawing's y = 0 in picture rows over the Y scale: the lowest
    // point of all contours, as the export puts it.
    double baseline = 0;

    cv::Point2d to_picture(cv::Point2d inches) const;
    cv::Point2d to_drawing(cv::Point2d pixel) const;
};

// The drawing of `contours` at the export's `scale`, fitted within
// `tolerance` inches. Throws as fit_part_outlines does.
PictureDrawing picture_drawing(const SubpixelContourList& contours, const MeasurementScale& scale,
                               double tolerance);

// A feature's size as the drawing gives it: "⌀0.500 in" for a circle, else
// the width x height of its box, in `unit`.
std::string feature_size_text(const OutlineShape& shape, LengthUnit unit);

// The photo, dimmed, with the drawing over it: outlines red, holes green,
// the ends of each line and arc as dots, and every part and hole labelled
// with its size in `unit`.
cv::Mat render_drawing(const cv::Mat& photo, const PictureDrawing& drawing, LengthUnit unit);

}  // namespace orvelle
