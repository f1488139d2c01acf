// Help pages and the About window.
#include <QMainWindow>
#include <iterator>

#include "app/camera_app.h"
#include "help/help_dialogs.h"

namespace orvelle {

// Pages in Help menu order.
void CameraApp::show_help_page(int page) {
    using Show = void (*)(QWidget*);
    // The index is the page number, so 0 shows the getting-started page and 7 the About window;
    // reordering this table changes what a menu number opens.
    static constexpr Show kPages[] = {
        HelpDialogs::show_getting_started,     HelpDialogs::show_camera_calibration,
        HelpDialogs::show_scale_calibration,   HelpDialogs::show_perspective_correction,
        HelpDialogs::show_processing_settings, HelpDialogs::show_controls_reference,
        HelpDialogs::show_troubleshooting,     HelpDialogs::show_about,
    };
    // Numbers outside the table, such as -1 or 8, show nothing.
    if (page < 0 || page >= static_cast<int>(std::size(kPages))) return;
    kPages[page](root);
}

}  // namespace orvelle
