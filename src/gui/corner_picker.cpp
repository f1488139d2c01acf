/*
 * Lets the user mark four corners on a picture and passes them to the profile's apply function.
 * Canvas events arrive in canvas pixels and are converted to picture pixels through crop_offset
 * and current_scale, which update_display sets, so a change of zoom or pan takes effect only once
 * update_display has run. The corners are kept in picture pixels in the opener's own list, and
 * markers are worked out from them again at each redraw. The length of that list also steers the
 * panel: below four it selects the next prompt, and at four the review texts and buttons appear.
 * Taking corners back or resetting removes the review again.
 */
#include "gui/corner_picker.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "gui/dialog_keys.h"
#include "gui/number_text.h"
#include "gui/qt_image.h"
#include "gui/widget_style.h"

namespace orvelle {

namespace {

// The prompt wraps at this width under the readout.
constexpr int kPromptWidth = 200;

QLabel* make_label(const QString& text, int point_size, bool bold, Qt::Alignment alignment) {
    auto* label = new QLabel(text);
    label->setFont(QFont("Arial", point_size, bold ? QFont::Bold : QFont::Normal));
    label->setAlignment(alignment);
    return label;
}

// Text without the placeholders comes back unchanged, so a profile may leave either dimension out.
QString with_dimensions(QString text, double rect_width, double rect_height) {
    return text.replace("{rect_width}", shortest_text(rect_width))
        .replace("{rect_height}", shortest_text(rect_height));
}
}  // namespace

// The corner list is held by reference, so each placement, move or removal shows in the opener's
// list at once, before Apply is pressed.
CornerPicker::CornerPicker(QWidget* owner, CornerPickerProfile profile, cv::Mat picture,
                           Corners& corners, double rect_width, double rect_height)
    : QWidget(owner, Qt::Window),
      profile_(std::move(profile)),
      original_img_(std::move(picture)),
      corners_(corners),
      rect_width_(rect_width),
      rect_height_(rect_height) {
    // The window deletes itself when closed. The corners stay behind in the opener's list, but a
    // plain pointer to the window is no longer valid after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(profile_.window_title);
    resize(1100, 700);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 10, 10, 10);

    auto* image_frame = new QGroupBox("Image");
    auto* image_layout = new QVBoxLayout(image_frame);
    image_layout->setContentsMargins(5, 5, 5, 5);
    canvas_ = new PickerCanvas(profile_.markers);
    image_layout->addWidget(canvas_, 0, Qt::AlignLeft | Qt::AlignTop);
    image_layout->addStretch(1);

    grid->addWidget(image_frame, 0, 0);
    grid->addWidget(build_controls(), 0, 1);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(0, 1);

    // The canvas only reports input; the handlers here decide what it means. A right press goes to
    // on_right_click rather than straight to on_click, because it may take a corner back instead
    // of placing one.
    canvas_->on_wheel = [this](int x, int y, int delta) { on_mouse_wheel(x, y, delta); };
    canvas_->on_press = [this](int x, int y) { on_mouse_press(x, y); };
    canvas_->on_drag = [this](int x, int y) { on_mouse_drag(x, y); };
    canvas_->on_release = [this] { on_mouse_release(); };
    canvas_->on_right_press = [this](int x, int y) { on_right_click(x, y); };
    canvas_->on_double_click = [this] { on_double_click(); };
    canvas_->on_move = [this](int x, int y) { on_mouse_move(x, y); };

    // Corners left in the list from an earlier use are dropped, so placing starts at prompt 0 and
    // the first redraw has no markers.
    corners_.clear();
    update_display();
}

