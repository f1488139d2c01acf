#include "support/zoom.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orvelle {
namespace {

TEST(ZoomCrop, CentredCropAndPanClamp) {
    const struct {
        int w, h;
        double zoom, pan_x, pan_y;
        cv::Rect rect;
        double clamped_x, clamped_y;
    } cases[] = {
        // Centred at 2x: half the picture, around the middle.
        {800, 600, 2.0, 0, 0, {200, 150, 400, 300}, 0, 0},
        // Positive pan shows a part further left.
        {800, 600, 2.0, 50, 0, {100, 150, 400, 300}, 50, 0},
        // Past the left edge: x1 clamps to 0 while x2 keeps its value, so the
        // crop is narrower this time; the pan is clamped for the next one.
        {800, 600, 2.0, 150, 0, {0, 150, 300, 300}, 100, 0},
        // Past the right edge.
        {800, 600, 2.0, -150, 0, {500, 150, 300, 300}, -100, 0},
        // Odd sizes truncate.
        {1001, 601, 1.2, 0, 0, {83, 50, 834, 500}, 0, 0},
    };
    for (const auto& c : cases) {
        const ZoomCrop crop = crop_to_zoom(c.w, c.h, c.zoom, c.pan_x, c.pan_y);
        EXPECT_EQ(crop.rect, c.rect) << c.w << "x" << c.h << " pan " << c.pan_x;
        EXPECT_DOUBLE_EQ(crop.pan_x, c.clamped_x);
        EXPECT_DOUBLE_EQ(crop.pan_y, c.clamped_y);
    }
}

// A picture fitted into a view of another shape fills only a strip of it at
// zoom 1.0; zoomed in, the crop takes the view's shape as far as the picture
// reaches, so the picture fills the whole view.
TEST(ZoomCrop, FillingAViewTakesTheViewsShape) {
    const struct {
        int w, h;
        cv::Size view;
        double zoom, pan_x, pan_y;
        cv::Rect rect;
        double clamped_x, clamped_y;
    } cases[] = {
        // Same shape as the view: the same crop as without it.
        {800, 600, {800, 600}, 2.0, 0, 0, {200, 150, 400, 300}, 0, 0},
        {800, 600, {800, 600}, 2.0, -150, 0, {500, 150, 300, 300}, -100, 0},
        // A 4:1 strip in a 4:3 view (fit 0.25): at 2x the view shows
        // 1600 x 1200 of it, which is the strip's full height.
        {3200, 800, {800, 600}, 2.0, 0, 0, {800, 0, 1600, 800}, 0, 0},
        // At 8x the window is 400 x 300: all of it inside the strip.
        {3200, 800, {800, 600}, 8.0, 0, 0, {1400, 250, 400, 300}, 0, 0},
        // Panned up the strip at 8x, clamped at its top edge for next time.
        {3200, 800, {800, 600}, 8.0, 0, 40, {1400, 0, 400, 230}, 0, 31.25},
        // A tall picture in a wide view.
        {600, 2400, {800, 600}, 2.0, 0, 0, {0, 600, 600, 1200}, 0, 0},
    };
    for (const auto& c : cases) {
        const ZoomCrop crop = crop_to_zoom(c.w, c.h, c.zoom, c.pan_x, c.pan_y, {}, c.view);
        EXPECT_EQ(crop.rect, c.rect) << c.w << "x" << c.h << " at " << c.zoom;
        EXPECT_DOUBLE_EQ(crop.pan_x, c.clamped_x);
        EXPECT_DOUBLE_EQ(crop.pan_y, c.clamped_y);
        // Fitted into the view, a centred crop fills it in each direction
        // in which the picture reaches that far.
        if (c.pan_x != 0 || c.pan_y != 0) continue;
        const FitPlacement fit =
            fit_into_view(c.rect.width, c.rect.height, c.view.width, c.view.height);
        if (c.rect.width < c.w) {
            EXPECT_GE(fit.width, c.view.width - 2);
        }
        if (c.rect.height < c.h) {
            EXPECT_GE(fit.height, c.view.height - 2);
        }
    }
}

TEST(ZoomCrop, TinyPictureGivesAtLeastItself) {
    const ZoomCrop crop = crop_to_zoom(6, 6, 8.0, 0, 0);
    EXPECT_EQ(crop.rect, cv::Rect(0, 0, 6, 6));
}

TEST(WheelZoom, StepsInAndOutWithTheirLimits) {
    double zoom = 1.0;
    for (int notch = 1; notch <= 11; ++notch) {
        zoom = zoom_after_wheel(zoom, 120, 1.2, 8.0);
        EXPECT_NEAR(zoom, std::pow(1.2, notch), 1e-12);
    }
    zoom = zoom_after_wheel(zoom, 120, 1.2, 8.0);
    EXPECT_EQ(zoom, 8.0);  // the twelfth notch is capped
    zoom = zoom_after_wheel(zoom, 120, 1.2, 8.0);
    EXPECT_EQ(zoom, 8.0);

    for (int notch = 1; notch <= 11; ++notch) {
        zoom = zoom_after_wheel(zoom, -120, 1.2, 8.0);
        EXPECT_NEAR(zoom, 8.0 / std::pow(1.2, notch), 1e-12);
    }
    EXPECT_EQ(zoom_after_wheel(zoom, -120, 1.2, 8.0), 1.0);
    EXPECT_EQ(zoom_after_wheel(1.0, 0, 1.2, 8.0), 1.0);  // zero delta zooms out
}

TEST(WheelZoom, PanMovesTowardThePointer) {
    // Zooming from 1.0 to 1.2 with the pointer 100 px right of centre.
    const cv::Point2d pan = pan_after_zoom({0, 0}, 1.0, 1.2, 100, -50);
    EXPECT_NEAR(pan.x, 100 * (1 - 1.2) / 1.2, 1e-12);
    EXPECT_NEAR(pan.y, -50 * (1 - 1.2) / 1.2, 1e-12);
    // At the limit the ratio is 1 and the pan stays.
    const cv::Point2d kept = pan_after_zoom({7, -3}, 8.0, 8.0, 300, 200);
    EXPECT_DOUBLE_EQ(kept.x, 7);
    EXPECT_DOUBLE_EQ(kept.y, -3);
    EXPECT_EQ(pan_after_zoom({7, -3}, 1.2, 1.0, 300, 200), cv::Point2d(0, 0));
}

TEST(FitIntoView, KeepsAspectWithCentredBars) {
    const struct {
        int w, h;
        FitPlacement expected;
    } cases[] = {
        {400, 300, {800, 600, 0, 0}},    {1000, 300, {800, 240, 0, 180}},
        {300, 1000, {180, 600, 310, 0}}, {4608, 3456, {800, 600, 0, 0}},
        {10000, 1, {800, 1, 0, 299}},
    };
    for (const auto& c : cases) {
        const FitPlacement fit = fit_into_view(c.w, c.h, 800, 600);
        EXPECT_EQ(fit.width, c.expected.width) << c.w << "x" << c.h;
        EXPECT_EQ(fit.height, c.expected.height);
        EXPECT_EQ(fit.x_offset, c.expected.x_offset);
        EXPECT_EQ(fit.y_offset, c.expected.y_offset);
    }
}

}  // namespace
}  // namespace orvelle
