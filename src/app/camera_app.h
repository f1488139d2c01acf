#pragma once

#include <QPointer>
#include <QString>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/arranged_result.h"
#include "app/drawing_measure.h"
#include "app/lens_photo_run.h"
#include "app/live_board_search.h"
#include "app/main_widgets.h"
#include "app/measured_run.h"
#include "app/picture_drawing.h"
#include "app/recent_images.h"
#include "app/shown_picture.h"
#include "app/toolkit_variable.h"
#include "calibration/calibration.h"
#include "calibration/spatial_calibration.h"
#include "camera/camera_device.h"
#include "corrections/correction_chain.h"
#include "corrections/picture_history.h"
#include "export/dxf_exporter.h"
#include "gui/window_pointer.h"
#include "processing/image_processor.h"
#include "processing/subpixel_contour.h"
#include "settings/scale_source.h"
#include "support/config_lock.h"
#include "support/length_unit.h"
#include "support/working_folder.h"
#include "support/zoom.h"
#include "workspace/workspace.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QMainWindow;
class QPlainTextEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QSlider;
class QWidget;

namespace orvelle {

class CameraProbe;
class CameraView;
class CornerPicker;
class InspectionWindow;
class Desktop;
class LensProgressWindow;
class ScaleAdjustmentWindow;
class ScaleMultiplierWindow;
class YMultiplierWindow;
struct CornerPickerProfile;
class Prompts;

// What the application object needs from the outside world; tests pass fakes.
struct AppServices {
    Prompts* prompts = nullptr;
    Desktop* desktop = nullptr;
    // A new, unopened camera handle for each open attempt.
    std::function<std::unique_ptr<CameraDevice>()> make_camera;
    // Folder holding icon.ico; an empty path means no icon.
    QString resource_dir;
    // Tests keep the frame timer from re-arming itself.
    bool run_frame_timer = true;
    // The live view's board search in calibration mode; empty means the lens
    // engine's boards. Runs on the search thread. Tests slow it down.
    LiveBoardSearch::Search board_search;
};

inline constexpr const char* kLiveCamera = "Live Camera";
inline constexpr const char* kLoadedImage = "Loaded Image";
inline constexpr const char* kProcessedImage = "Processed Image";
// The measuring tool's line before a pick.
inline constexpr const char* kMeasureHint =
    "Measure on the drawing: click two points for a distance, three for an angle, holes for a "
    "bolt circle; point at a circle or arc for its size. Right-click clears.";

// The one application object: owns the main window's widgets, the camera, the
// engines and the whole state; every command is one of its operations.
class CameraApp {
    // First, so that it outlives everything that reads it.
    Workspace workspace_;

  public:
    // --- start-up (camera_app.cpp) ---
    CameraApp(QMainWindow* root, AppServices services);
    ~CameraApp();
    CameraApp(const CameraApp&) = delete;
    CameraApp& operator=(const CameraApp&) = delete;

    // --- shell (shell_commands.cpp) ---
    void on_closing();
    void exit_program();

    // --- window shell (window_shell.cpp) ---
    // The status bar's scale, lens and perspective texts from the state now.
    void update_status_bar();
    // The result of the last action, at the left of the status bar.
    void report_action(const QString& text);
    // An export's line, with a link that opens `folder` and the full report
    // shown on hovering.
    void report_export(const QString& text, const QString& folder, const QString& report);
    // The entries of File > Open Recent; files that are gone are disabled.
    void fill_recent_menu();

    // --- image view (image_view.cpp) ---
    void on_view_mode_change();
    // Zoom and pan steps may draw the picture already decoded; every other
    // redraw reads the file.
    void _refresh_static_view(bool reuse_shown_picture = false);
    cv::Mat _crop_to_zoom(const cv::Mat& picture);
    void on_mouse_wheel(int x, int y, int delta);
    void on_mouse_press(int x, int y);
    void on_mouse_drag(int x, int y);
    void on_mouse_release();
    void on_mouse_double_click();
    void view_last_capture();
    void view_processed();