QWidget* CornerPicker::build_controls() {
    auto* panel = new QGroupBox("Controls");
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(10, 10, 10, 10);

    instructions_label_ =
        make_label(with_dimensions(profile_.instructions, rect_width_, rect_height_), 10, true,
                   Qt::AlignCenter);
    layout->addWidget(instructions_label_);
    if (!profile_.corner_list.isEmpty()) {
        corner_list_label_ = make_label(profile_.corner_list, 9, false, Qt::AlignLeft);
        layout->addWidget(corner_list_label_);
    }
    if (!profile_.rectangle_label.isEmpty()) {
        layout->addWidget(separator_line());
        rectangle_label_ =
            make_label(with_dimensions(profile_.rectangle_label, rect_width_, rect_height_), 9,
                       true, Qt::AlignCenter);
        layout->addWidget(rectangle_label_);
    }
    layout->addWidget(separator_line());
    layout->addWidget(
        make_label("Tips:\n• Mouse wheel: Zoom\n• Left-drag: Pan\n• Double-click: Reset\n• "
                   "Right-click: Place corner\n• Right-click corner: Undo\n• Backspace: Undo "
                   "last",
                   9, false, Qt::AlignLeft));
    layout->addWidget(separator_line());
    readout_label_ = make_label("Pixel Coordinates:\nX: ---  Y: ---", 9, true, Qt::AlignCenter);
    readout_label_->setStyleSheet("color: blue;");
    layout->addWidget(readout_label_);
    layout->addWidget(separator_line());
    prompt_label_ = make_label(QString(), 9, false, Qt::AlignCenter);
    prompt_label_->setWordWrap(true);
    prompt_label_->setFixedWidth(kPromptWidth);
    set_prompt(profile_.prompts[0]);
    layout->addWidget(prompt_label_, 0, Qt::AlignHCenter);
    if (profile_.find_corners) {
        find_button_ = new QPushButton("Find Corners");
        connect(find_button_, &QPushButton::clicked, this, &CornerPicker::find_corners);
        layout->addWidget(find_button_, 0, Qt::AlignHCenter);
    }

    // The review widgets get a container and layout of their own, so remove_review_buttons can
    // empty that layout completely without touching the labels above it or Cancel below it.
    auto* buttons = new QWidget;
    button_box_ = new QVBoxLayout(buttons);
    button_box_->setContentsMargins(0, 0, 0, 0);
    button_box_->setSpacing(0);
    layout->addWidget(buttons);
    layout->addStretch(1);

    cancel_button_ = new QPushButton("Cancel");
    connect(cancel_button_, &QPushButton::clicked, this, &QWidget::close);
    bind_dialog_keys(this, nullptr, cancel_button_);
    layout->addWidget(cancel_button_);
    return panel;
}

// Cuts the visible region out of the picture, scales it to fit the canvas and redraws the markers
// over it. crop_offset and current_scale must both be set before redraw_markers runs, because it
// places the markers through them.
void CornerPicker::update_display() {
    const int w = original_img_.cols;
    const int h = original_img_.rows;
    cv::Rect region(0, 0, w, h);
    if (zoom > 1.0) {
        const ZoomCrop crop =
            crop_to_zoom(w, h, zoom, pan_x, pan_y, {PanUnit::picture_pixels, profile_.zoom_edge});
        // The crop may differ from the pan asked for. Its own pan values are stored back so that
        // the next drag starts from the view really shown.
        region = crop.rect;
        pan_x = crop.pan_x;
        pan_y = crop.pan_y;
    }
    crop_offset = region.tl();
    // With no pixels to show, cv::resize would throw, so the canvas keeps its last drawing.
    if (region.empty()) return;

    current_scale =
        fit_scale(region.width, region.height, PickerCanvas::kWidth, PickerCanvas::kHeight);
    cv::Mat shown;
    cv::resize(original_img_(region), shown, cv::Size(), current_scale, current_scale);
    // This first drawing carries only the new picture. redraw_markers then reads that picture back
    // from the canvas and adds the markers.
    PickerDrawing drawing;
    drawing.picture = to_qimage(shown);
    canvas_->show_drawing(std::move(drawing));
    redraw_markers();
}

// A moved corner leaves the view as it is, so only the markers are drawn
// again: no resize of a full camera frame on each pointer motion.
void CornerPicker::redraw_markers() {
    PickerDrawing drawing;
    drawing.picture = canvas_->drawing().picture;
    for (size_t i = 0; i < corners_.size(); ++i) {
        // A corner outside the zoomed view gets no marker, but the others keep their index in
        // corners_. If corner 0 is out of view, corner 1 is still marked as 1, which lets a marker
        // hit be used directly as a corner index.
        if (const auto at = original_to_display(corners_[i])) {
            drawing.markers.push_back({static_cast<int>(i), *at});
        }
    }
    // The outline needs all four corners in view; with one of them hidden, the remaining markers
    // could not form the rectangle.
    drawing.outline = corners_.size() == 4 && drawing.markers.size() == 4;
    canvas_->show_drawing(std::move(drawing));
}

