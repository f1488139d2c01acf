#pragma once

#include <opencv2/core/types.hpp>

namespace orvelle {

// Zoom and pan maths of the image views, kept free of widgets so it can be
// checked figure by figure.

// The part of a w x h picture shown at `zoom` with the given pan, and the pan
// clamped for the next crop (the crop itself uses the pan as it was).
struct ZoomCrop {
    cv::Rect rect;
    double pan_x = 0.0;
    double pan_y = 0.0;
};
ZoomCrop crop_to_zoom(int width, int height, double zoom, double pan_x, double pan_y);

// One wheel notch: in multiplies by `step` up to `maximum`; out (zero or
// negative delta) divides down to 1.0.
double zoom_after_wheel(double zoom, int delta, double step, double maximum);

// The pan after the zoom changed from old_zoom to new_zoom with the pointer at
// (offset_x, offset_y) from the view's centre; zero at zoom 1.0 or less.
cv::Point2d pan_after_zoom(cv::Point2d pan, double old_zoom, double new_zoom, double offset_x,
                           double offset_y);

// A w x h picture scaled to fit a view_w x view_h view, keeping its aspect
// ratio, and where it sits so it is centred with black bars.
struct FitPlacement {
    int width = 0;
    int height = 0;
    int x_offset = 0;
    int y_offset = 0;
};
FitPlacement fit_into_view(int width, int height, int view_width, int view_height);

}  // namespace orvelle