    // --- camera and live feed (camera_feed.cpp) ---
    void start_camera();
    // Opens the chosen camera on a thread of its own; the window stays live
    // and shows "Connecting..." until the camera answers.
    void change_camera(int index);
    bool camera_probe_running() const;
    void on_brightness_change(double value);
    void on_contrast_change(double value);
    void on_focus_change(double value);
    void on_exposure_change(double value);
    void reset_image_adjustments();
    cv::Mat apply_image_adjustments(const cv::Mat& frame) const;
    // The same into `adjusted`, reusing its memory when the size matches.
    void apply_image_adjustments(const cv::Mat& frame, cv::Mat& adjusted) const;
    void update_frame();

    // --- capture and image loading (capture_commands.cpp) ---
    void capture_image();
    void open_image();
    // Opens the file as the current image, as File > Open Image does after
    // its chooser; also used by Open Recent and by dropping a file.
    void open_image_file(const QString& chosen);
    // File > Import Photo: a photograph from the camera, taken as if the
    // camera had just captured it.
    void import_photo();
    // The photo through the capture chain, saved as a capture that becomes
    // the current image; false after the box that says why not. Without
    // `through_perspective` the warp in force is left out (a new target).
    bool import_photo_file(const QString& photo, bool through_perspective = true);
    // A file dropped on the window: imported or opened, as the user chooses
    // where the corrections would change it.
    void open_dropped_file(const QString& path);
    // The corrections a capture gets now.
    Corrections capture_corrections() const;
    // Adjustment, lens undistortion, spatial correction, perspective warp, in
    // that order, each when it applies. Throws when a step fails.
    cv::Mat apply_correction_chain(const cv::Mat& frame) const;
    // After the lens tick changed: an opened current image follows it, and
    // the loaded view shows the picture as the calibration windows take it.
    void on_lens_correction_tick();

    // --- processing run (processing_commands.cpp) ---
    void process_image();
    // Where the camera stands over the board, from the lens calibration and
    // the perspective correction in force.
    CameraPlacement camera_placement() const;
    // After the scale or a multiplier changed: the last run measured again,
    // so its figures are what Export would write; cleared (with the reason
    // in the panel) when the new scale does not hold for its picture.
    void refigure_result();
    // Whether the last run's figures are what Export would write now, at
    // the scale and multipliers in force; true while none are shown.
    bool result_current() const;
    void copy_dimensions();

    // --- the drawing over the photo (drawing_view.cpp) ---
    // The drawing of `contours` at the scale and multipliers now; reads
    // settings only, so a worker can fit it while the window paints.
    std::optional<PictureDrawing> fit_run_drawing(const SubpixelContourList& contours) const;
    // The drawing over the run's photo, made when first needed; empty when
    // there is none.
    const cv::Mat& drawing_view();
    // The measuring tool over the drawing, in view pixels: a click picks, the
    // pointer names the circle or arc it is over, the right button clears.
    void on_view_click(int x, int y);
    void on_view_hover(int x, int y);
    void on_view_right_click();

    // --- export (export_commands.cpp) ---
    void export_dxf();
    // Processing > Inspect Against Drawing...: the last run's part against a DXF.
    void inspect_against_drawing();

