// The four adjustment sliders as the stored settings see them.
#include <QLabel>
#include <QSlider>
#include <cmath>

#include "app/camera_app.h"
#include "support/number_format.h"

namespace orvelle {

int CameraApp::exposure_slider_value() const {
    // Gives -6 as long as there is no slider to ask.
    return ui_.exposure_slider != nullptr ? ui_.exposure_slider->value() : -6;
}

void CameraApp::push_loaded_values_into_sliders() {
    const auto push = [](QSlider* slider, int position) {
        // With signals blocked, setValue does not reach the slots as if the user had dragged the
        // slider. The labels are therefore set by hand here.
        slider->blockSignals(true);
        slider->setValue(position);
        slider->blockSignals(false);
    };
    push(ui_.focus_slider, settings().focus);
    ui_.focus_label->setText(QString::number(settings().focus));
    push(ui_.exposure_slider, settings().exposure);
    ui_.exposure_label->setText(QString::number(settings().exposure));
    push(ui_.brightness_slider, settings().brightness);
    ui_.brightness_label->setText(QString::number(settings().brightness));
    // The slider holds hundredths. Rounding matters because a product such as 1.15 * 100 can land
    // just below 115 and would be cut to 114.
    push(ui_.contrast_slider, static_cast<int>(std::lround(settings().contrast * 100)));
    ui_.contrast_label->setText(QString::fromStdString(format_fixed(settings().contrast, 1)));
}

}  // namespace orvelle
