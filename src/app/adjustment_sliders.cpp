// The four adjustment sliders as the stored settings see them.
#include <QLabel>
#include <QSlider>
#include <cmath>

#include "app/camera_app.h"
#include "support/number_format.h"

namespace orvelle {

// Falls back to -6 while the slider does not exist.
int CameraApp::exposure_slider_value() const {
    return exposure_slider != nullptr ? exposure_slider->value() : -6;
}

void CameraApp::push_loaded_values_into_sliders() {
    // With signals blocked the valueChanged handlers do not run, so each label has to be set by
    // hand after its slider.
    const auto push = [](QSlider* slider, int position) {
        slider->blockSignals(true);
        slider->setValue(position);
        slider->blockSignals(false);
    };
    push(focus_slider, focus);
    focus_label->setText(QString::number(focus));
    push(exposure_slider, exposure);
    exposure_label->setText(QString::number(exposure));
    push(brightness_slider, brightness);
    brightness_label->setText(QString::number(brightness));
    // The slider counts hundredths. Rounding matters: 1.15 * 100 comes out just under 115, and a
    // plain cast would give 114.
    push(contrast_slider, static_cast<int>(std::lround(contrast * 100)));
    contrast_label->setText(QString::fromStdString(format_fixed(contrast, 1)));
}

}  // namespace orvelle