    // --- lens calibration (lens_commands.cpp) ---
    void print_pattern_letter();
    void print_pattern_tabloid();
    void generate_perspective_pattern();
    // ChArUco boards: any part of them that shows in a photograph counts.
    void print_charuco_letter();
    void print_charuco_tabloid();
    // The spatial wizard's grid, 1 inch squares on 11 x 17 paper, as a PDF in
    // the calibration images folder.
    void generate_grid_pattern();
    // Writes the PDF into the calibration images folder and tells the user;
    // the pattern type is "checkerboard", "charuco" or "perspective".
    void generate_calibration_pattern(const std::string& paper_size = "letter",
                                      const std::string& pattern_type = "checkerboard");
    void start_calibration();
    // Calibrates from the captured list, or, while it is empty, from the
    // calib_*.png photographs kept in the calibration images folder.
    void run_calibration();
    // Calibration > "Calibrate Lens from Photos...": chosen photographs,
    // calibrated on a thread with progress and a Cancel button; the result
    // is in force as soon as it is reported.
    void calibrate_lens_from_photos();
    void show_calibration_status();
    // The lens line of the control panel: green when calibrated without
    // warnings, orange naming the warnings, red when not calibrated.
    void show_lens_status();
    // One frame as the live view shows it in calibration mode, searched on
    // the spot: drawn corners and a green border when a board is found, else
    // the frame unchanged. (The frame tick searches on its own thread.)
    cv::Mat find_board_for_live_view(const cv::Mat& adjusted);

    // --- spatial calibration (spatial_commands.cpp) ---
    // With a camera: captures the grid, then opens the wizard on it; without
    // one: opens the wizard on the current picture once the user agrees.
    void spatial_calibration_wizard();
    void clear_spatial_calibration();

    // --- scale and perspective (scale_commands.cpp) ---
    void set_scale();
    void adjust_scale_from_dxf();
    void set_scale_multiplier();
    void adjust_y_multiplier();
    void setup_perspective_correction();
    void clear_perspective_correction();
    // Apply actions of the two corner picker uses: corners in placing order
    // (top-left, top-right, bottom-right, bottom-left), sizes in inches.
    void apply_scale(const std::vector<cv::Point2d>& corners, double rect_width,
                     double rect_height);
    // The perspective output is `px_per_inch` dense (100 unless chosen);
    // more than the camera's own density on the rectangle is refused.
    void apply_perspective(const std::vector<cv::Point2d>& corners, double rect_width,
                           double rect_height, double px_per_inch = 100.0);

    // --- settings (settings_commands.cpp) ---
    void show_settings();
    void load_settings();
    // False when the file could not be written (the line is printed and, when
    // asked for, the reason given back).
    bool save_settings(std::string* error = nullptr);
    // Writes only the preferences changed here since they were read or
    // written; the others keep what another program stored meanwhile.
    void save_app_prefs();
    // A new scale and where it came from, saved together under one lock.
    void save_scale_correction(ScaleSource source);
    // How long a save waits for another program writing the config folder.
    std::chrono::milliseconds store_lock_wait = kWindowLockWait;
    void save_current_as_default();
    nlohmann::ordered_json get_current_settings_dict() const;
    // The running settings as a record, and a record put into the running
    // program: fields, processor, and the controls once the window has them.
    SettingsRecord current_settings() const;
    // Puts a settings record into the running program. A key whose value has
    // the wrong type or cannot be used keeps its current value and the other
    // keys still apply; returns one description (naming the key) per such key.
    std::vector<std::string> apply_settings_dict(const nlohmann::ordered_json& settings);
    std::filesystem::path get_settings_file() const;
    std::filesystem::path get_app_prefs_file() const;

    // --- presets (preset_commands.cpp) ---
    void save_current_as_preset();
    void manage_presets();
    // False after the error box, parented to `parent` (the main window when null).
    bool save_presets(const nlohmann::ordered_json& presets, QWidget* parent = nullptr);

    // --- help (help_commands.cpp) ---
    void show_help_page(int page);

    // ===== application state =====
    QMainWindow* root = nullptr;
    std::unique_ptr<CameraDevice> camera;  // the camera handle, absent when null
    bool camera_active = false;
    bool image_lens_corrected = true;
    // The current image is a file the user opened, not a capture: the lens
    // tick decides whether it still owes the lens correction.
    bool current_image_opened = false;
    ToolkitVariable<bool> apply_lens_correction_to_loaded{false};

