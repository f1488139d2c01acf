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
#include <QKeySequence>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>
#include <functional>

#include "app/camera_app.h"
#include "app/camera_view.h"
#include "app/fitted_text_area.h"
#include "app/status_texts.h"
#include "gui/widget_style.h"
#include "support/number_format.h"
#include "support/path_text.h"

namespace orvelle {

namespace {

// Width of n average characters of the widget's font.
int chars_wide(const QWidget* widget, int n) {
    // Uses the font the widget has at the moment of the call, so set a label's font first. The 8
    // added pixels are slack: at an average of 6 pixels per character, n = 10 gives 68.
    return widget->fontMetrics().averageCharWidth() * n + 8;
}

// A button that much larger than its text needs.
void enlarge(QPushButton* button, int across, int down) {
    // The size hint depends on the button's text and font, so both must be set before this call. A
    // hint of 120 x 24 with 20 and 10 gives a minimum of 140 x 34; the layout may still make the
    // button larger.
    const QSize hint = button->sizeHint();
    button->setMinimumSize(hint.width() + across, hint.height() + down);
}

// Scrolls the control panel for every wheel turn over the main window: one
// notch scrolls one tenth of the panel's visible height. Other windows (the
// corner picker, help) keep their wheel to themselves.
class PanelWheelScroller final : public QObject {
  public:
    // The panel is only pointed to, not owned, and `parent` deletes the filter.
    PanelWheelScroller(QScrollArea* panel, QObject* parent) : QObject(parent), panel_(panel) {}

  protected:
    // Installed on the application, this sees the events of every object in the program. Returning
    // true swallows an event, false lets it go on to its target.
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The widget test has to come before the casts below: wheel events also reach objects that
        // are not widgets, such as the native window object.
        if (event->type() != QEvent::Wheel || !watched->isWidgetType()) return false;
        if (panel_ == nullptr || static_cast<QWidget*>(watched)->window() != panel_->window())
            return false;
        // The type test above makes this cast valid.
        auto* wheel = static_cast<QWheelEvent*>(event);
        // Qt delivers one event per widget up the parent chain when a child
        // ignores it; act only on the first delivery.
        if (wheel == last_event_ && wheel->timestamp() == last_timestamp_)
            return inside_panel(watched);
        // Remembered only for the comparison above. The address alone would not do, since a later
        // event can be built at the same place; the timestamp tells the two apart.
        last_event_ = wheel;
        last_timestamp_ = wheel->timestamp();
        // One notch is 120 units, positive when turned away from the user, while a scroll bar's
        // value grows downwards, hence the minus. A delta of -240 gives 2 units down; a delta of
        // 60 gives 0 and moves nothing.
        const int units = -wheel->angleDelta().y() / 120;  // truncated toward zero
        if (units != 0 && panel_ != nullptr) {
            QScrollBar* bar = panel_->verticalScrollBar();
            // A visible height of 450 makes a notch 45 pixels, so two notches move 90. The lower
            // bound of 1 keeps a panel under 10 pixels high moving at all.
            const int unit = std::max(1, panel_->viewport()->height() / 10);
            // The scroll bar clamps the value to its own range, so no check for the top or bottom
            // end is needed.
            bar->setValue(bar->value() + units * unit);
        }
        // The panel's own scrolling would move it a second time.
        return inside_panel(watched);
    }

  private:
    // Callers must have checked that `watched` is a widget. A widget does not count as its own
    // ancestor, so the panel itself is tested separately.
    bool inside_panel(QObject* watched) const {
        auto* widget = static_cast<QWidget*>(watched);
        return panel_ != nullptr && (widget == panel_ || panel_->isAncestorOf(widget));
    }

