// The main window: menus, camera panel and the scrollable control panel.
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "app/camera_app.h"
#include "app/camera_view.h"
#include "gui/widget_style.h"
#include "support/number_format.h"

namespace orvelle {

namespace {

// Width of n average characters of the widget's font.
int chars_wide(const QWidget* widget, int n) {
    return widget->fontMetrics().averageCharWidth() * n + 8;
}

// A button that much larger than its text needs.
void enlarge(QPushButton* button, int across, int down) {
    const QSize hint = button->sizeHint();
    button->setMinimumSize(hint.width() + across, hint.height() + down);
}

// Scrolls the control panel for every wheel turn over any window of the
// program: one notch scrolls one tenth of the panel's visible height.
class PanelWheelScroller final : public QObject {
  public:
    PanelWheelScroller(QScrollArea* panel, QObject* parent) : QObject(parent), panel_(panel) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel || !watched->isWidgetType()) return false;
        auto* wheel = static_cast<QWheelEvent*>(event);
        // Qt delivers one event per widget up the parent chain when a child
        // ignores it; act only on the first delivery.
        if (wheel == last_event_ && wheel->timestamp() == last_timestamp_)
            return inside_panel(watched);
        last_event_ = wheel;
        last_timestamp_ = wheel->timestamp();
        const int units = -wheel->angleDelta().y() / 120;  // truncated toward zero
        if (units != 0 && panel_ != nullptr) {
            QScrollBar* bar = panel_->verticalScrollBar();
            const int unit = std::max(1, panel_->viewport()->height() / 10);
            bar->setValue(bar->value() + units * unit);
        }
        // The panel's own scrolling would move it a second time.
        return inside_panel(watched);
    }

  private:
    bool inside_panel(QObject* watched) const {
        auto* widget = static_cast<QWidget*>(watched);
        return panel_ != nullptr && (widget == panel_ || panel_->isAncestorOf(widget));
    }

    QScrollArea* panel_;
    const QWheelEvent* last_event_ = nullptr;
    quint64 last_timestamp_ = 0;
};

}  // namespace