    bool calibration_mode = false;
    std::vector<std::string> calibration_images;
    // The last lens calibration from chosen photographs, and its window
    // while it runs.
    std::unique_ptr<LensPhotoRun> lens_photo_run;
    QPointer<LensProgressWindow> lens_progress;
    std::optional<std::string> processed_image;
    // The last run's drawing as the export fits it, and that drawing over
    // the run's photo in `drawing_unit`, as the processed view shows it.
    std::optional<PictureDrawing> run_drawing;
    cv::Mat drawing_picture;
    LengthUnit drawing_unit = LengthUnit::inches;
    // The processed view shows the drawing over the photo, not the panels.
    bool show_drawing = true;
    DrawingMeasure measure;
    std::string measure_readout;
    // The part of the shown picture in the view and where it is drawn, as
    // the last redraw placed them.
    cv::Rect view_crop;
    FitPlacement view_fit;
    // The left press, until it has moved far enough to be a drag.
    int click_x = 0;
    int click_y = 0;
    bool click_moved = false;
    // The run's result picture while its file is being written: the view
    // draws it from here until the file is complete.
    cv::Mat result_in_writing;

    // The live tick's adjusted frame, kept between ticks: mapping 48 MB of
    // fresh memory for every 16 MP frame costs more than the adjustment.
    cv::Mat live_adjusted;
    // Calibration mode's board search beside the live view, and what its
    // last finished search saw: drawn on every frame until the next result.
    std::unique_ptr<LiveBoardSearch> live_search;
    std::optional<BoardSighting> live_sighting;

    double zoom_level = 1.0;
    double pan_x = 0.0;
    double pan_y = 0.0;
    bool dragging = false;
    int drag_start_x = 0;
    int drag_start_y = 0;
    ShownPicture shown_picture;
    // The result picture's panels the view shows, and their layout for it.
    ResultPanels result_panels = ResultPanels::all;
    ArrangedResult arranged_result;

    // Drawings, shown figures and typed sizes; stored lengths stay inches.
    LengthUnit units = LengthUnit::inches;
    // The last run's figures, shown again when the unit changes.
    std::optional<MeasuredRun> last_measured;
    std::optional<bool> skip_spatial_correction;
    ToolkitVariable<bool> skip_dialogs{false};
    // The export's last file type (0 lines, 1 closed-outline DXF, 2 SVG) and
    // whether it wrote one drawing per part; kept in app_prefs.json.
    int drawing_type = 0;
    bool drawing_per_part = false;
    // The save chooser's offset field as last typed, for this session only:
    // an allowance from yesterday's job must not grow today's part unseen.
    QString drawing_offset;
    bool drawing_offset_round = false;
    // The folder the last drawing was saved to (empty before the first);
    // kept in app_prefs.json.
    std::string export_dir;
    // The folder photos were last imported or chosen from (empty before);
    // kept in app_prefs.json, where the import and lens choosers open.
    std::string photo_dir;

    // Corner picker state, one picker per use.
    std::vector<cv::Point2d> scale_points;
    std::vector<cv::Point2d> persp_points;
    WindowPointer<CornerPicker> scale_window;
    WindowPointer<CornerPicker> persp_window;
    QPointer<QLabel> scale_info_label;
    QPointer<QLabel> persp_info;
    // The fine-tuning windows, while open.
    WindowPointer<ScaleAdjustmentWindow> adjust_window;
    WindowPointer<ScaleMultiplierWindow> multiplier_window;
    WindowPointer<YMultiplierWindow> y_window;
    WindowPointer<InspectionWindow> inspection_window;

    WorkingFolder folders;
    // Same paths as `folders`, under the names the commands use.
    std::string base_dir, output_dir, calib_dir, processed_dir, dxf_dir, config_dir;

    ToolkitVariable<std::string> view_mode{kLiveCamera};

    RecentImages recent_images;
    ScaleSource scale_source = ScaleSource::built_in;
    // The pictures the scale holds for.
    ScaleBasis scale_basis;

