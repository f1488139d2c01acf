#pragma once

#include <QString>
#include <QWidget>
#include <cstddef>
#include <functional>
#include <opencv2/core.hpp>
#include <optional>
#include <vector>

#include "gui/picker_canvas.h"
#include "processing/reference_rectangle.h"
#include "support/zoom.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace orvelle {

// What differs between the uses of the corner picker; everything else is
// the same in every use.
struct CornerPickerProfile {
    QString no_image_text;  // warning "No Image" of the opening command
    QString width_label;    // rows of the rectangle-dimensions dialog
    QString height_label;
    QString window_title;
    // "{rect_width}" and "{rect_height}" are replaced by the dimensions.
    QString instructions;
    QString corner_list;      // empty: no corner list under the instructions
    QString rectangle_label;  // empty: no rectangle label
    // The prompt with 0, 1, 2 and 3 corners placed.
    QString prompts[4];
    // The prompt once all four corners are placed.
    std::function<QString(const Corners&, double rect_width, double rect_height)> review_text;
    MarkerStyle markers;
    EdgeRule zoom_edge = EdgeRule::cut_at_edge;
    // Run by Apply with the four corners in placing order; closes the window
    // when it accepts them.
    std::function<void(const Corners&, double rect_width, double rect_height)> apply;
    // The automatic finder behind "Find Corners" (no button when empty): the
    // four corners on the picture in placing order, or nothing.
    std::function<std::optional<Corners>(const cv::Mat& picture)> find_corners;
    // Tells the user the finder found nothing; the picker stays as it was.
    std::function<void(QWidget* picker)> corners_not_found;
    // Whether the review offers the output density (the perspective use).
    bool choose_density = false;
    // Where placed corners lie in the picture the correction is measured on,
    // for the camera density; the placed corners themselves when empty.
    std::function<Corners(const Corners& placed, cv::Size picture)> measured_corners;
};

// The window in which the user marks the four corners of a reference
// rectangle on a zoomable, pannable copy of the current image. The corner
// list belongs to the opener and must outlive the window.
class CornerPicker final : public QWidget {
    Q_OBJECT
  public:
    static constexpr double kZoomStep = 1.3;
    static constexpr double kMaxZoom = 16.0;
    // A left press this close to a marker (canvas pixels, the length of its
    // arms) picks the corner up instead of panning.
    static constexpr double kGrabRadius = 10.0;

    CornerPicker(QWidget* owner, CornerPickerProfile profile, cv::Mat picture, Corners& corners,
                 double rect_width, double rect_height);

    // Canvas input handlers; positions in canvas pixels.
    void on_mouse_wheel(int x, int y, int delta);
    void on_mouse_press(int x, int y);
    void on_mouse_drag(int x, int y);
    void on_mouse_release();
    void on_right_click(int x, int y);
    void on_click(int x, int y);
    void on_double_click();
    void on_mouse_move(int x, int y);

    void update_display();
    cv::Point2d display_to_original(double canvas_x, double canvas_y) const;
    // Canvas position, or nothing when the point is outside the zoomed view.
    std::optional<cv::Point2d> original_to_display(cv::Point2d point) const;
    void reset_points();
    // Takes back the corner at `from` and every one placed after it.
    void take_back_corners(std::size_t from);

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  public:
    // "Find Corners": the finder's corners replace the placed ones.
    void find_corners();

    // View state.
    double zoom = 1.0;
    double pan_x = 0.0;
    double pan_y = 0.0;
    bool dragging = false;
    int drag_start_x = 0;
    int drag_start_y = 0;
    cv::Point crop_offset;
    double current_scale = 1.0;
    // The corner a left-button drag is moving, by index; nothing while the
    // left button pans or is up.
    std::optional<std::size_t> moved_corner;

    const cv::Mat& original_img() const { return original_img_; }
    const Corners& corners() const { return corners_; }
    PickerCanvas* canvas() const { return canvas_; }
    QLabel* prompt_label() const { return prompt_label_; }
    QLabel* readout_label() const { return readout_label_; }
    QLabel* instructions_label() const { return instructions_label_; }
    QLabel* corner_list_label() const { return corner_list_label_; }
    QLabel* rectangle_label() const { return rectangle_label_; }
    QPushButton* apply_button() const { return apply_button_; }
    QPushButton* reset_button() const { return reset_button_; }
    QPushButton* cancel_button() const { return cancel_button_; }
    QPushButton* find_corners_button() const { return find_button_; }
    // The density row of the review, while it is shown.
    QLabel* camera_density_label() const { return camera_density_label_; }
    QLineEdit* density_entry() const { return density_entry_; }
    QPushButton* camera_density_button() const { return camera_density_button_; }

  private:
    QWidget* build_controls();
    void set_prompt(const QString& text);
    void show_readout(cv::Point2d at);
    // Draws the markers and the outline over the picture already shown.
    void redraw_markers();
    void move_corner(int x, int y);
    // The texts of the review, which follow the corners, and its buttons.
    void show_review();
    QString offered_camera_density() const;
    QString camera_density_text() const;
    void show_review_buttons();
    void show_density_row();
    void remove_review_buttons();

    CornerPickerProfile profile_;
    cv::Mat original_img_;
    Corners& corners_;
    double rect_width_;
    double rect_height_;
    // Where the last wheel notch was and the picture point it kept there,
    // with the view it made.
    struct WheelAnchor {
        cv::Point pointer;
        cv::Point2d point;
        cv::Point crop_offset;
        double zoom;
    };
    std::optional<WheelAnchor> wheel_anchor_;
    // From the pressed point to the picked-up corner, picture pixels, so the
    // corner does not jump onto the pointer.
    cv::Point2d grab_offset_;

    PickerCanvas* canvas_ = nullptr;
    QLabel* instructions_label_ = nullptr;
    QLabel* corner_list_label_ = nullptr;
    QLabel* rectangle_label_ = nullptr;
    QLabel* readout_label_ = nullptr;
    QLabel* prompt_label_ = nullptr;
    QVBoxLayout* button_box_ = nullptr;
    QPushButton* apply_button_ = nullptr;
    QPushButton* reset_button_ = nullptr;
    QPushButton* cancel_button_ = nullptr;
    QPushButton* find_button_ = nullptr;
    QLabel* camera_density_label_ = nullptr;
    QLineEdit* density_entry_ = nullptr;
    QPushButton* camera_density_button_ = nullptr;
};

}  // namespace orvelle
