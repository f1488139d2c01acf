// The camera view's static pictures, zoom and pan.
#include <QFileInfo>
#include <cstdlib>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <utility>

#include "app/camera_app.h"
#include "app/camera_view.h"
#include "app/status_texts.h"
#include "corrections/correction_chain.h"
#include "gui/qt_image.h"
#include "support/path_text.h"
#include "support/picture_file.h"
#include "support/zoom.h"

namespace orvelle {

namespace {
constexpr double kZoomStep = 1.2;
constexpr double kMaxZoom = 8.0;

bool file_exists(const std::optional<std::string>& path) {
    return path && !path->empty() && QFileInfo::exists(QString::fromStdString(*path));
}
}  // namespace

void CameraApp::on_view_mode_change() { _refresh_static_view(); }

void CameraApp::_refresh_static_view(bool reuse_shown_picture) {
    if (ui_.view_selector == nullptr) return;
    const std::optional<std::string>* path = nullptr;
    if (view_mode.get() == kLoadedImage) {
        path = &workspace_.picture;
    } else if (view_mode.get() == kProcessedImage) {
        path = &processed_image;
    }
    if (path == nullptr) {
        // The live view shows no file; its decoded picture need not stay.
        shown_picture.clear();
        arranged_result.clear();
        return;
    }
    if (path == &processed_image && !result_in_writing.empty()) {
        draw_static_picture(result_in_writing);
        return;
    }
    if (reuse_shown_picture && *path) {
        if (const cv::Mat* picture = shown_picture.picture_of(**path)) {
            draw_static_picture(*picture);
            return;
        }
    }
    display_static_image(*path);
}

void CameraApp::display_static_image(const std::optional<std::string>& path) {
    if (ui_.canvas == nullptr) return;
    shown_picture.clear();
    arranged_result.clear();
    if (!file_exists(path)) {
        ui_.canvas->show_message("No image available");
        return;
    }
    // Stamped before the read, so a rewrite during the read counts as a change.
    const std::optional<FileStamp> stamp = stamp_of(*path);
    cv::Mat picture;
    try {
        picture = read_picture(path_from_utf8(*path));
    } catch (const std::exception&) {
        // Too large to show; said the same way as an unreadable file.
    }
    if (picture.empty()) {
        ui_.canvas->show_message("Could not read image");
        return;
    }
    // An opened photo that still owes the lens correction is shown as the
    // scale and perspective windows will take it.
    if (path == workspace_.picture && !image_lens_corrected && workspace_.lens->is_calibrated()) {
        try {
            picture = lens_corrected(picture, *workspace_.lens, false);
        } catch (const std::exception&) {
            // Shown as it is; the windows that need it say why it failed.
        }
    }
    draw_static_picture(picture);
    if (stamp) shown_picture.keep(*path, *stamp, std::move(picture));
}

void CameraApp::draw_static_picture(const cv::Mat& decoded) {
    const QSize view = ui_.canvas->size();
    const cv::Size view_size(view.width(), view.height());
    const bool processed = view_mode.get() == kProcessedImage;
    const cv::Mat& drawing = processed && show_drawing ? drawing_view() : cv::Mat();
    const cv::Mat& shown = !processed ? decoded
                           : !drawing.empty()
                               ? drawing
                               : arranged_result.of(decoded, result_panels, view_size);
    cv::Mat picture = shown;
    view_crop = cv::Rect(0, 0, shown.cols, shown.rows);
    if (zoom_level > 1.0) {
        // Zoomed in, the picture fills the whole view, not only its strip.
        const ZoomCrop crop =
            crop_to_zoom(shown.cols, shown.rows, zoom_level, pan_x, pan_y, {}, view_size);
        pan_x = crop.pan_x;
        pan_y = crop.pan_y;
        picture = shown(crop.rect);
        view_crop = crop.rect;
    }
    const FitPlacement fit = fit_into_view(picture.cols, picture.rows, view.width(), view.height());
    view_fit = fit;
    cv::Mat resized;
    cv::resize(picture, resized, cv::Size(fit.width, fit.height));
    cv::Mat composed(view.height(), view.width(), CV_8UC3, cv::Scalar::all(0));
    resized.copyTo(composed(cv::Rect(fit.x_offset, fit.y_offset, fit.width, fit.height)));
    if (processed && !drawing.empty()) draw_measure_marks(composed);
    ui_.canvas->show_picture(to_qimage(composed));
    // The current image says what it has been through; a result picture
    // shows the current image's history too, as it was made from it.
    if (workspace_.picture && view_mode.get() != kLiveCamera)
        ui_.canvas->set_caption(picture_caption(workspace_.picture_history));
}

cv::Mat CameraApp::_crop_to_zoom(const cv::Mat& picture) {
    const ZoomCrop crop = crop_to_zoom(picture.cols, picture.rows, zoom_level, pan_x, pan_y);
    pan_x = crop.pan_x;
    pan_y = crop.pan_y;
    return picture(crop.rect);
}

void CameraApp::on_mouse_wheel(int x, int y, int delta) {
    const double old_zoom = zoom_level;
    zoom_level = zoom_after_wheel(zoom_level, delta, kZoomStep, kMaxZoom);
    const cv::Point2d pan =
        pan_after_zoom({pan_x, pan_y}, old_zoom, zoom_level, x - ui_.canvas->width() / 2.0,
                       y - ui_.canvas->height() / 2.0);
    pan_x = pan.x;
    pan_y = pan.y;
    _refresh_static_view(true);
}

void CameraApp::on_mouse_press(int x, int y) {
    click_x = x;
    click_y = y;
    click_moved = false;
    dragging = true;
    drag_start_x = x;
    drag_start_y = y;
}

void CameraApp::on_mouse_drag(int x, int y) {
    if (std::abs(x - click_x) + std::abs(y - click_y) > 3) click_moved = true;
    if (!dragging || zoom_level <= 1.0) return;
    pan_x += (x - drag_start_x) / zoom_level;
    pan_y += (y - drag_start_y) / zoom_level;
    drag_start_x = x;
    drag_start_y = y;
    _refresh_static_view(true);
}

void CameraApp::on_mouse_release() {
    // A press that did not move is a click: the measuring tool's pick.
    if (dragging && !click_moved) on_view_click(click_x, click_y);
    dragging = false;
}

void CameraApp::on_mouse_double_click() {
    zoom_level = 1.0;
    pan_x = 0.0;
    pan_y = 0.0;
    _refresh_static_view(true);
}

void CameraApp::view_last_capture() {
    if (file_exists(workspace_.picture))
        open_on_desktop(QString::fromStdString(*workspace_.picture), "Error");
}

void CameraApp::view_processed() {
    if (file_exists(processed_image))
        open_on_desktop(QString::fromStdString(*processed_image), "Error");
}

}  // namespace orvelle