    // The main window's widgets that commands update (null before
    // create_widgets), and the engines, current picture and settings record.
    MainWidgets& widgets() { return ui_; }
    const MainWidgets& widgets() const { return ui_; }

    // The settings record in force, but for the scale and the thresholding
    // keys, which `processor` holds (the settings dialog sets them there),
    // the unit (`units`) and the exposure (its slider once it exists):
    // current_settings() gives the whole record.
    SettingsRecord& settings() { return workspace_.settings; }
    const SettingsRecord& settings() const { return workspace_.settings; }
    Workspace& workspace() { return workspace_; }
    const Workspace& workspace() const { return workspace_; }

    // Seams, for commands and tests.
    Prompts& prompts() const { return *services_.prompts; }
    Desktop& desktop() const { return *services_.desktop; }

    // --- corrections that cannot be used (correction_guard.cpp) ---
    // Why the stored correction chain cannot be used, or nothing.
    std::optional<std::string> broken_chain() const;

    // --- corrections saved by another program (saved_elsewhere.cpp) ---
    // The lens and grid files when last looked at (nullopt: not there); a
    // reload reads them only after they changed.
    std::optional<FileStamp> lens_stamp, grid_stamp;

    // The keys were set again here: their unusable stored values are no
    // longer kept or counted.
    // The scale set again (alone or with the perspective) also ends the stop
    // an unreadable settings record caused.
    void forget_settings_problems(const std::vector<std::string>& keys);

    // Lines of the settings record's correction keys that could not be used
    // at load; their stored values are kept on every save until set again.
    std::vector<std::string> settings_load_problems;
    // The settings as this program last read or wrote them, as JSON text
    // (empty before they were read).
    std::string settings_seen;
    // The preferences of this window as it last read or wrote them, as JSON
    // text: a key that still has this value was not changed here.
    std::string prefs_written;

  private:
    // ===== wiring the commands use among themselves =====
    // --- main window (main_window.cpp) ---
    void create_widgets();

    // --- window shell (window_shell.cpp) ---
    // Status bar, keys without a menu entry, dropped files, placing of
    // windows and the window's first size on the screen.
    void setup_window_shell();
    // Where the processor's scale came from, after a command set it; the
    // status bar follows and the preferences remember it.
    void set_scale_source(ScaleSource source);

    // --- image view (image_view.cpp) ---
    void display_static_image(const std::optional<std::string>& path);
    // Zoom crop, fit and black bars of one decoded picture.
    void draw_static_picture(const cv::Mat& picture);

    // --- camera and live feed (camera_feed.cpp) ---
    bool _try_open_camera(int index);
    // The live view without a camera: a hint where to start instead of black.
    void show_live_placeholder();

    // --- capture and image loading (capture_commands.cpp) ---
    void update_counter();
    // The frame through the capture chain, saved as capture_{timestamp}.png;
    // nothing after the error box when a step or the write failed. An
    // `imported` photo's failure says what to do with photos, not the camera.
    std::optional<std::filesystem::path> store_capture(const cv::Mat& frame,
                                                       bool through_perspective = true,
                                                       bool imported = false);
    // A new current image: its file and the corrections it has been through.
    void set_current_image(const std::string& path, const PictureHistory& history);

    // --- processing run (processing_commands.cpp) ---
    // A new current image makes the last run's contours stale: they go, and
    // both export entries wait for the next run.
    void clear_processing_result();
    // The measured figures of a run in the dimensions panel (a note when it
    // could not be measured), and their text on the clipboard.
    void show_dimensions(const std::optional<MeasuredRun>& run);
    // The part height processing and export work at, or why `thickness`
    // cannot be used with the corrections in force.
    std::variant<std::optional<PartHeight>, std::string> part_height(double thickness) const;
    // The last run measured again at another part thickness: contours,
    // figures and panel. False (with the reason shown) when it cannot be.
    bool remeasure_at_thickness(double thickness);
    // The last run's figures and contours measured again with the scale and
    // multipliers in force at `raised`.
    void measure_again(const std::optional<PartHeight>& raised);

