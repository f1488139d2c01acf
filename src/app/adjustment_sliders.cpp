// The four adjustment sliders as the stored settings see them.
#include <QLabel>
#include <QSlider>
#include <cmath>

#include "app/camera_app.h"
#include "support/number_format.h"

namespace orvelle {

int CameraApp::exposure_slider_value() const {
    return exposure_slider != nullptr ? exposure_slider->value() : -6;
}

void CameraApp::push_loaded_values_into_sliders() {
    const auto push = [](QSlider* slider, int position) {
        slider->blockSignals(true);
        slider->setValue(position);
        slider->blockSignals(false);
    };
    push(focus_slider, settings().focus);
    focus_label->setText(QString::number(settings().focus));
    push(exposure_slider, settings().exposure);
    exposure_label->setText(QString::number(settings().exposure));
    push(brightness_slider, settings().brightness);
    brightness_label->setText(QString::number(settings().brightness));
    push(contrast_slider, static_cast<int>(std::lround(settings().contrast * 100)));
    contrast_label->setText(QString::fromStdString(format_fixed(settings().contrast, 1)));
}

}  // namespace orvelle
