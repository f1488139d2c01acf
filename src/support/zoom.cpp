#include "support/zoom.h"

#include <algorithm>
#include <cmath>

namespace orvelle {

ZoomCrop crop_to_zoom(int w, int h, double zoom, double pan_x, double pan_y) {
    const int new_w = static_cast<int>(std::trunc(w / zoom));
    const int new_h = static_cast<int>(std::trunc(h / zoom));
    const int centre_x = static_cast<int>(std::trunc(w / 2.0 - pan_x * zoom));
    const int centre_y = static_cast<int>(std::trunc(h / 2.0 - pan_y * zoom));

    int x1 = centre_x - new_w / 2;
    int y1 = centre_y - new_h / 2;
    int x2 = x1 + new_w;
    int y2 = y1 + new_h;

    // The right and bottom edges keep their unclamped values, so a window that
    // ran past the left or top edge comes out smaller for this one picture.
    x1 = std::max(0, std::min(x1, w - 10));
    y1 = std::max(0, std::min(y1, h - 10));
    x2 = std::max(x1 + 10, std::min(x2, w));
    y2 = std::max(y1 + 10, std::min(y2, h));

    const cv::Rect clipped = cv::Rect(cv::Point(x1, y1), cv::Point(x2, y2)) & cv::Rect(0, 0, w, h);

    const double max_pan_x = (w - new_w) / (2.0 * zoom);
    const double max_pan_y = (h - new_h) / (2.0 * zoom);
    return ZoomCrop{clipped, std::clamp(pan_x, -max_pan_x, max_pan_x),
                    std::clamp(pan_y, -max_pan_y, max_pan_y)};
}

double zoom_after_wheel(double zoom, int delta, double step, double maximum) {
    if (delta > 0) return std::min(zoom * step, maximum);
    return std::max(zoom / step, 1.0);
}

cv::Point2d pan_after_zoom(cv::Point2d pan, double old_zoom, double new_zoom, double offset_x,
                           double offset_y) {
    if (new_zoom <= 1.0) return {0.0, 0.0};
    const double r = new_zoom / old_zoom;
    return {pan.x * r + offset_x * (1.0 - r) / new_zoom, pan.y * r + offset_y * (1.0 - r) / new_zoom};
}

FitPlacement fit_into_view(int w, int h, int view_w, int view_h) {
    const double scale = std::min(static_cast<double>(view_w) / w, static_cast<double>(view_h) / h);
    FitPlacement placement;
    placement.width = std::max(1, static_cast<int>(std::trunc(w * scale)));
    placement.height = std::max(1, static_cast<int>(std::trunc(h * scale)));
    placement.x_offset = (view_w - placement.width) / 2;
    placement.y_offset = (view_h - placement.height) / 2;
    return placement;
}

}  // namespace orvelle
