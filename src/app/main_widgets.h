#pragma once

class QAction;
class QButtonGroup;
class QComboBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSlider;

namespace orvelle {

class CameraView;

// The main window's widgets that commands update once it is built; each is
// null before, and owned by the window.
struct MainWidgets {
    CameraView* canvas = nullptr;
    QMenu* process_menu = nullptr;
    QAction* export_action = nullptr;   // Processing > "Export to DXF"
    QAction* process_action = nullptr;  // Processing > "Process Image"
    QLabel* status_label = nullptr;
    QLabel* calib_status_label = nullptr;
    QLabel* scale_status_label = nullptr;
    QComboBox* camera_combo = nullptr;
    QSlider* brightness_slider = nullptr;
    QSlider* contrast_slider = nullptr;
    QSlider* focus_slider = nullptr;
    QSlider* exposure_slider = nullptr;
    QLabel* brightness_label = nullptr;
    QLabel* contrast_label = nullptr;
    QLabel* focus_label = nullptr;
    QLabel* exposure_label = nullptr;
    QLabel* mode_label = nullptr;
    QPushButton* capture_btn = nullptr;
    QPushButton* process_btn = nullptr;
    QPushButton* view_btn = nullptr;
    QPushButton* view_processed_btn = nullptr;
    QPushButton* export_btn = nullptr;
    QLabel* counter_label = nullptr;
    QLabel* save_path_label = nullptr;
    QPlainTextEdit* dimensions_text = nullptr;
    QPushButton* copy_dimensions_btn = nullptr;
    QMenu* recent_menu = nullptr;
    QLabel* action_status = nullptr;
    QLabel* scale_status = nullptr;
    QLabel* lens_status = nullptr;
    QLabel* perspective_status = nullptr;
    QLabel* picture_status = nullptr;  // the current image's corrections
    QLabel* measure_label = nullptr;   // the measuring tool's readout
    QScrollArea* control_scroll = nullptr;
    QButtonGroup* view_selector = nullptr;
    QComboBox* panel_choice = nullptr;  // which result panels the view shows
};

}  // namespace orvelle
