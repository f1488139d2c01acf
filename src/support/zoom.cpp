/*
 * Works out which part of a picture is shown at a zoom and pan, and converts points between
 * picture and view. crop_to_zoom turns zoom and pan into a pixel window inside the picture; the
 * pan functions compute a new pan when the zoom or the wanted point changes. A positive pan moves
 * the window left or up from the picture's centre. No state is kept here, so the caller holds zoom
 * and pan.
 */
#include "support/zoom.h"

#include <algorithm>
#include <cmath>

namespace orvelle {

namespace {
// One axis of a zoom window: [first, last) of `size`, `wanted` long around
// `centre`, at least 10 long.
std::pair<int, int> window_axis(int size, int wanted, int centre, EdgeRule edge) {
    const int start = centre - wanted / 2;
    const int first = std::max(0, std::min(start, size - 10));
    // With size 100, wanted 50 and centre 10, start is -15 and first is 0: keep_size ends at 50,
    // the other rule at 35.
    const int end = edge == EdgeRule::keep_size ? first + wanted : start + wanted;
    const int last = std::max(first + 10, std::min(end, size));
    return {first, last};
}
}  // namespace

ZoomCrop crop_to_zoom(int w, int h, double zoom, double pan_x, double pan_y, ZoomRules rules,
                      cv::Size fill_view) {
    int new_w = static_cast<int>(std::trunc(w / zoom));
    int new_h = static_cast<int>(std::trunc(h / zoom));
    if (!fill_view.empty() && w > 0 && h > 0) {
        const double shown = fit_scale(w, h, fill_view.width, fill_view.height) * zoom;
        // A 1600 x 800 picture in an 800 x 800 view at zoom 2 is shown at scale 1, so the window
        // is 800 x 800 instead of 800 x 400.
        new_w = std::min(w, static_cast<int>(std::trunc(fill_view.width / shown)));
        new_h = std::min(h, static_cast<int>(std::trunc(fill_view.height / shown)));
    }
    // Under per_zoom a pan of 10 at zoom 4 moves the window by 40 picture pixels.
    const double unit = rules.pan_unit == PanUnit::per_zoom ? zoom : 1.0;
    const int centre_x = static_cast<int>(std::trunc(w / 2.0 - pan_x * unit));
    const int centre_y = static_cast<int>(std::trunc(h / 2.0 - pan_y * unit));

    const auto [x1, x2] = window_axis(w, new_w, centre_x, rules.edge);
    const auto [y1, y2] = window_axis(h, new_h, centre_y, rules.edge);
    // Matters only for a picture smaller than 10 pixels in a direction.
    const cv::Rect clipped = cv::Rect(cv::Point(x1, y1), cv::Point(x2, y2)) & cv::Rect(0, 0, w, h);

    // The furthest pan that keeps the window inside: width 1000 and window 500 give 250 at unit 1.
    // std::clamp needs limits that are not negative, which holds for a zoom of at least 1.
    const double max_pan_x = (w - new_w) / (2.0 * unit);
    const double max_pan_y = (h - new_h) / (2.0 * unit);
    return ZoomCrop{clipped, std::clamp(pan_x, -max_pan_x, max_pan_x),
                    std::clamp(pan_y, -max_pan_y, max_pan_y)};
}

double zoom_after_wheel(double zoom, int delta, double step, double maximum) {
    if (delta > 0) return std::min(zoom * step, maximum);
    // A delta of zero also zooms out.
    return std::max(zoom / step, 1.0);
}

cv::Point2d pan_after_zoom(cv::Point2d pan, double old_zoom, double new_zoom, double offset_x,
                           double offset_y) {
    if (new_zoom <= 1.0) return {0.0, 0.0};
    const double r = new_zoom / old_zoom;
    return {pan.x * r + offset_x * (1.0 - r) / new_zoom,
            pan.y * r + offset_y * (1.0 - r) / new_zoom};
}

cv::Point2d pan_centred_on(cv::Point2d point, int w, int h, double zoom) {
    if (zoom <= 1.0) return {0.0, 0.0};
    // Reverses the centre formula of crop_to_zoom for a pan in picture pixels; the result is not
    // limited to the picture's edges here.
    return {w / 2.0 - point.x, h / 2.0 - point.y};
}

cv::Point2d pan_keeping_point(cv::Point2d point, cv::Point2d view_at, int w, int h, double zoom,
                              int view_w, int view_h) {
    if (zoom <= 1.0) return {0.0, 0.0};
    const int new_w = static_cast<int>(std::trunc(w / zoom));
    const int new_h = static_cast<int>(std::trunc(h / zoom));
    const double scale = fit_scale(new_w, new_h, view_w, view_h);
    // The window's first pixel puts `point` under `view_at`; its centre
    // follows, and the pan is the centre's distance from the picture's, in
    // whole pixels as the window lands on them.
    const auto axis = [scale](double at, double shown_at, int size, int window) {
        // Point 300 shown at 100, with scale 1 and window 500, gives centre 450; in a picture 1000
        // wide the pan is then 50.
        const double centre = at - shown_at / scale + window / 2.0;
        const double limit = (size - window) / 2.0;
        return std::clamp(std::round(size / 2.0 - centre), -limit, limit);
    };
    return {axis(point.x, view_at.x, w, new_w), axis(point.y, view_at.y, h, new_h)};
}

double fit_scale(int w, int h, int view_w, int view_h) {
    // The smaller ratio makes both sides fit; w and h must not be zero.
    return std::min(static_cast<double>(view_w) / w, static_cast<double>(view_h) / h);
}

FitPlacement fit_into_view(int w, int h, int view_w, int view_h) {
    const double scale = fit_scale(w, h, view_w, view_h);
    FitPlacement placement;
    // A very thin picture could shrink to zero pixels, so at least one is kept.
    placement.width = std::max(1, static_cast<int>(std::trunc(w * scale)));
    placement.height = std::max(1, static_cast<int>(std::trunc(h * scale)));
    placement.x_offset = (view_w - placement.width) / 2;
    placement.y_offset = (view_h - placement.height) / 2;
    return placement;
}

cv::Point2d view_to_picture(const CropView& view, cv::Point2d at) {
    return {at.x / view.scale + view.crop_offset.x, at.y / view.scale + view.crop_offset.y};
}

std::optional<cv::Point2d> picture_to_view(const CropView& view, cv::Point2d point, int w, int h,
                                           double zoom) {
    const double dx = point.x - view.crop_offset.x;
    const double dy = point.y - view.crop_offset.y;
    // At zoom 1 or below no point is rejected, even one outside the picture.
    if (zoom > 1.0) {
        // The nominal crop size, not the part actually shown.
        const int crop_w = static_cast<int>(w / zoom);
        const int crop_h = static_cast<int>(h / zoom);
        if (dx < 0 || dx > crop_w || dy < 0 || dy > crop_h) return std::nullopt;
    }
    return cv::Point2d(dx * view.scale, dy * view.scale);
}

}  // namespace orvelle