    // --- the drawing over the photo (drawing_view.cpp) ---
    // The last run's drawing at the scale and multipliers now.
    void make_run_drawing();
    // `drawing` becomes the run's, its picture and the picks on the old one gone.
    void show_run_drawing(std::optional<PictureDrawing> drawing);
    // Where a view pixel lies on the picture shown, while the drawing is.
    std::optional<cv::Point2d> view_to_picture(int x, int y) const;
    // The picks drawn over the composed view picture.
    void draw_measure_marks(cv::Mat& composed) const;

    // --- export (export_commands.cpp) ---
    // Where the save chooser opens: the folder last saved to, else dxf_output.
    QString export_start_folder() const;
    // Shows the folder of a written drawing; says so when the desktop cannot.
    void open_export_folder(const QString& folder);

    // --- scale and perspective (scale_commands.cpp) ---
    // Before a new perspective is picked on a picture the warp in force
    // made: offers the target photo imported again without that warp. False
    // when the user gave up on the way.
    bool offer_target_without_old_warp();
    // After a new perspective: the target as future captures will be
    // corrected, saved as a capture and shown.
    void show_corrected_target(const cv::Mat& picked_on, bool picked_through_old_warp,
                               const std::optional<cv::Mat>& old_warp);
    // False after the "No Image" warning when there is no current image file.
    bool _has_current_image(const QString& warning);
    // The dimensions dialog, then the picker on the current image; nothing
    // when the dialog is cancelled or the image cannot be read.
    CornerPicker* _open_corner_picker(const CornerPickerProfile& profile,
                                      std::vector<cv::Point2d>& corners);

    // --- settings (settings_commands.cpp) ---
    void load_app_prefs();
    void read_app_prefs();
    // Writes the settings file; false with the reason when it cannot.
    bool write_settings_file(const std::filesystem::path& file, std::string* reason);
    // Runs `writes` holding the config folder's lock; the reason, with nothing
    // run, when another program held it past store_lock_wait.
    std::optional<std::string> under_config_lock(const std::function<void()>& writes);
    // The warning that a save waited in vain; the change stays in the window.
    void report_config_busy(const std::string& reason);
    // Shows `box` now, or, while the config folder's lock is held, once it
    // is let go: a box waits for the user, and other programs would wait
    // on the lock with it.
    void show_after_config_lock(std::function<void()> box);
    // An error box naming the store and the reason, once per store per run so
    // a slider drag against a read-only file does not raise a box per tick.
    void report_store_write_failure(const std::filesystem::path& file, const std::string& reason);
    void put_settings(const SettingsRecord& record);

    // --- presets (preset_commands.cpp) ---
    std::filesystem::path get_presets_file() const;
    // The presets by name, empty when the file does not exist; nullopt when
    // it exists but cannot be read (the line is printed), so that nothing
    // replaces the unread presets.
    std::optional<nlohmann::ordered_json> load_presets(std::string* error = nullptr);
    // Reads presets.json again under the config folder's lock, applies
    // `change` and writes it back; false after the error box (the file
    // unreadable, not written, or the folder kept busy by another program).
    bool change_presets(const std::function<void(nlohmann::ordered_json&)>& change,
                        QWidget* parent = nullptr);
    // Writes presets.json whole; the reason on failure.
    std::optional<std::string> write_presets(const nlohmann::ordered_json& presets);
    // The box text for a presets file that exists but cannot be read.
    QString unreadable_presets_text(const std::string& error) const;
    // After a preset was applied: its scale's source and the pictures the
    // scale holds for, as the preset keeps them.
    void take_preset_scale(const nlohmann::ordered_json& preset);

    // ===== application state =====
    QString photo_start_folder(const std::string& otherwise) const;

