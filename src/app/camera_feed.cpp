// Opening the camera, the adjustment sliders and the live frame tick.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "app/camera_app.h"
#include "app/camera_probe.h"
#include "app/camera_view.h"
#include "corrections/correction_chain.h"
#include "gui/qt_image.h"
#include "gui/widget_style.h"
#include "platform/prompts.h"
#include "support/diagnostics.h"
#include "support/number_format.h"
#include "support/zoom.h"

namespace orvelle {

namespace {

// `part` grown by `margin` on every side, within a frame of `frame` size.
cv::Rect widened(const cv::Rect& part, int margin, cv::Size frame) {
    // The grown rectangle may start at negative coordinates or pass the far edges. A 100 x 100
    // part at 0,0 with a margin of 10 becomes 120 x 120 at -10,-10, and the intersection with a
    // 640 x 480 frame leaves 110 x 110 at 0,0. OpenCV throws when a region reaches outside its
    // image, so the clipping has to stay.
    const cv::Rect grown(part.x - margin, part.y - margin, part.width + 2 * margin,
                         part.height + 2 * margin);
    return grown & cv::Rect(cv::Point(0, 0), frame);
}

}  // namespace

namespace {

// Opens device `index`, DirectShow first and then the default backend, and
// asks for the largest frames, manual focus and the exposure; null when it
// does not open. Touches nothing of the window, so it may run on the probe
// thread.
std::unique_ptr<CameraDevice> open_camera_device(
    const std::function<std::unique_ptr<CameraDevice>()>& make_camera, int index, int focus,
    int exposure) {
    try {
        std::unique_ptr<CameraDevice> camera = make_camera();
        // The second attempt gets a new device object, so nothing from the failed open carries
        // over. Its own return value is not looked at; is_opened() below decides for both
        // attempts.
        if (!camera->open(index, cv::CAP_DSHOW)) {
            camera = make_camera();
            camera->open(index, cv::CAP_ANY);
        }
        if (!camera->is_opened()) return nullptr;

        camera->set(cv::CAP_PROP_FRAME_WIDTH, 4608);
        camera->set(cv::CAP_PROP_FRAME_HEIGHT, 3456);
        // A driver may settle on another size than the one requested, so the width is read back. A
        // camera that answers 640 is asked again for 1920 x 1080; one that answers 1920 or more
        // keeps what it chose.
        if (camera->get(cv::CAP_PROP_FRAME_WIDTH) < 1920) {
            camera->set(cv::CAP_PROP_FRAME_WIDTH, 1920);
            camera->set(cv::CAP_PROP_FRAME_HEIGHT, 1080);
        }
        // The focus value is sent only when the camera accepted turning autofocus off.
        if (camera->set(cv::CAP_PROP_AUTOFOCUS, 0)) camera->set(cv::CAP_PROP_FOCUS, focus);
        camera->set(cv::CAP_PROP_AUTO_EXPOSURE, 1);
        camera->set(cv::CAP_PROP_EXPOSURE, exposure);
        // The value read back is only logged; a camera that settles on another exposure still
        // counts as opened.
        const double actual = camera->get(cv::CAP_PROP_EXPOSURE);
        print_line("Anti-flicker enabled: Exposure set to " + std::to_string(exposure) +
                   " (camera: " + format_shortest(actual) + ")");
        return camera;
    } catch (const std::exception& error) {
        // An exception ends as null, just like a device that does not open, so callers have one
        // failure to test for.
        print_line("Error accessing camera " + std::to_string(index) + ": " + error.what());
        return nullptr;
    }
}

}  // namespace

// Blocks the calling thread while the device opens. The old camera is released first, because a
// device still held could refuse to open again. After a failure `camera` is null, but
// camera_active and the widgets are left for the caller to settle through camera_not_found().
bool CameraApp::_try_open_camera(int index) {
    if (camera) camera->release();
    camera =
        open_camera_device(services_.make_camera, index, settings().focus, exposure_slider_value());
    if (!camera) return false;
    use_camera(index);
    return true;
}

// Puts the window in the active state for a camera that is open already, both at start-up and
// after a probe. The combo box row is taken to be the device index.
void CameraApp::use_camera(int index) {
    camera_active = true;
    if (ui_.status_label)
        set_label(ui_.status_label, QString("Camera %1: Active ✓").arg(index), "green");
    if (ui_.capture_btn) ui_.capture_btn->setEnabled(true);
    if (ui_.camera_combo) ui_.camera_combo->setCurrentIndex(index);
}

// Stops at the first device that opens. A stored index of 3 leads to the order 3, 0, 1, 2, while a
// stored 0 is tried alone. The setting follows the device being used, and stays at 0 when a
// nonzero choice and all the fallbacks fail.
void CameraApp::start_camera() {
    if (_try_open_camera(settings().camera_index)) return;
    if (settings().camera_index != 0) {
        print_line("Camera " + std::to_string(settings().camera_index) +
                   " not available, trying camera 0...");
        settings().camera_index = 0;
        if (_try_open_camera(0)) return;
        for (int index : {1, 2}) {
            print_line("Camera 0 not available, trying camera " + std::to_string(index) + "...");
            if (_try_open_camera(index)) {
                settings().camera_index = index;
                return;
            }
        }
    }
    camera_not_found();
}

// camera_active is cleared first because show_live_placeholder() picks its text by it. A picture
// already on the canvas stays there, and the error box comes last, when the window behind it shows
// the new state.
void CameraApp::camera_not_found() {
    camera_active = false;
    if (ui_.status_label) set_label(ui_.status_label, "Camera: Not Found ✗", "red");
    if (ui_.capture_btn) ui_.capture_btn->setEnabled(false);
    if (ui_.canvas != nullptr && ui_.canvas->picture().isNull()) show_live_placeholder();
    prompts().show_error(root, "Camera Error",
                         "Could not access any camera.\n\nMake sure a camera is connected.");
}

void CameraApp::show_live_placeholder() {
    if (ui_.canvas == nullptr) return;
    if (camera_active) {
        // An empty message drops the old picture and leaves the view black until the next frame
        // arrives.
        ui_.canvas->show_message(QString());
    } else {
        ui_.canvas->show_message("No camera. File > Import Photo... to work on a photo");
    }
}

// Switches cameras without blocking the window: the probe thread opens the device and the second
// callback takes it over on the event loop. A request made while a probe runs is ignored. A
// finished probe stays in camera_probe_ until the next change drops it here.
void CameraApp::change_camera(int index) {
    if (camera_probe_ && camera_probe_->running()) return;
    camera_probe_.reset();
    settings().camera_index = index;
    // The old device is let go before the probe starts, so the same index can be opened again.
    // With camera_active false and `camera` null, update_frame() reads nothing in the meantime.
    camera_active = false;
    if (camera) camera->release();
    camera.reset();
    // The same order as at start-up: the chosen camera, then 0, 1 and 2.
    std::vector<int> indices{index};
    // Choosing 3 gives 3, 0, 1, 2 and choosing 0 gives just 0. Choosing 1 gives 1, 0, 1, 2, so
    // that device gets a second attempt.
    if (index != 0) indices.insert(indices.end(), {0, 1, 2});
    if (ui_.status_label)
        set_label(ui_.status_label, QString("Camera %1: Connecting...").arg(index), "blue");
    if (ui_.capture_btn) ui_.capture_btn->setEnabled(false);
    if (ui_.camera_combo) ui_.camera_combo->setEnabled(false);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // The factory, focus and exposure are captured by value here, on the event loop, since the
    // opening callback runs on the probe thread and must read neither the settings nor the slider.
    camera_probe_ = std::make_unique<CameraProbe>(
        std::move(indices),
        [make_camera = services_.make_camera, focus = settings().focus,
         exposure = exposure_slider_value()](int tried) {
            return open_camera_device(make_camera, tried, focus, exposure);
        },
        [this](CameraProbe::Result result) {
            // The override cursor is a stack in Qt, so the one set above needs exactly one
            // restore. It comes before camera_not_found(), whose error box would otherwise open
            // under the busy cursor.
            QApplication::restoreOverrideCursor();
            if (ui_.camera_combo) ui_.camera_combo->setEnabled(true);
            camera = std::move(result.device);
            if (camera) {
                // The device that opened may be a fallback, so its index replaces the chosen one.
                // When none opened, the chosen index stays in the settings and is what gets saved.
                settings().camera_index = result.index;
                use_camera(result.index);
            } else {
                camera_not_found();
            }
            save_settings();
        });
}

bool CameraApp::camera_probe_running() const { return camera_probe_ && camera_probe_->running(); }

void CameraApp::on_brightness_change(double value) {
    // Cuts toward zero, so 12.9 becomes 12 and -12.9 becomes -12. No redraw is needed, as the next
    // live frame reads the setting.
    settings().brightness = static_cast<int>(std::trunc(value));
    ui_.brightness_label->setText(QString::number(settings().brightness));
    save_settings();
}

void CameraApp::on_contrast_change(double value) {
    // The full value is kept and only the label is cut to one decimal, so 1.25 still adjusts the
    // picture by 1.25.
    settings().contrast = value;
    ui_.contrast_label->setText(QString::fromStdString(format_fixed(settings().contrast, 1)));
    save_settings();
}

void CameraApp::on_focus_change(double value) {
    settings().focus = static_cast<int>(std::trunc(value));
    ui_.focus_label->setText(QString::number(settings().focus));
    if (camera && camera_active) {
        // Autofocus goes off first, as the camera could otherwise move the lens away from the
        // chosen focus again.
        camera->set(cv::CAP_PROP_AUTOFOCUS, 0);
        camera->set(cv::CAP_PROP_FOCUS, settings().focus);
        save_settings();
    }
}

// The exposure is not put into settings() here. The code that opens a camera takes it from the
// slider through exposure_slider_value().
void CameraApp::on_exposure_change(double value) {
    const int exposure_value = static_cast<int>(std::trunc(value));
    ui_.exposure_label->setText(QString::number(exposure_value));
    if (camera && camera->is_opened()) {
        camera->set(cv::CAP_PROP_EXPOSURE, exposure_value);
        const double actual = camera->get(cv::CAP_PROP_EXPOSURE);
        print_line("Exposure set to " + std::to_string(exposure_value) +
                   " (camera reports: " + format_shortest(actual) + ")");
    }
    // Stored like the other sliders, so a restart keeps the exposure.
    save_settings();
}

void CameraApp::reset_image_adjustments() {
    // Blocked signals keep the change handlers from running for each setValue(), so the settings,
    // labels and camera are brought into line by hand below. The values must agree: slider
    // position 100 stands for contrast 1.0. Focus is left alone.
    for (QSlider* slider : {ui_.brightness_slider, ui_.contrast_slider, ui_.exposure_slider}) {
        slider->blockSignals(true);
    }
    ui_.brightness_slider->setValue(0);
    ui_.contrast_slider->setValue(100);
    ui_.exposure_slider->setValue(-6);
    for (QSlider* slider : {ui_.brightness_slider, ui_.contrast_slider, ui_.exposure_slider}) {
        slider->blockSignals(false);
    }
    settings().brightness = 0;
    settings().contrast = 1.0;
    ui_.brightness_label->setText("0");
    ui_.contrast_label->setText("1.0");
    ui_.exposure_label->setText("-6");
    if (camera && camera->is_opened()) camera->set(cv::CAP_PROP_EXPOSURE, -6);
}

cv::Mat CameraApp::apply_image_adjustments(const cv::Mat& frame) const {
    return adjust_brightness_contrast(frame, {settings().brightness, settings().contrast});
}

void CameraApp::apply_image_adjustments(const cv::Mat& frame, cv::Mat& adjusted) const {
    adjust_brightness_contrast(frame, {settings().brightness, settings().contrast}, adjusted);
}

// One tick of the live view. It arms the next tick at its end whatever happened before, so the
// loop outlives a missing camera and a slow frame delays the next one instead of overlapping it.
// The read stands before the view-mode test, so frames are also taken off the camera while a
// loaded picture is shown.
void CameraApp::update_frame() {
    cv::Mat frame;
    if (camera_active && camera && camera->is_opened() && camera->read(frame) &&
        view_mode.get() == kLiveCamera) {
        if (calibration_mode) search_live_frame(frame);
        // The adjustment is per pixel, so cropping first shows the same
        // picture for far less work on large frames.
        const cv::Mat part = zoom_level > 1.0 ? _crop_to_zoom(frame) : frame;
        cv::Mat shown;
        // A sighting from a frame of another size is not drawn, as its positions would not fit
        // this one.
        if (calibration_mode && live_sighting && live_sighting->detection.found &&
            live_sighting->frame_size == frame.size()) {
            cv::Size whole;
            cv::Point origin;
            // Finds where the crop sits in the frame, which needs `part` to be a view into it; a
            // copy would report 0,0. Without zoom the origin is 0,0 anyway.
            part.locateROI(whole, origin);
            const cv::Rect shown_part(origin, part.size());
            // The board is drawn on a wider area and cut back afterwards, so marks centred just
            // outside the visible part still reach into it. With a margin of 20, a part at 480,270
            // is drawn on an area starting at 460,250, and the cut then starts at 20,20.
            const cv::Rect drawn_part = widened(shown_part, kBoardDrawingMargin, frame.size());
            apply_image_adjustments(frame(drawn_part), live_adjusted);
            draw_board_sighting(live_adjusted, drawn_part.tl(), *live_sighting);
            shown = live_adjusted(shown_part - drawn_part.tl());
        } else {
            apply_image_adjustments(part, live_adjusted);
            shown = live_adjusted;
        }
        if (ui_.canvas) {
            cv::Mat resized;
            // CameraView draws pictures unscaled, so the fitting happens here. Both sides take the
            // canvas size, whatever the proportions of the frame.
            cv::resize(shown, resized, cv::Size(ui_.canvas->width(), ui_.canvas->height()));
            ui_.canvas->show_picture(to_qimage(resized));
        }
    }
    if (!calibration_mode) retire_live_search();
    arm_frame_timer();
}

void CameraApp::search_live_frame(const cv::Mat& frame) {
    if (!live_search) {
        LiveBoardSearch::Search search = services_.board_search;
        if (!search) {
            // A copy of the board list: the search thread reads nothing the
            // event loop owns.
            search = [patterns = workspace_.lens->available_patterns](const cv::Mat& adjusted) {
                return detect_pattern(adjusted, patterns);
            };
        }
        live_search = std::make_unique<LiveBoardSearch>(std::move(search));
    }
    // Without a new result the last sighting stays and is drawn again. A result that found no
    // board replaces it too, which removes the drawing.
    if (std::optional<BoardSighting> result = live_search->take_result())
        live_sighting = std::move(result);
    live_search->offer(frame, {settings().brightness, settings().contrast});
}

// Runs on every tick outside calibration mode. The sighting goes at once, so a later calibration
// does not start with an old one, while a search that is still busy is parked and freed on the
// first tick that finds it idle.
void CameraApp::retire_live_search() {
    live_sighting.reset();
    if (live_search) {
        // Only after two mode changes within one search is a search waited
        // for here.
        retiring_search_ = std::move(live_search);
    }
    if (retiring_search_ && !retiring_search_->busy()) retiring_search_.reset();
}

void CameraApp::arm_frame_timer() {
    if (!services_.run_frame_timer) return;
    // The wait of 33 ms starts after the work of this tick, so the rate stays at about 30 frames a
    // second or below. With `root` as context, Qt drops a pending tick once the window is
    // destroyed.
    QTimer::singleShot(33, root, [this] { update_frame(); });
}

}  // namespace orvelle