// Converts with the view of the last update_display, so call it before changing zoom or after the
// redraw, not in between.
cv::Point2d CornerPicker::display_to_original(double canvas_x, double canvas_y) const {
    return view_to_picture({crop_offset, current_scale}, {canvas_x, canvas_y});
}

std::optional<cv::Point2d> CornerPicker::original_to_display(cv::Point2d point) const {
    return picture_to_view({crop_offset, current_scale}, point, original_img_.cols,
                           original_img_.rows, zoom);
}

void CornerPicker::on_mouse_wheel(int x, int y, int delta) {
    // Notches with the pointer still keep the point the first one was on:
    // each view lands on whole picture pixels, which would otherwise add up.
    const bool same_view = wheel_anchor_ && wheel_anchor_->pointer == cv::Point(x, y) &&
                           wheel_anchor_->crop_offset == crop_offset && wheel_anchor_->zoom == zoom;
    // Taken before zoom changes, while crop_offset and current_scale still describe the view the
    // user is pointing at.
    const cv::Point2d pointed = same_view ? wheel_anchor_->point : display_to_original(x, y);
    zoom = zoom_after_wheel(zoom, delta, kZoomStep, kMaxZoom);
    // The point under the pointer stays there, and the window stays whole so
    // that the next redraw (after a corner is placed) shows the same view.
    const cv::Point2d pan =
        pan_keeping_point(pointed, {double(x), double(y)}, original_img_.cols, original_img_.rows,
                          zoom, PickerCanvas::kWidth, PickerCanvas::kHeight);
    pan_x = pan.x;
    pan_y = pan.y;
    update_display();
    // Stored after the redraw, because crop_offset is only known then. A pan, a reset or a moved
    // pointer makes the comparison above fail, and the next notch takes a fresh point.
    wheel_anchor_ = WheelAnchor{cv::Point(x, y), pointed, crop_offset, zoom};
}

// A marker within reach wins over panning. Only one of moved_corner and dragging is set by a
// press, and on_mouse_drag relies on that to choose what to move.
void CornerPicker::on_mouse_press(int x, int y) {
    if (const std::optional<int> index = canvas_->marker_near(x, y, kGrabRadius)) {
        moved_corner = static_cast<std::size_t>(*index);
        // For a corner at (500, 400) and a press that maps to (497, 402), the offset is (3, -2).
        // Dragging on to (520, 410) then puts the corner at (523, 408).
        grab_offset_ = corners_[*moved_corner] - display_to_original(x, y);
        canvas_->setCursor(Qt::ClosedHandCursor);
        return;
    }
    dragging = true;
    drag_start_x = x;
    drag_start_y = y;
}

// The view window moves with the pointer, so the picture slides against it.
void CornerPicker::on_mouse_drag(int x, int y) {
    if (moved_corner) {
        move_corner(x, y);
        return;
    }
    // At zoom 1 the whole picture is in view, so there is nothing to pan.
    if (!dragging || zoom <= 1.0) return;
    // Pan is in picture pixels and the pointer in canvas pixels, hence the division: at a scale of
    // 1.5, moving 30 pixels to the right lowers pan_x by 20.
    pan_x -= (x - drag_start_x) / current_scale;
    pan_y -= (y - drag_start_y) / current_scale;
    // The start follows the pointer, so each event adds only its own step and not the whole
    // distance since the press.
    drag_start_x = x;
    drag_start_y = y;
    update_display();
}

void CornerPicker::on_mouse_release() {
    dragging = false;
    if (moved_corner) {
        moved_corner.reset();
        canvas_->setCursor(Qt::OpenHandCursor);  // the marker is still under the pointer
    }
}