    QScrollArea* panel_;
    // Compared by address, never dereferenced: the event is gone once its delivery ends.
    const QWheelEvent* last_event_ = nullptr;
    quint64 last_timestamp_ = 0;
};

// ----- menus -----

// One menu entry: a command, or a check entry bound to a setting (its `run`
// then follows each toggle). Menus appear in the order of their first entry.
struct MenuEntry {
    // The table below fills these fields by position, so a new field belongs at the end with a
    // default, or every row has to change. The title includes its "&" and is compared as written.
    const char* menu;
    const char* text;
    // May be empty for a check entry only. A plain entry calls it without a test, and calling an
    // empty std::function throws.
    std::function<void(CameraApp&)> run;
    bool separator_before = false;
    // Not null makes this a check entry. Being a pointer to a member, it names the setting without
    // needing a CameraApp, so the table can be built before it is tied to one.
    ToolkitVariable<bool> CameraApp::*setting = nullptr;
    // Null when no later code needs the action; otherwise create_menus stores the new action in
    // this field of MainWidgets.
    QAction* MainWidgets::*keep = nullptr;  // the field that remembers the entry
    QList<QKeySequence> keys = {};          // the entry's shortcuts
};

// Gives the bare `true` in the table's third optional position a readable name.
constexpr bool kSeparator = true;

// Wraps a page number in the signature `run` expects, so help entries can stand in the table
// beside pointers to member functions. The number is copied into the closure.
std::function<void(CameraApp&)> help_page(int page) {
    return [page](CameraApp& app) { app.show_help_page(page); };
}

// Built on the first call and kept until the program ends. That lifetime matters: the menu actions
// hold references to single entries, so the list must never be rebuilt or changed. Entries of one
// menu must stand together, because create_menus starts a new menu whenever the title differs from
// the one before.
const std::vector<MenuEntry>& menu_entries() {
    using App = CameraApp;
    // "&" marks each entry's mnemonic, unique within its menu.
    static const std::vector<MenuEntry> entries = {
        {"&File",
         "&Open Image...",
         &App::open_image,
         false,
         nullptr,
         nullptr,
         {QKeySequence(Qt::CTRL | Qt::Key_O)}},
        {"&File",
         "&Import Photo...",
         &App::import_photo,
         false,
         nullptr,
         nullptr,
         {QKeySequence(Qt::CTRL | Qt::Key_I)}},
        {"&File",
         "E&xit",
         &App::exit_program,
         kSeparator,
         nullptr,
         nullptr,
         {QKeySequence(Qt::CTRL | Qt::Key_Q)}},

        {"&Calibration", "&Print Calibration Pattern (8.5×11)", &App::print_pattern_letter},
        {"&Calibration", "Generate &Checkerboard (11×17)", &App::print_pattern_tabloid},
        {"&Calibration", "Generate P&erspective Pattern (11×17)",
         &App::generate_perspective_pattern},
        {"&Calibration", "Generate ChArUco &Board (8.5×11)", &App::print_charuco_letter},
        {"&Calibration", "Generate ChArUc&o Board (11×17)", &App::print_charuco_tabloid},
        {"&Calibration", "Generate Grid Patter&n (11×17)", &App::generate_grid_pattern},
        {"&Calibration", "&Start Camera Calibration", &App::start_calibration, kSeparator},
        {"&Calibration", "&Run Camera Calibration", &App::run_calibration},
        {"&Calibration", "Calibrate Lens from P&hotos...", &App::calibrate_lens_from_photos},
        {"&Calibration", "Spatial &Grid Calibration (Beta)", &App::spatial_calibration_wizard,
         kSeparator},
        {"&Calibration", "C&lear Spatial Calibration (Beta)", &App::clear_spatial_calibration},
        {"&Calibration", "Set Sc&ale (Pixels to Inches)", &App::set_scale, kSeparator},
        {"&Calibration", "Adjust Scale from &DXF", &App::adjust_scale_from_dxf},
        {"&Calibration", "Set Scale &Multiplier", &App::set_scale_multiplier},
        {"&Calibration", "Adjust &Y Multiplier", &App::adjust_y_multiplier},
        {"&Calibration", "Set&up Perspective Correction", &App::setup_perspective_correction,
         kSeparator},
        {"&Calibration", "Clear Perspective Correc&tion", &App::clear_perspective_correction},
        {"&Calibration", "&View Calibration Status", &App::show_calibration_status, kSeparator},
        {"&Calibration", "Apply Lens Correction to Loaded &Images", nullptr, kSeparator,
         &App::apply_lens_correction_to_loaded},

        {"&Processing", "Processing &Settings", &App::show_settings},
        {"&Processing",
         "&Process Image",
         &App::process_image,
         false,
         nullptr,
         &MainWidgets::process_action,
         {QKeySequence(Qt::CTRL | Qt::Key_P)}},
        {"&Processing",
         "&Export to DXF",
         &App::export_dxf,
         kSeparator,
         nullptr,
         &MainWidgets::export_action,
         {QKeySequence(Qt::CTRL | Qt::Key_E)}},
        {"&Processing", "&Inspect Against Drawing...", &App::inspect_against_drawing},
        {"&Processing", "Skip &Dialogs (auto-open folder, no confirmations)", &App::save_app_prefs,
         kSeparator, &App::skip_dialogs},

        {"P&resets", "Save Current as &Default", &App::save_current_as_default},
        {"P&resets", "Save Current as &New Preset...", &App::save_current_as_preset, kSeparator},
        {"P&resets", "&Load / Manage Presets...", &App::manage_presets},

        {"&Help",
         "&Getting Started",
         help_page(0),
         false,
         nullptr,
         nullptr,
         {QKeySequence(Qt::Key_F1)}},
        {"&Help", "&Camera Calibration Guide", help_page(1)},
        {"&Help", "&Scale Calibration Guide", help_page(2)},
        {"&Help", "&Perspective Correction Guide", help_page(3)},
        {"&Help", "P&rocessing Settings Guide", help_page(4), kSeparator},
        {"&Help", "Controls Re&ference", help_page(5)},
        {"&Help", "&Troubleshooting", help_page(6), kSeparator},
        {"&Help", "&About", help_page(7), kSeparator},
    };
    return entries;
}

// Ties the action and the setting together in both directions: a toggle writes the setting, and a
// change of the setting moves the check mark. This cannot go round in circles, as QAction emits
// `toggled` only when its state really changes.
QAction* add_check_entry(CameraApp& app, QMenu* menu, const MenuEntry& entry) {
    ToolkitVariable<bool>& setting = app.*entry.setting;
    QAction* action = menu->addAction(entry.text);
    action->setCheckable(true);
    // Set before the connection is made, so showing the stored value neither writes the setting
    // nor runs the command.
    action->setChecked(setting.get());
    QObject::connect(action, &QAction::toggled, app.root, [&app, &setting, &entry](bool on) {
        // The setting is written first, so the command already finds the new value; the entry for
        // skipping dialogs relies on this order when it calls save_app_prefs.
        setting.set(on);
        // The lens correction entry has no command. Its follow-up work hangs on the setting
        // itself, in add_status_block.
        if (entry.run) entry.run(app);
    });
    // Keeps the check mark right when something other than this entry changes the setting, such as
    // the check box in the control panel.
    setting.on_change([action](bool on) { action->setChecked(on); });
    return action;
}

void create_menus(CameraApp& app) {
    QMenuBar* bar = app.root->menuBar();
    QMenu* menu = nullptr;
    for (const MenuEntry& entry : menu_entries()) {
        // Only the menu made last is compared. With titles File, File, Help this makes two menus;
        // File, Help, File would make three.
        if (menu == nullptr || menu->title() != entry.menu) {
            menu = bar->addMenu(entry.menu);
            menu->setTearOffEnabled(false);
            if (menu->title() == "&Processing") app.widgets().process_menu = menu;
        }
        if (entry.separator_before) menu->addSeparator();
        // A plain entry refreshes the status bar after its command; a check entry does not. Both
        // closures keep a reference to the table's entry, which is why the table has to be static.
        QAction* action = entry.setting != nullptr
                              ? add_check_entry(app, menu, entry)
                              : menu->addAction(entry.text, app.root, [&app, &entry] {
                                    entry.run(app);
                                    app.update_status_bar();
                                });
        if (entry.keep != nullptr) app.widgets().*entry.keep = action;
        // An entry without keys is left alone, so its action has no shortcut.
        if (!entry.keys.isEmpty()) action->setShortcuts(entry.keys);
        // The recently opened images follow the entry that opens one.
        if (QString(entry.text) == "&Open Image...") {
            // Found by the entry's exact text, mnemonic included, so rewording "&Open Image..." in
            // the table means changing the comparison too. The list is filled once now and again
            // each time the submenu is about to open.
            app.widgets().recent_menu = menu->addMenu("Open &Recent");
            QObject::connect(app.widgets().recent_menu, &QMenu::aboutToShow, app.root,
                             [&app] { app.fill_recent_menu(); });
            app.fill_recent_menu();
        }
    }
    // Nothing to process before a picture, nor to export before a run.
    app.widgets().process_action->setEnabled(false);
    // The loop has filled both action pointers through `keep`. If either table row lost that
    // field, the pointer would still be null here.
    app.widgets().export_action->setEnabled(false);
}

// ----- camera panel -----

QString view_mode_tip(const std::string& mode) {
    // The mode is compared by its text, and anything but the first two falls through to the result
    // picture's tip.
    if (mode == kLiveCamera) return "Show the camera's live picture";
    if (mode == kLoadedImage) return "Show the current image: the last capture or opened file";
    return "Show the result picture of the last processing run";
}

// Shares the combo box's item data with the ResultPanels values, so it must differ from all of
// them.
constexpr int kDrawingChoice = -1;

// Which panels of the result picture the processed view shows.
QComboBox* build_panel_choice(CameraApp& app) {
    // Made without a parent; adding it to the layout later gives it one, which then deletes it.
    app.widgets().panel_choice = new QComboBox;
    // The drawing an export would write, over the photo it was traced from.
    app.widgets().panel_choice->addItem("Drawing over Photo", kDrawingChoice);
    const std::pair<const char*, ResultPanels> choices[] = {
        {"All panels", ResultPanels::all},
        {"Original", ResultPanels::original},
        {"Processed", ResultPanels::processed},
        {"Detected Edges", ResultPanels::edges},
    };
    for (const auto& [text, panels] : choices) {
        // Each row carries its panel value as data, so code looks rows up by value and their order
        // on screen can change freely.
        app.widgets().panel_choice->addItem(text, static_cast<int>(panels));
    }
    // The row is found through its data. With `show_drawing` set, the lookup is for -1 and gives
    // row 0; otherwise it gives the row of the remembered panel.
    app.widgets().panel_choice->setCurrentIndex(app.widgets().panel_choice->findData(
        app.show_drawing ? kDrawingChoice : static_cast<int>(app.result_panels)));
    app.widgets().panel_choice->setToolTip(
        "What the result view shows: the drawing the export writes over the photo, with each "
        "part's and hole's size; or the result panels, all three laid out to fill the view, or "
        "one of them as large as the view allows");
    // Sets the state for the mode at start only; the `view_mode` listener in build_view_selector
    // keeps it up to date afterwards.
    app.widgets().panel_choice->setEnabled(app.view_mode.get() == kProcessedImage);
    // `activated` fires for the user's choice only, so setting the index from code does not redraw
    // the view.
    QObject::connect(app.widgets().panel_choice, &QComboBox::activated, app.root, [&app](int row) {
        const int chosen = app.widgets().panel_choice->itemData(row).toInt();
        app.show_drawing = chosen == kDrawingChoice;
        // The mode needs no test here, because the box can only be used while the processed view
        // shows. The label is made after this box, which is fine since the pointer is read when
        // the choice is made.
        app.widgets().measure_label->setVisible(app.show_drawing);
        // Choosing the drawing leaves `result_panels` alone, so the last panel choice is not lost.
        // The cast is valid only because -1 has been ruled out.
        if (!app.show_drawing) app.result_panels = static_cast<ResultPanels>(chosen);
        app._refresh_static_view(true);
    });
    return app.widgets().panel_choice;
}

// "Showing:" and the three view mode buttons, bound to `view_mode`, and the
// choice of result panels.
QHBoxLayout* build_view_selector(CameraApp& app, QWidget* owner) {
    // The row belongs to the layout it is added to, whereas the button group is no widget and
    // needs `owner` to delete it.
    auto* row = new QHBoxLayout;
    auto* showing = new QLabel("Showing:");
    showing->setFont(arial(9, true));
    row->addWidget(showing);
    row->addSpacing(10);
    // A button group is exclusive by default: checking one button unchecks the others.
    app.widgets().view_selector = new QButtonGroup(owner);
    for (const char* mode : {kLiveCamera, kLoadedImage, kProcessedImage}) {
        // The label is the mode's own text, and the listener below finds the button by comparing
        // the two. Giving a button another wording would stop it from following the mode.
        auto* radio = new QRadioButton(mode);
        radio->setToolTip(view_mode_tip(mode));
        // A narrow window never cuts a label short.
        radio->setMinimumWidth(radio->sizeHint().width());
        radio->setChecked(app.view_mode.get() == mode);
        app.widgets().view_selector->addButton(radio);
        row->addWidget(radio);
        row->addSpacing(5);
        // `clicked` comes from the user, not from setChecked, so the listener below can move the
        // mark without running on_view_mode_change again.
        QObject::connect(radio, &QRadioButton::clicked, app.root, [&app, mode] {
            app.view_mode.set(mode);
            app.on_view_mode_change();
        });
    }
    // Follows changes of mode that do not come from a click. An exclusive group ignores unchecking
    // its checked button, so it is the setChecked(true) on the matching button that moves the
    // mark.
    app.view_mode.on_change([&app](const std::string& mode) {
        for (QAbstractButton* radio : app.widgets().view_selector->buttons()) {
            radio->setChecked(radio->text().toStdString() == mode);
        }
        // `panel_choice` is created a few lines further down, so the mode must not change before
        // this function has finished.
        app.widgets().panel_choice->setEnabled(mode == kProcessedImage);
    });
    row->addStretch(1);
    row->addWidget(build_panel_choice(app));
    return row;
}

QGroupBox* build_camera_panel(CameraApp& app) {
    auto* box = new QGroupBox("Camera View");
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addLayout(build_view_selector(app, box));
    layout->addSpacing(8);
    app.widgets().canvas = new CameraView;
    // The view knows nothing of the program: its mouse events leave through these callbacks, which
    // hold `app` by reference, so `app` must live as long as the view can send events.
    app.widgets().canvas->on_wheel = [&app](int x, int y, int delta) {
        app.on_mouse_wheel(x, y, delta);
    };
    app.widgets().canvas->on_press = [&app](int x, int y) { app.on_mouse_press(x, y); };
    app.widgets().canvas->on_drag = [&app](int x, int y) { app.on_mouse_drag(x, y); };
    app.widgets().canvas->on_release = [&app] { app.on_mouse_release(); };
    app.widgets().canvas->on_double_click = [&app] { app.on_mouse_double_click(); };
    app.widgets().canvas->on_hover = [&app](int x, int y) { app.on_view_hover(x, y); };
    app.widgets().canvas->on_right_click = [&app] { app.on_view_right_click(); };
    // Only a still view is drawn again for the new size; in live mode a resize asks for nothing.
    app.widgets().canvas->on_resized = [&app] {
        if (app.view_mode.get() != kLiveCamera) app._refresh_static_view(true);
    };
    // The stretch of 1 gives the view the spare height; the selector row and the readout keep
    // their own.
    layout->addWidget(app.widgets().canvas, 1);
    app.widgets().measure_label = new QLabel(kMeasureHint);
    app.widgets().measure_label->setFont(arial(9));
    app.widgets().measure_label->setWordWrap(true);
    // Ignoring the text's width lets a long readout wrap inside the column instead of forcing the
    // window wider.
    app.widgets().measure_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    app.widgets().measure_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    app.widgets().measure_label->setVisible(false);
    // The readout needs both conditions: the processed view and the drawing in it. This listener
    // covers changes of mode, and the panel choice covers switching between drawing and panels
    // within that view.
    app.view_mode.on_change([&app](const std::string& mode) {
        app.widgets().measure_label->setVisible(mode == kProcessedImage && app.show_drawing);
    });
    layout->addWidget(app.widgets().measure_label);
    return box;
}

// ----- control panel -----

// The panel's column: items top to bottom with the gaps between them.
class PanelColumn {
  public:
    // Only borrows the layout, so a PanelColumn can be a short-lived local while the items it adds
    // stay.
    explicit PanelColumn(QVBoxLayout* layout) : layout_(layout) {}

