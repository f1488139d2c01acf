#pragma once

class QWidget;

namespace orvelle {

// The Help menu's windows: seven read-only help pages and the About window.
// Each operation opens a new window that stays above `parent` without
// blocking it, and returns at once; several copies may be open together.
class HelpDialogs {
  public:
    static void show_getting_started(QWidget* parent);
    static void show_camera_calibration(QWidget* parent);
    static void show_scale_calibration(QWidget* parent);
    static void show_perspective_correction(QWidget* parent);
    static void show_processing_settings(QWidget* parent);
    static void show_controls_reference(QWidget* parent);
    static void show_troubleshooting(QWidget* parent);
    static void show_about(QWidget* parent);
};

}  // namespace orvelle