void CornerPicker::move_corner(int x, int y) {
    // Find Corners or Reset from the keyboard may have replaced the corners.
    if (*moved_corner >= corners_.size()) {
        // Ends the move. The rest of this drag then does nothing, since a press on a marker does
        // not set dragging.
        moved_corner.reset();
        return;
    }
    // Held on the canvas, so a zoomed view cannot lose the corner out of reach.
    const int canvas_x = std::clamp(x, 0, PickerCanvas::kWidth - 1);
    const int canvas_y = std::clamp(y, 0, PickerCanvas::kHeight - 1);
    cv::Point2d& corner = corners_[*moved_corner];
    corner = display_to_original(canvas_x, canvas_y) + grab_offset_;
    redraw_markers();
    show_readout(corner);
    // With four corners the review is already up, so this refreshes its texts and adds no buttons.
    if (corners_.size() == 4) show_review();
}

void CornerPicker::on_right_click(int x, int y) {
    // Right-clicking a placed corner takes it back, with the ones after it,
    // so that it can be placed again.
    if (const std::optional<int> index = canvas_->marker_near(x, y, kGrabRadius)) {
        take_back_corners(static_cast<std::size_t>(*index));
        return;
    }
    on_click(x, y);
}

void CornerPicker::keyPressEvent(QKeyEvent* event) {
    // Backspace takes back the corner placed last.
    if (event->key() == Qt::Key_Backspace && !corners_.empty()) {
        take_back_corners(corners_.size() - 1);
        return;
    }
    QWidget::keyPressEvent(event);
}

// Right-clicking the third of four corners passes 2: two corners remain, the review goes away and
// prompts[2] asks for the third again. At least one corner is removed, so the index into the four
// prompts stays at 3 or below.
void CornerPicker::take_back_corners(std::size_t from) {
    if (from >= corners_.size()) return;
    corners_.erase(corners_.begin() + static_cast<std::ptrdiff_t>(from), corners_.end());
    remove_review_buttons();
    set_prompt(profile_.prompts[corners_.size()]);
    update_display();
}

void CornerPicker::on_click(int x, int y) {
    // A fifth corner is ignored; one has to be taken back first.
    if (corners_.size() >= 4) return;
    corners_.push_back(display_to_original(x, y));
    update_display();
    if (corners_.size() < 4) {
        set_prompt(profile_.prompts[corners_.size()]);
        return;
    }
    show_review();
}

void CornerPicker::set_prompt(const QString& text) {
    prompt_label_->setText(text);
    // A centred label is laid out at its size hint, which does not follow the
    // wrapping; each new text needs its own height or its lines are clipped.
    prompt_label_->setFixedHeight(prompt_label_->heightForWidth(kPromptWidth));
}

// Resets the view only; placed corners stay where they are on the picture.
void CornerPicker::on_double_click() {
    zoom = 1.0;
    pan_x = 0.0;
    pan_y = 0.0;
    update_display();
}

void CornerPicker::on_mouse_move(int x, int y) {
    show_readout(display_to_original(x, y));
    canvas_->setCursor(canvas_->marker_near(x, y, kGrabRadius) ? Qt::OpenHandCursor
                                                               : Qt::CrossCursor);
}

// Drops the fraction for display, so 812.7 reads 812, while the corner itself keeps its full
// value.
void CornerPicker::show_readout(cv::Point2d at) {
    readout_label_->setText(QString("Pixel Coordinates:\nX: %1  Y: %2")
                                .arg(static_cast<long long>(std::trunc(at.x)))
                                .arg(static_cast<long long>(std::trunc(at.y))));
}

// Zoom and pan are kept, so the user can place the corners again in the same view.
void CornerPicker::reset_points() {
    corners_.clear();
    set_prompt(profile_.prompts[0]);
    remove_review_buttons();
    update_display();
}

void CornerPicker::find_corners() {
    // The finder gets the whole picture, whatever part of it is zoomed in. Unless it returns
    // exactly four corners, the placed ones are left alone.
    const std::optional<Corners> found = profile_.find_corners(original_img_);
    if (!found || found->size() != 4) {
        if (profile_.corners_not_found) profile_.corners_not_found(this);
        return;
    }
    corners_ = *found;
    update_display();
    show_review();
}