    // Gaps of neighbours add up, they do not merge: a separator with gap 10 followed by a widget
    // with 5 above leaves 15 pixels. Centring also keeps the widget at its preferred width instead
    // of filling the column.
    void add_centered(QWidget* widget, int gap_above, int gap_below) {
        layout_->addSpacing(gap_above);
        layout_->addWidget(widget, 0, Qt::AlignHCenter);
        layout_->addSpacing(gap_below);
    }
    void add_full_width(QWidget* widget, int gap) {
        layout_->addSpacing(gap);
        layout_->addWidget(widget);
        layout_->addSpacing(gap);
    }
    void add_full_width(QLayout* row, int gap) {
        layout_->addSpacing(gap);
        layout_->addLayout(row);
        layout_->addSpacing(gap);
    }
    // A horizontal line with a side gap of 10.
    void add_separator(int gap) {
        // The line sits in a row of its own because only a layout can give it the side margins.
        auto* row = new QHBoxLayout;
        row->setContentsMargins(10, 0, 10, 0);
        row->addWidget(separator_line());
        add_full_width(row, gap);
    }
    // Takes up the spare height, so the items stay together at the top of a tall panel.
    void add_stretch() { layout_->addStretch(1); }

  private:
    QVBoxLayout* layout_;
};

void add_status_block(CameraApp& app, PanelColumn& column) {
    auto* block = new QWidget;
    auto* lines = new QVBoxLayout(block);
    lines->setContentsMargins(10, 0, 10, 0);
    lines->setSpacing(0);
    app.widgets().status_label = new QLabel("Camera: Initializing...");
    app.widgets().status_label->setFont(arial(9, true));
    lines->addWidget(app.widgets().status_label);
    app.widgets().calib_status_label = new QLabel;
    app.widgets().calib_status_label->setFont(arial(9));
    app.show_lens_status();
    lines->addWidget(app.widgets().calib_status_label);
    app.widgets().scale_status_label = new QLabel;
    app.widgets().scale_status_label->setFont(arial(9));
    // Worked out once for the start, from where the scale came from and whether the processor has
    // one set.
    const ScaleLabel scale =
        scale_label(app.scale_source, app.workspace().processor->scale_is_set());
    set_label(app.widgets().scale_status_label, scale.text, scale.colour);
    lines->addWidget(app.widgets().scale_status_label);
    // A long status (a lens calibration naming its warnings) wraps instead
    // of widening the column past the panel, which would cut the buttons.
    for (QLabel* label : {app.widgets().status_label, app.widgets().calib_status_label,
                          app.widgets().scale_status_label}) {
        label->setWordWrap(true);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    lines->addSpacing(4);
    // A second control for the setting that the Calibration menu also shows as a check entry;
    // either one follows the other through the setting.
    auto* lens_box = new QCheckBox("Apply Lens Correction to Loaded Images");
    lens_box->setToolTip(
        "Correct the lens distortion of opened image files too (on or off); captures are "
        "always corrected once the camera is calibrated");
    lens_box->setChecked(app.apply_lens_correction_to_loaded.get());
    QObject::connect(lens_box, &QCheckBox::toggled, app.root,
                     [&app](bool on) { app.apply_lens_correction_to_loaded.set(on); });
    // The follow-up is attached to the setting, not to the box, so it is the same whether the
    // change came from the box or the menu. Setting the box to a state it already has emits
    // nothing.
    app.apply_lens_correction_to_loaded.on_change([&app, lens_box](bool on) {
        lens_box->setChecked(on);
        app.on_lens_correction_tick();
    });
    lines->addWidget(lens_box);
    column.add_full_width(block, 5);
}

void add_camera_selector(CameraApp& app, PanelColumn& column) {
    column.add_separator(10);
    column.add_centered(new QLabel("Camera:"), 2, 2);
    app.widgets().camera_combo = new QComboBox;
    // The row number is passed on as the camera number, so the items must stay in order from 0
    // without gaps.
    app.widgets().camera_combo->addItems({"0", "1", "2"});
    app.widgets().camera_combo->setEditable(false);
    app.widgets().camera_combo->setToolTip(
        "Which camera to use: 0, 1 or 2 (0 is the first one found)");
    app.widgets().camera_combo->setMinimumWidth(chars_wide(app.widgets().camera_combo, 10));
    // Reacts to the user's choice only; the first row becoming current while the box is filled
    // does not switch cameras.
    QObject::connect(app.widgets().camera_combo, &QComboBox::activated, app.root,
                     [&app](int row) { app.change_camera(row); });
    column.add_centered(app.widgets().camera_combo, 0, 0);
}

// One slider row: caption, slider and value label.
struct SliderRow {
    const char* caption;
    int minimum;
    int maximum;
    // In the slider's own steps, which for contrast are hundredths and not the value shown.
    int position;
    QString value_text;
    const char* tip;
    // Says which fields of MainWidgets receive the new slider and its value label, so one function
    // can build every row.
    QSlider* MainWidgets::*slider;
    QLabel* MainWidgets::*value_label;
    int side_gap;
    std::function<void(CameraApp&, int)> on_move;
};

void add_slider_row(CameraApp& app, PanelColumn& column, const SliderRow& slider_row) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(slider_row.side_gap, 0, slider_row.side_gap, 0);
    auto* caption_label = new QLabel(slider_row.caption);
    caption_label->setFixedWidth(chars_wide(caption_label, 10));
    layout->addWidget(caption_label);
    // A reference to the field itself, so the assignment below also stores the slider in
    // MainWidgets.
    QSlider*& slider = app.widgets().*slider_row.slider;
    slider = new QSlider(Qt::Horizontal);
    // The range must come before the value. A new slider runs from 0 to 99 and clamps, so an
    // exposure of -6 set first would turn into 0 and a contrast of 150 into 99.
    slider->setRange(slider_row.minimum, slider_row.maximum);
    slider->setValue(slider_row.position);
    slider->setToolTip(slider_row.tip);
    layout->addWidget(slider, 1);
    QLabel*& value_label = app.widgets().*slider_row.value_label;
    value_label = new QLabel(slider_row.value_text);
    // A fixed width keeps the slider from changing length when the value goes from "0" to "-100".
    value_label->setFixedWidth(chars_wide(value_label, 4));
    layout->addWidget(value_label);
    // Connected after the starting value is set, so building the row does not call the handler.
    // The handler is copied because the row descriptions are gone once the panel is built.
    QObject::connect(
        slider, &QSlider::valueChanged, app.root,
        [&app, on_move = slider_row.on_move](int position) { on_move(app, position); });
    column.add_full_width(row, 2);
}

void add_image_adjustments(CameraApp& app, PanelColumn& column) {
    column.add_separator(10);
    auto* heading = new QLabel("Image Adjustments");
    heading->setFont(arial(9, true));
    column.add_centered(heading, 5, 2);

    using App = CameraApp;
    // Filled by position, in the order of SliderRow's fields. Contrast is rounded, not cut: 1.15 *
    // 100 comes out just below 115 in floating point, and a plain cast would give 114. Going back,
    // position 137 reaches the handler as 1.37. Exposure starts at a fixed -6, not from the
    // settings.
    const SliderRow rows[] = {
        {"Brightness:", -100, 100, app.settings().brightness,
         QString::number(app.settings().brightness),
         "Brighten or darken captures and the live picture: -100 to 100, 0 leaves it as is",
         &MainWidgets::brightness_slider, &MainWidgets::brightness_label, 10,
         [](App& a, int position) { a.on_brightness_change(position); }},
        // The contrast slider works in hundredths: 50 to 300 stands for 0.5 to 3.0.
        {"Contrast:", 50, 300, static_cast<int>(std::lround(app.settings().contrast * 100)),
         QString::fromStdString(format_fixed(app.settings().contrast, 1)),
         "Spread or flatten the greys of captures and the live picture: 0.5 to 3.0, 1.0 leaves "
         "it as is",
         &MainWidgets::contrast_slider, &MainWidgets::contrast_label, 10,
         [](App& a, int position) { a.on_contrast_change(position / 100.0); }},
        {"Focus:", 0, 255, app.settings().focus, QString::number(app.settings().focus),
         "The camera's manual focus: 0 to 255 (which end is near depends on the camera)",
         &MainWidgets::focus_slider, &MainWidgets::focus_label, 10,
         [](App& a, int position) { a.on_focus_change(position); }},
        {"Exposure:", -13, -1, -6, "-6",
         "The camera's exposure: -13 (darkest, fastest shutter) to -1 (brightest)",
         &MainWidgets::exposure_slider, &MainWidgets::exposure_label, 0,
         [](App& a, int position) { a.on_exposure_change(position); }},
    };
    for (const SliderRow& row : rows) add_slider_row(app, column, row);

    auto* hint = new QLabel("(Lower = darker, faster shutter)");
    hint->setFont(arial(7));
    hint->setStyleSheet("color: grey;");
    column.add_centered(hint, 0, 0);
    auto* reset_button = new QPushButton("Reset Image");
    reset_button->setToolTip("Put brightness (0), contrast (1.0) and exposure (-6) back");
    QObject::connect(reset_button, &QPushButton::clicked, app.root,
                     [&app] { app.reset_image_adjustments(); });
    column.add_centered(reset_button, 2, 2);
}

void add_scan_controls(CameraApp& app, PanelColumn& column) {
    column.add_separator(10);
    app.widgets().mode_label = new QLabel("Scan Mode");
    app.widgets().mode_label->setFont(arial(10, true));
    app.widgets().mode_label->setStyleSheet("color: blue;");
    column.add_centered(app.widgets().mode_label, 5, 5);

    app.widgets().capture_btn = new QPushButton("📷 Capture Image");
    enlarge(app.widgets().capture_btn, 20, 10);
    app.widgets().capture_btn->setToolTip(
        "Save the corrected camera picture as the current image (Space "
        "or F5)");
    QObject::connect(app.widgets().capture_btn, &QPushButton::clicked, app.root,
                     [&app] { app.capture_image(); });
    column.add_centered(app.widgets().capture_btn, 10, 10);

    app.widgets().process_btn = new QPushButton("⚙️ Process Image");
    enlarge(app.widgets().process_btn, 20, 5);
    app.widgets().process_btn->setToolTip(
        "Find the part's outline and holes in the current image and "
        "measure them (Ctrl+P)");
    // Starts disabled like the matching menu action, as there is no picture to process yet.
    app.widgets().process_btn->setEnabled(false);
    QObject::connect(app.widgets().process_btn, &QPushButton::clicked, app.root,
                     [&app] { app.process_image(); });
    column.add_centered(app.widgets().process_btn, 5, 5);

    auto* view_row = new QWidget;
    auto* view_layout = new QHBoxLayout(view_row);
    view_layout->setContentsMargins(0, 0, 0, 0);
    app.widgets().view_btn = new QPushButton("View Capture");
    app.widgets().view_btn->setToolTip("Open the current image in the system's picture viewer");
    app.widgets().view_processed_btn = new QPushButton("View Processed");
    app.widgets().view_processed_btn->setToolTip(
        "Open the last processing run's result picture in the system's picture viewer");
    // Both buttons get the same width and start disabled, since there is neither a capture nor a
    // result to open.
    for (QPushButton* button : {app.widgets().view_btn, app.widgets().view_processed_btn}) {
        button->setMinimumWidth(chars_wide(button, 12));
        button->setEnabled(false);
        view_layout->addSpacing(2);
        view_layout->addWidget(button);
        view_layout->addSpacing(2);
    }
    QObject::connect(app.widgets().view_btn, &QPushButton::clicked, app.root,
                     [&app] { app.view_last_capture(); });
    QObject::connect(app.widgets().view_processed_btn, &QPushButton::clicked, app.root,
                     [&app] { app.view_processed(); });
    column.add_centered(view_row, 5, 5);

    app.widgets().export_btn = new QPushButton("📁 Export to DXF");
    // With characters 6 pixels wide this is 25 * 6 + 8 + 10 = 168 pixels, the same at the least
    // whatever the text needs.
    app.widgets().export_btn->setMinimumWidth(chars_wide(app.widgets().export_btn, 25) + 10);
    app.widgets().export_btn->setMinimumHeight(app.widgets().export_btn->sizeHint().height() + 5);
    app.widgets().export_btn->setEnabled(false);
    app.widgets().export_btn->setToolTip(
        "Write the detected outline as a drawing in the chosen unit (Ctrl+E)");
    QObject::connect(app.widgets().export_btn, &QPushButton::clicked, app.root,
                     [&app] { app.export_dxf(); });
    column.add_centered(app.widgets().export_btn, 10, 10);
}

void add_information_box(CameraApp& app, PanelColumn& column) {
    column.add_separator(15);
    auto* box = new QGroupBox("Information");
    auto* lines = new QVBoxLayout(box);
    lines->setContentsMargins(10, 10, 10, 10);
    app.widgets().counter_label = new QLabel("Images captured: 0");
    app.widgets().counter_label->setFont(arial(9));
    lines->addWidget(app.widgets().counter_label);
    // A relative output folder is resolved against the working directory at this moment, so the
    // user sees the full path. The text passes through UTF-8 both ways, which keeps letters
    // outside ASCII intact.
    app.widgets().save_path_label = new QLabel(
        QString::fromStdString(utf8_of(std::filesystem::absolute(path_from_utf8(app.output_dir)))));
    app.widgets().save_path_label->setFont(arial(8));
    app.widgets().save_path_label->setWordWrap(true);
    // The same 200 is used for the height below; change both together. The font and wrapping must
    // be set before that height is asked for, as it depends on them.
    app.widgets().save_path_label->setFixedWidth(200);
    // A path has few spaces; give the wrapped lines their full height so the
    // box does not clip them.
    app.widgets().save_path_label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
    app.widgets().save_path_label->setMinimumHeight(
        app.widgets().save_path_label->heightForWidth(200));
    lines->addSpacing(5);
    lines->addWidget(app.widgets().save_path_label);
    lines->addSpacing(5);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(10, 0, 10, 0);
    row->addWidget(box);
    column.add_full_width(row, 5);
}

// The figures of the last processing run, selectable and copyable. It sits
// below the scrolling panel, so a run's figures show without scrolling, and
// grows with them.
QGroupBox* build_dimensions_box(CameraApp& app) {
    auto* box = new QGroupBox("Dimensions");
    auto* lines = new QVBoxLayout(box);
    lines->setContentsMargins(5, 5, 5, 5);
    // Kept in a local as well, since MainWidgets stores it under its base type QPlainTextEdit.
    auto* text = new FittedTextArea(3, 20);
    app.widgets().dimensions_text = text;
    text->setFont(arial(8));
    text->setPlaceholderText("Process an image to measure the part.");
    text->setToolTip(
        "The last run's measured part: width x height and area in the chosen unit, and each "
        "hole's "
        "diameter or size at its position from the part's lower-left corner");
    lines->addWidget(text);
    app.widgets().copy_dimensions_btn = new QPushButton("Copy Dimensions");
    app.widgets().copy_dimensions_btn->setToolTip("Put the dimensions on the clipboard as text");
    // Nothing to copy until a run has produced figures; the placeholder shows as long as the text
    // is empty.
    app.widgets().copy_dimensions_btn->setEnabled(false);
    QObject::connect(app.widgets().copy_dimensions_btn, &QPushButton::clicked, app.root,
                     [&app] { app.copy_dimensions(); });
    lines->addWidget(app.widgets().copy_dimensions_btn, 0, Qt::AlignHCenter);
    return box;
}

// The framed "Controls" box around a scrolling column of the panel's items.
QGroupBox* build_control_panel(CameraApp& app) {
    auto* box = new QGroupBox("Controls");
    auto* box_layout = new QVBoxLayout(box);
    box_layout->setContentsMargins(5, 5, 5, 5);
    app.widgets().control_scroll = new QScrollArea;
    app.widgets().control_scroll->setFrameShape(QFrame::NoFrame);
    app.widgets().control_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With the bar always shown, the width left for the controls does not jump when the content
    // grows past the visible height.
    app.widgets().control_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Lets the content follow the panel's width; without it the column would keep its own size
    // when the window is widened.
    app.widgets().control_scroll->setWidgetResizable(true);
    // The bar's width is added so that 280 pixels remain for the controls: a 17 pixel bar gives a
    // minimum of 297.
    app.widgets().control_scroll->setMinimumWidth(
        280 + app.widgets().control_scroll->verticalScrollBar()->sizeHint().width());
    box_layout->addWidget(app.widgets().control_scroll, 1);

    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    // With no spacing of the layout's own, the gaps given to PanelColumn are the only ones between
    // items.
    layout->setSpacing(0);
    // The content must have its layout by now, or it would not show. The scroll area takes
    // ownership of it.
    app.widgets().control_scroll->setWidget(content);

    PanelColumn column(layout);
    // The order of these calls is the order on screen from top to bottom.
    add_status_block(app, column);
    add_camera_selector(app, column);
    add_image_adjustments(app, column);
    add_scan_controls(app, column);
    add_information_box(app, column);
    auto* exit_button = new QPushButton("Exit");
    exit_button->setToolTip("Close the camera and end the program (Ctrl+Q)");
    QObject::connect(exit_button, &QPushButton::clicked, app.root, [&app] { app.on_closing(); });
    column.add_centered(exit_button, 20, 20);
    column.add_stretch();
    // Added to the outer box, not to the scrolling content. Having no stretch, it gets the height
    // it asks for and the scroll area gives way.
    box_layout->addWidget(build_dimensions_box(app));
    return box;
}

}  // namespace

// Builds the window once, filling the MainWidgets pointers as it goes. Signals are connected with
// `root` as their context, so they end with the window. The steps depend on each other: the wheel
// filter needs the finished control panel.
void CameraApp::create_widgets() {
    create_menus(*this);

    // Two columns sharing extra width 3 : 1, one row taking all extra height.
    auto* main_frame = new QWidget;
    auto* columns = new QGridLayout(main_frame);
    columns->setContentsMargins(10, 10, 10, 10);
    columns->setColumnStretch(0, 3);
    columns->setColumnStretch(1, 1);
    columns->setRowStretch(0, 1);
    // The window takes ownership of the frame, and through it of the widgets placed in its
    // layouts.
    root->setCentralWidget(main_frame);
    columns->addWidget(build_camera_panel(*this), 0, 0);
    columns->addWidget(build_control_panel(*this), 0, 1);

    // Installed on the application because wheel events go to the widget under the pointer, and a
    // filter on the window alone would not see those. It must come after build_control_panel,
    // which creates the scroll area.
    qApp->installEventFilter(new PanelWheelScroller(ui_.control_scroll, root));
    setup_window_shell();
}

}  // namespace orvelle
