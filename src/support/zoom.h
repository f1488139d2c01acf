#pragma once

#include <opencv2/core/types.hpp>
#include <optional>

namespace orvelle {

// Zoom and pan maths of the image views, kept free of widgets so it can be
// checked figure by figure.

// What a zoom window does when it runs past the left or top edge. At the
// right and bottom edges both show the columns (rows) up to the edge.
enum class EdgeRule {
    // The right (bottom) edge stays where the unclamped window put it, so the
    // window comes out smaller for this one picture (main view, perspective
    // picker).
    cut_at_edge,
    // The window starts at the edge and keeps its full size (scale picker).
    keep_size,
};

// How a view measures its pan. The main view's pan is in picture pixels
// divided by the zoom; the corner picker's is in picture pixels.
enum class PanUnit { per_zoom, picture_pixels };

struct ZoomRules {
    PanUnit pan_unit = PanUnit::per_zoom;
    EdgeRule edge = EdgeRule::cut_at_edge;
};

// The part of a w x h picture shown at `zoom` with the given pan, and the pan
// clamped for the next crop (the crop itself uses the pan as it was). The
// part is at least 10 x 10 pixels unless the picture itself is smaller.
struct ZoomCrop {
    cv::Rect rect;
    double pan_x = 0.0;
    double pan_y = 0.0;
};
// With `fill_view`, the size of a view that fits the picture keeping its
// aspect ratio, the window takes the view's shape instead (as far as the
// picture reaches), so a zoomed picture fills the view rather than the strip
// it fitted at zoom 1.0; empty, the window has the picture's shape.
ZoomCrop crop_to_zoom(int width, int height, double zoom, double pan_x, double pan_y,
                      ZoomRules rules = {}, cv::Size fill_view = {});

// One wheel notch: in multiplies by `step` up to `maximum`; out (zero or
// negative delta) divides down to 1.0.
double zoom_after_wheel(double zoom, int delta, double step, double maximum);

// The pan after the zoom changed from old_zoom to new_zoom with the pointer at
// (offset_x, offset_y) from the view's centre; zero at zoom 1.0 or less.
cv::Point2d pan_after_zoom(cv::Point2d pan, double old_zoom, double new_zoom, double offset_x,
                           double offset_y);

// A pan in picture pixels that makes `point` the centre of the next view of a
// w x h picture; zero at zoom 1.0 or less.
cv::Point2d pan_centred_on(cv::Point2d point, int width, int height, double zoom);

// A pan in picture pixels (for PanUnit::picture_pixels) that keeps `point`
// of a w x h picture at `view_at` of a view_w x view_h view showing it at
// `zoom` from its top-left corner, as far as the picture's edges allow: the
// window stays whole, so the pan needs no clamping later. Zero at zoom 1.0
// or less.
cv::Point2d pan_keeping_point(cv::Point2d point, cv::Point2d view_at, int width, int height,
                              double zoom, int view_width, int view_height);

// The largest scale at which a w x h picture fits a view_w x view_h view.
double fit_scale(int width, int height, int view_width, int view_height);

// A w x h picture scaled to fit a view_w x view_h view, keeping its aspect
// ratio, and where it sits so it is centred with black bars.
struct FitPlacement {
    int width = 0;
    int height = 0;
    int x_offset = 0;
    int y_offset = 0;
};
FitPlacement fit_into_view(int width, int height, int view_width, int view_height);

// A view that draws the crop starting at `crop_offset` from its top-left
// corner, `scale` view pixels per picture pixel.
struct CropView {
    cv::Point crop_offset;
    double scale = 1.0;
};

// View position to picture coordinates, neither rounded nor clamped.
cv::Point2d view_to_picture(const CropView& view, cv::Point2d at);

// Picture point to view position, or nothing when the point lies outside the
// nominal crop of a zoomed view (w / zoom by h / zoom, truncated). At zoom 1.0
// every point has a position.
std::optional<cv::Point2d> picture_to_view(const CropView& view, cv::Point2d point, int width,
                                           int height, double zoom);

}  // namespace orvelle