// Runs when the fourth corner is placed, after a successful find and on each step of a corner
// drag. apply_button_ tells whether the review widgets exist; without that test every drag step
// would add another set. The output density entry is not rewritten, so a typed value survives
// moving a corner.
void CornerPicker::show_review() {
    set_prompt(profile_.review_text(corners_, rect_width_, rect_height_));
    if (apply_button_ == nullptr) {
        show_review_buttons();
    } else if (camera_density_label_ != nullptr) {
        camera_density_label_->setText(camera_density_text());
    }
}

// Both the label and the "Use Camera Density" button take their text from here, so the value
// entered is the one shown, to one decimal.
QString CornerPicker::offered_camera_density() const {
    const Corners measured = profile_.measured_corners
                                 ? profile_.measured_corners(corners_, original_img_.size())
                                 : corners_;
    return fixed_text(offered_density(camera_density(measured, rect_width_, rect_height_)), 1);
}

QString CornerPicker::camera_density_text() const {
    return QString("Camera density: %1 px/inch").arg(offered_camera_density());
}

// The camera's own density on the placed rectangle, the output density to
// warp to (100 unless changed) and a button that takes the camera's.
void CornerPicker::show_density_row() {
    camera_density_label_ = new QLabel(camera_density_text());
    camera_density_label_->setFont(QFont("Arial", 9));
    button_box_->addSpacing(5);
    button_box_->addWidget(camera_density_label_, 0, Qt::AlignHCenter);
    auto* row = new QWidget;
    auto* row_layout = new QHBoxLayout(row);
    row_layout->setContentsMargins(0, 0, 0, 0);
    row_layout->addWidget(new QLabel("Output:"));
    density_entry_ = new QLineEdit(fixed_text(kPerspectivePixelsPerInch, 1));
    density_entry_->setMaximumWidth(70);
    row_layout->addWidget(density_entry_);
    row_layout->addWidget(new QLabel("px/inch"));
    button_box_->addWidget(row, 0, Qt::AlignHCenter);
    camera_density_button_ = new QPushButton("Use Camera Density");
    // The density is worked out at the click, so it follows corners moved since the row was built.
    connect(camera_density_button_, &QPushButton::clicked, this,
            [this] { density_entry_->setText(offered_camera_density()); });
    button_box_->addWidget(camera_density_button_, 0, Qt::AlignHCenter);
    for (QWidget* widget : {static_cast<QWidget*>(camera_density_label_), row,
                            static_cast<QWidget*>(camera_density_button_)})
        widget->show();  // the panel is already on screen
}

void CornerPicker::show_review_buttons() {
    // Added first, so the density row stands above Apply and Reset.
    if (profile_.choose_density) show_density_row();
    const auto add = [this](const QString& text) {
        auto* button = new QPushButton(text);
        button->setMinimumWidth(button->sizeHint().width() + 20);
        button_box_->addSpacing(5);
        button_box_->addWidget(button, 0, Qt::AlignHCenter);
        button_box_->addSpacing(5);
        button->show();  // the panel is already on screen
        return button;
    };
    apply_button_ = add("Apply");
    reset_button_ = add("Reset");
    // The corners are read when Apply is clicked, so later moves are included.
    connect(apply_button_, &QPushButton::clicked, this,
            [this] { profile_.apply(corners_, rect_width_, rect_height_); });
    connect(reset_button_, &QPushButton::clicked, this, &CornerPicker::reset_points);
}

// Safe to call with no review shown: the layout is then empty and the pointers are already null.
void CornerPicker::remove_review_buttons() {
    // Reset runs from the Reset button's own click, so the buttons go later.
    while (QLayoutItem* item = button_box_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // deleteLater acts only once control is back in the event loop, so the widget is
            // hidden now to keep it from showing beside its replacement.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt hands over the layout item, and deleting that does not delete its widget. Spacing
        // items have no widget and end here.
        delete item;
    }
    // The null apply_button_ makes the next show_review build the widgets anew, and a null
    // camera_density_label_ keeps it from writing to a deleted label. The density entry goes with
    // the row that holds it.
    apply_button_ = nullptr;
    reset_button_ = nullptr;
    camera_density_label_ = nullptr;
    density_entry_ = nullptr;
    camera_density_button_ = nullptr;
}

}  // namespace orvelle