    // --- shell (shell_commands.cpp) ---
    // Hands a file or folder to the desktop; an error box titled `title` says
    // so when the system could not open it.
    void open_on_desktop(const QString& path, const QString& title);

    // --- adjustment sliders (adjustment_sliders.cpp) ---
    // The exposure slider's value, or -6 before it exists.
    int exposure_slider_value() const;

    // --- corrections that cannot be used (correction_guard.cpp) ---
    // Shows why and returns true when a capture or a processing run would go
    // through a broken chain; the caller then stops.
    bool refuse_broken_chain();
    // The box at start that says the chain cannot be used, once.
    void announce_broken_chain();

    // --- corrections saved by another program (saved_elsewhere.cpp) ---
    // The lens calibration, grid map and settings another program saved
    // since this one read or wrote them: all are taken (settings keys unless
    // changed here too), or none when one of them cannot be used, and the
    // status bar says which.
    void take_corrections_saved_elsewhere();
    // The lens and grid files as they are now count as seen.
    void note_correction_files();
    // The preferences this window keeps, as it would write them.
    nlohmann::ordered_json own_app_prefs() const;
    // Where the scale came from, as the preferences on disk say, for a scale
    // taken from the settings on disk.
    void take_scale_origin_on_disk();

    // --- start-up (camera_app.cpp) ---
    void set_window_icon();
    void create_working_folders();

    // --- adjustment sliders (adjustment_sliders.cpp) ---
    void push_loaded_values_into_sliders();

    // --- lens calibration (lens_commands.cpp) ---
    // A calibration that just succeeded, in force: back to scan mode, the
    // labels and the status bar follow, and the report is shown.
    void lens_calibration_succeeded(const std::string& report);
    void lens_photo_run_done(const LensRun& run);

    // --- spatial calibration (spatial_commands.cpp) ---
    void spatial_wizard_on_current_picture(bool after_perspective);

    // --- camera and live feed (camera_feed.cpp) ---
    void arm_frame_timer();
    // The opened `camera` in use: status, capture button and selector.
    void use_camera(int index);
    // No camera answered: status, placeholder and the error box.
    void camera_not_found();
    // Hands the frame to the board search when it is free and takes up its
    // newest result.
    void search_live_frame(const cv::Mat& frame);
    // Out of calibration mode: no corners any more, and the search thread
    // ends once its last search is done, without the tick waiting for it.
    void retire_live_search();

    // --- stores that could not be read or written (settings_commands.cpp) ---
    // Moves an unreadable store aside and queues the box that says so; a
    // store that cannot be moved is never written this run.
    // `consequence` tells what the program goes on with.
    void keep_unreadable_store(const std::filesystem::path& file, const std::string& reason,
                               const char* consequence);
    // False for a store that is still unreadable in place.
    bool store_writable(const std::filesystem::path& file, std::string* error) const;
    // What the scale assumes of a picture, from the preferences.
    void read_scale_basis(const nlohmann::ordered_json& prefs);
    // Boxes queued while the window was being built.
    void show_startup_notices();

    // The scale and multipliers figures measured now, `thickness` inches
    // thick, are taken at.
    MeasuredAt measure_now(double thickness) const;

    MainWidgets ui_;
    AppServices services_;
    std::vector<QString> startup_notices_;
    std::vector<std::filesystem::path> stuck_unreadable_stores_;
    QString icon_path_;
    std::vector<std::filesystem::path> reported_write_failures_;
    // How deep this thread is in under_config_lock, and the boxes waiting
    // for the lock to be let go.
    int config_lock_depth_ = 0;
    std::vector<std::function<void()>> boxes_after_lock_;
    // A search left running when calibration mode ended.
    std::unique_ptr<LiveBoardSearch> retiring_search_;
    // The camera being opened after a change in the selector.
    std::unique_ptr<CameraProbe> camera_probe_;
};

}  // namespace orvelle