void CameraApp::create_widgets() {
    // ----- menus -----
    QMenuBar* bar = root->menuBar();
    QMenu* file_menu = bar->addMenu("File");
    file_menu->addAction("Open Image...", root, [this] { open_image(); });
    file_menu->addSeparator();
    file_menu->addAction("Exit", root, [this] { exit_program(); });

    QMenu* calib_menu = bar->addMenu("Calibration");
    calib_menu->addAction("Print Calibration Pattern (8.5×11)", root,
                          [this] { print_pattern_letter(); });
    calib_menu->addAction("Generate Checkerboard (11×17)", root,
                          [this] { print_pattern_tabloid(); });
    calib_menu->addAction("Generate Perspective Pattern (11×17)", root,
                          [this] { generate_perspective_pattern(); });
    calib_menu->addSeparator();
    calib_menu->addAction("Start Camera Calibration", root, [this] { start_calibration(); });
    calib_menu->addAction("Run Camera Calibration", root, [this] { run_calibration(); });
    calib_menu->addSeparator();
    calib_menu->addAction("Spatial Grid Calibration (Beta)", root,
                          [this] { spatial_calibration_wizard(); });
    calib_menu->addAction("Clear Spatial Calibration (Beta)", root,
                          [this] { clear_spatial_calibration(); });
    calib_menu->addSeparator();
    calib_menu->addAction("Set Scale (Pixels to Inches)", root, [this] { set_scale(); });
    calib_menu->addAction("Adjust Scale from DXF", root, [this] { adjust_scale_from_dxf(); });
    calib_menu->addAction("Set Scale Multiplier", root, [this] { set_scale_multiplier(); });
    calib_menu->addAction("Adjust Y Multiplier", root, [this] { adjust_y_multiplier(); });
    calib_menu->addSeparator();
    calib_menu->addAction("Setup Perspective Correction", root,
                          [this] { setup_perspective_correction(); });
    calib_menu->addAction("Clear Perspective Correction", root,
                          [this] { clear_perspective_correction(); });
    calib_menu->addSeparator();
    calib_menu->addAction("View Calibration Status", root, [this] { show_calibration_status(); });
    calib_menu->addSeparator();
    QAction* lens_action = calib_menu->addAction("Apply Lens Correction to Loaded Images");
    lens_action->setCheckable(true);
    lens_action->setChecked(apply_lens_correction_to_loaded.get());
    QObject::connect(lens_action, &QAction::toggled, root,
                     [this](bool on) { apply_lens_correction_to_loaded.set(on); });
    apply_lens_correction_to_loaded.on_change(
        [lens_action](bool on) { lens_action->setChecked(on); });

    process_menu = bar->addMenu("Processing");
    process_menu->addAction("Processing Settings", root, [this] { show_settings(); });
    process_menu->addAction("Process Image", root, [this] { process_image(); });
    process_menu->addSeparator();
    export_action = process_menu->addAction("Export to DXF", root, [this] { export_dxf(); });
    export_action->setEnabled(false);
    process_menu->addSeparator();
    QAction* skip_action =
        process_menu->addAction("Skip Dialogs (auto-open folder, no confirmations)");
    skip_action->setCheckable(true);
    skip_action->setChecked(skip_dialogs.get());
    QObject::connect(skip_action, &QAction::toggled, root, [this](bool on) {
        skip_dialogs.set(on);
        save_app_prefs();
    });
    skip_dialogs.on_change([skip_action](bool on) { skip_action->setChecked(on); });

    QMenu* presets_menu = bar->addMenu("Presets");
    presets_menu->addAction("Save Current as Default", root, [this] { save_current_as_default(); });
    presets_menu->addSeparator();
    presets_menu->addAction("Save Current as New Preset...", root,
                            [this] { save_current_as_preset(); });
    presets_menu->addAction("Load / Manage Presets...", root, [this] { manage_presets(); });

    QMenu* help_menu = bar->addMenu("Help");
    const char* help_titles[] = {"Getting Started",           "Camera Calibration Guide",
                                 "Scale Calibration Guide",   "Perspective Correction Guide",
                                 "Processing Settings Guide", "Controls Reference",
                                 "Troubleshooting",           "About"};
    for (int page = 0; page < 8; ++page) {
        if (page == 4 || page == 6 || page == 7) help_menu->addSeparator();
        help_menu->addAction(help_titles[page], root, [this, page] { show_help_page(page); });
    }
    for (QMenu* menu : {file_menu, calib_menu, process_menu, presets_menu, help_menu}) {
        menu->setTearOffEnabled(false);
    }

    // ----- the two columns -----
    auto* main_frame = new QWidget;
    auto* columns = new QGridLayout(main_frame);
    columns->setContentsMargins(10, 10, 10, 10);
    columns->setColumnStretch(0, 3);
    columns->setColumnStretch(1, 1);
    columns->setRowStretch(0, 1);
    root->setCentralWidget(main_frame);

    // Camera panel.
    auto* camera_box = new QGroupBox("Camera View");
    auto* camera_layout = new QVBoxLayout(camera_box);
    camera_layout->setContentsMargins(10, 10, 10, 10);
    auto* selector_row = new QHBoxLayout;
    auto* showing = new QLabel("Showing:");
    showing->setFont(arial(9, true));
    selector_row->addWidget(showing);
    selector_row->addSpacing(10);
    view_selector = new QButtonGroup(camera_box);
    for (const char* mode : {kLiveCamera, kLoadedImage, kProcessedImage}) {
        auto* radio = new QRadioButton(mode);
        radio->setChecked(view_mode.get() == mode);
        view_selector->addButton(radio);
        selector_row->addWidget(radio);
        selector_row->addSpacing(5);
        QObject::connect(radio, &QRadioButton::clicked, root, [this, mode] {
            view_mode.set(mode);
            on_view_mode_change();
        });
    }
    view_mode.on_change([this](const std::string& mode) {
        for (QAbstractButton* radio : view_selector->buttons()) {
            radio->setChecked(radio->text().toStdString() == mode);
        }
    });
    selector_row->addStretch(1);
    camera_layout->addLayout(selector_row);
    camera_layout->addSpacing(8);
    canvas = new CameraView;
    canvas->on_wheel = [this](int x, int y, int delta) { on_mouse_wheel(x, y, delta); };
    canvas->on_press = [this](int x, int y) { on_mouse_press(x, y); };
    canvas->on_drag = [this](int x, int y) { on_mouse_drag(x, y); };
    canvas->on_release = [this] { on_mouse_release(); };
    canvas->on_double_click = [this] { on_mouse_double_click(); };
    camera_layout->addWidget(canvas, 0, Qt::AlignLeft | Qt::AlignTop);
    camera_layout->addStretch(1);
    columns->addWidget(camera_box, 0, 0);

    // Control panel.
    auto* controls_box = new QGroupBox("Controls");
    auto* controls_layout = new QVBoxLayout(controls_box);
    controls_layout->setContentsMargins(5, 5, 5, 5);
    control_scroll = new QScrollArea;
    control_scroll->setFrameShape(QFrame::NoFrame);
    control_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    control_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    control_scroll->setWidgetResizable(true);
    control_scroll->setMinimumWidth(280 + control_scroll->verticalScrollBar()->sizeHint().width());
    controls_layout->addWidget(control_scroll);
    columns->addWidget(controls_box, 0, 1);

    auto* content = new QWidget;
    auto* panel = new QVBoxLayout(content);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(0);
    control_scroll->setWidget(content);

    auto add_centered = [panel](QWidget* widget, int gap_above, int gap_below) {
        panel->addSpacing(gap_above);
        panel->addWidget(widget, 0, Qt::AlignHCenter);
        panel->addSpacing(gap_below);
    };
    auto add_separator = [panel](int gap) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(10, 0, 10, 0);
        row->addWidget(separator_line());
        panel->addSpacing(gap);
        panel->addLayout(row);
        panel->addSpacing(gap);
    };

    // 1. Status block.
    auto* status_block = new QWidget;
    auto* status_layout = new QVBoxLayout(status_block);
    status_layout->setContentsMargins(10, 0, 10, 0);
    status_layout->setSpacing(0);
    status_label = new QLabel("Camera: Initializing...");
    status_label->setFont(arial(9, true));
    status_layout->addWidget(status_label);
    calib_status_label = new QLabel;
    calib_status_label->setFont(arial(9));
    if (calibration->is_calibrated()) {
        set_label(calib_status_label, "Camera Cal: ✓ Calibrated", "green");
    } else {
        set_label(calib_status_label, "Camera Cal: ✗ Not Calibrated", "red");
    }
    status_layout->addWidget(calib_status_label);
    scale_status_label = new QLabel;
    scale_status_label->setFont(arial(9));
    if (processor->scale_is_set()) {
        set_label(scale_status_label, "Scale: ✓ Set", "green");
    } else {
        set_label(scale_status_label, "Scale: ✗ Not Set", "red");
    }
    status_layout->addWidget(scale_status_label);
    status_layout->addSpacing(4);
    auto* lens_box = new QCheckBox("Apply Lens Correction to Loaded Images");
    lens_box->setChecked(apply_lens_correction_to_loaded.get());
    QObject::connect(lens_box, &QCheckBox::toggled, root,
                     [this](bool on) { apply_lens_correction_to_loaded.set(on); });
    apply_lens_correction_to_loaded.on_change([lens_box](bool on) { lens_box->setChecked(on); });
    status_layout->addWidget(lens_box);
    panel->addSpacing(5);
    panel->addWidget(status_block);
    panel->addSpacing(5);

    // 2-4. Camera selector.
    add_separator(10);
    add_centered(new QLabel("Camera:"), 2, 2);
    camera_combo = new QComboBox;
    camera_combo->addItems({"0", "1", "2"});
    camera_combo->setEditable(false);
    camera_combo->setMinimumWidth(chars_wide(camera_combo, 10));
    QObject::connect(camera_combo, &QComboBox::activated, root,
                     [this](int row) { change_camera(row); });
    add_centered(camera_combo, 0, 0);

    // 5-12. Image adjustments.
    add_separator(10);
    auto* adjustments = new QLabel("Image Adjustments");
    adjustments->setFont(arial(9, true));
    add_centered(adjustments, 5, 2);

    auto slider_row = [&](const char* caption, int minimum, int maximum, int position,
                          const QString& value_text, QSlider*& slider, QLabel*& value_label,
                          int side_gap, auto handler) {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(side_gap, 0, side_gap, 0);
        auto* caption_label = new QLabel(caption);
        caption_label->setFixedWidth(chars_wide(caption_label, 10));
        layout->addWidget(caption_label);
        slider = new QSlider(Qt::Horizontal);
        slider->setRange(minimum, maximum);
        slider->setValue(position);
        layout->addWidget(slider, 1);
        value_label = new QLabel(value_text);
        value_label->setFixedWidth(chars_wide(value_label, 4));
        layout->addWidget(value_label);
        QObject::connect(slider, &QSlider::valueChanged, root, handler);
        panel->addSpacing(2);
        panel->addWidget(row);
        panel->addSpacing(2);
    };
    slider_row("Brightness:", -100, 100, brightness, QString::number(brightness), brightness_slider,
               brightness_label, 10, [this](int position) { on_brightness_change(position); });
    // The contrast slider works in hundredths: 50 to 300 stands for 0.5 to 3.0.
    slider_row("Contrast:", 50, 300, static_cast<int>(std::lround(contrast * 100)),
               QString::fromStdString(format_fixed(contrast, 1)), contrast_slider, contrast_label,
               10, [this](int position) { on_contrast_change(position / 100.0); });
    slider_row("Focus:", 0, 255, focus, QString::number(focus), focus_slider, focus_label, 10,
               [this](int position) { on_focus_change(position); });
    slider_row("Exposure:", -13, -1, -6, "-6", exposure_slider, exposure_label, 0,
               [this](int position) { on_exposure_change(position); });
    auto* hint = new QLabel("(Lower = darker, faster shutter)");
    hint->setFont(arial(7));
    hint->setStyleSheet("color: grey;");
    add_centered(hint, 0, 0);
    auto* reset_button = new QPushButton("Reset Image");
    QObject::connect(reset_button, &QPushButton::clicked, root,
                     [this] { reset_image_adjustments(); });
    add_centered(reset_button, 2, 2);

    // 13-18. Scan controls.
    add_separator(10);
    mode_label = new QLabel("Scan Mode");
    mode_label->setFont(arial(10, true));
    mode_label->setStyleSheet("color: blue;");
    add_centered(mode_label, 5, 5);

    capture_btn = new QPushButton("📷 Capture Image");
    enlarge(capture_btn, 20, 10);
    QObject::connect(capture_btn, &QPushButton::clicked, root, [this] { capture_image(); });
    add_centered(capture_btn, 10, 10);

    process_btn = new QPushButton("⚙️ Process Image");
    enlarge(process_btn, 20, 5);
    process_btn->setEnabled(false);
    QObject::connect(process_btn, &QPushButton::clicked, root, [this] { process_image(); });
    add_centered(process_btn, 5, 5);

    auto* view_row = new QWidget;
    auto* view_layout = new QHBoxLayout(view_row);
    view_layout->setContentsMargins(0, 0, 0, 0);
    view_btn = new QPushButton("View Capture");
    view_processed_btn = new QPushButton("View Processed");
    for (QPushButton* button : {view_btn, view_processed_btn}) {
        button->setMinimumWidth(chars_wide(button, 12));
        button->setEnabled(false);
        view_layout->addSpacing(2);
        view_layout->addWidget(button);
        view_layout->addSpacing(2);
    }
    QObject::connect(view_btn, &QPushButton::clicked, root, [this] { view_last_capture(); });
    QObject::connect(view_processed_btn, &QPushButton::clicked, root, [this] { view_processed(); });
    add_centered(view_row, 5, 5);

    export_btn = new QPushButton("📁 Export to DXF");
    export_btn->setMinimumWidth(chars_wide(export_btn, 25) + 10);
    export_btn->setMinimumHeight(export_btn->sizeHint().height() + 5);
    export_btn->setEnabled(false);
    QObject::connect(export_btn, &QPushButton::clicked, root, [this] { export_dxf(); });
    add_centered(export_btn, 10, 10);

    // 19-20. Information box.
    add_separator(15);
    auto* info_box = new QGroupBox("Information");
    auto* info_layout = new QVBoxLayout(info_box);
    info_layout->setContentsMargins(10, 10, 10, 10);
    counter_label = new QLabel("Images captured: 0");
    counter_label->setFont(arial(9));
    info_layout->addWidget(counter_label);
    save_path_label =
        new QLabel(QString::fromStdString(std::filesystem::absolute(output_dir).string()));
    save_path_label->setFont(arial(8));
    save_path_label->setWordWrap(true);
    save_path_label->setFixedWidth(200);
    // A path has few spaces; give the wrapped lines their full height so the
    // box does not clip them.
    save_path_label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
    save_path_label->setMinimumHeight(save_path_label->heightForWidth(200));
    info_layout->addSpacing(5);
    info_layout->addWidget(save_path_label);
    info_layout->addSpacing(5);
    auto* info_row = new QHBoxLayout;
    info_row->setContentsMargins(10, 0, 10, 0);
    info_row->addWidget(info_box);
    panel->addSpacing(5);
    panel->addLayout(info_row);
    panel->addSpacing(5);

    // 21. Exit.
    auto* exit_button = new QPushButton("Exit");
    QObject::connect(exit_button, &QPushButton::clicked, root, [this] { on_closing(); });
    add_centered(exit_button, 20, 20);
    panel->addStretch(1);

    qApp->installEventFilter(new PanelWheelScroller(control_scroll, root));
}

}  // namespace orvelle
