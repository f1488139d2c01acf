// Scale and perspective commands: the corner picker's two uses, the scale
// fine-tuning windows and clearing the perspective correction.
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <cmath>
#include <opencv2/imgcodecs.hpp>

#include "app/camera_app.h"
#include "corrections/correction_chain.h"
#include "gui/corner_picker.h"
#include "gui/number_text.h"
#include "gui/picker_profiles.h"
#include "gui/rectangle_dimensions_dialog.h"
#include "gui/scale_adjustment_window.h"
#include "gui/scale_multiplier_window.h"
#include "gui/widget_style.h"
#include "gui/y_multiplier_window.h"
#include "platform/prompts.h"
#include "processing/picture_space.h"
#include "processing/reference_rectangle.h"
#include "settings/settings_record.h"
#include "support/number_parse.h"
#include "support/path_text.h"
#include "support/picture_file.h"
#include "support/picture_limits.h"

namespace orvelle {

namespace {
// An empty optional stands for text that is not a number, so each caller can show its own error
// before any arithmetic is done.
std::optional<double> read_entry(const QLineEdit* entry) {
    return parse_number(entry->text().toStdString());
}

// The range every stored multiplier keeps: 0 excluded, 2 included.
bool valid_multiplier(double m) { return is_usable_multiplier(m); }

// Corrects the scale in force by the ratio of the size the drawing showed to the known size. With
// 100 px/inch, a known 2 and a shown 2.02, the factor is 1.01, the new scale 101 px/inch and the
// reported error 1.00%. A drawing that comes out too large needs more pixels to the inch.
void calculate_adjustment(CameraApp& app, ScaleAdjustmentWindow& window) {
    const std::optional<double> known = read_entry(window.known_entry);
    const std::optional<double> shown = read_entry(window.dxf_entry);
    if (!known || !shown) {
        app.prompts().show_error(&window, "Invalid Input", "Please enter valid numbers!");
        return;
    }
    // A known size of 0 would divide by zero. Two negative entries would cancel to a positive
    // factor and pass the later tests, so the signs are tested here, before the division.
    if (*known <= 0.0 || *shown <= 0.0) {
        app.prompts().show_error(&window, "Invalid Input", "Values must be positive!");
        return;
    }
    const double correction_factor = *shown / *known;
    // With no scale set the product is 0, which the next test refuses, so a factor alone never
    // becomes a scale.
    const double new_scale =
        app.workspace().processor->pixels_per_inch.value_or(0.0) * correction_factor;
    // Extreme entries can overflow or underflow; such a scale is never set.
    if (!std::isfinite(new_scale) || new_scale <= 0.0) {
        app.prompts().show_error(&window, "Invalid Input", "Please enter valid numbers!");
        return;
    }
    // A scale the store would refuse is never set either.
    if (!is_usable_density(new_scale)) {
        app.prompts().show_error(
            &window, "Invalid Input",
            QString("The new scale would be %1 px/inch; a scale must be from %2 to %3 px/inch.")
                .arg(fixed_text(new_scale, 2), fixed_text(kSmallestPixelsPerInch, 0),
                     fixed_text(kLargestPixelsPerInch, 0)));
        return;
    }
    // The figures are shown before the question is asked, so a No leaves them readable in the open
    // window with nothing changed.
    window.result_label->setText(
        QString("Correction factor: %1\nNew scale: %2 px/inch\nError was: %3%")
            .arg(fixed_text(correction_factor, 4), fixed_text(new_scale, 2),
                 fixed_text((correction_factor - 1.0) * 100.0, 2)));
    if (!app.prompts().ask_yes_no(
            &window, "Apply Correction?",
            QString("Update scale to %1 px/inch?").arg(fixed_text(new_scale, 2)))) {
        return;
    }
    // Comes before the save: write_settings_file keeps the stored value of a correction that still
    // has a load problem listed, and the new scale would not reach the file.
    app.forget_settings_problems({"pixels_per_inch"});
    // A single figure serves both axes, so separate X and Y scales from a rectangle are replaced
    // by one here. It must be set before the save, since current_settings takes the scale from the
    // processor.
    app.workspace().processor->set_scale(new_scale);
    // A fine-tuned scale still holds for the pictures the old one held for.
    app.save_scale_correction(ScaleSource::adjusted);
    app.refigure_result();
    // This is the last use of the window. The box that follows has the main window as its parent,
    // so it does not depend on the closed one.
    window.close();
    app.prompts().show_info(app.root, "Success",
                            "Scale updated! Process and export again to verify.");
}

// Works out known over measured, the inverse of the ratio in calculate_adjustment, because the
// effective scale is divided by the multiplier. A known 2 measured as 2.02 gives 0.9901. Only the
// window changes; nothing is stored until apply_multiplier reads the entry back.
void calculate_multiplier(CameraApp& app, ScaleMultiplierWindow& window) {
    const std::optional<double> known = read_entry(window.known_entry);
    const std::optional<double> measured = read_entry(window.cad_entry);
    if (!known || !measured) {
        app.prompts().show_error(&window, "Invalid", "Enter valid numbers!");
        return;
    }
    // Keeps 0 out of the divisor and stops two negative entries from giving a plausible positive
    // multiplier.
    if (*known <= 0.0 || *measured <= 0.0) {
        app.prompts().show_error(&window, "Invalid", "Values must be positive!");
        return;
    }
    const double multiplier = *known / *measured;
    // The range is left to apply_multiplier: 5 over 2 shows 2.5000 here and is refused there. A
    // ratio so small that it rounds to 0.0000 is refused in the same way.
    window.direct_entry->setText(fixed_text(multiplier, 4));
    window.result_label->setText(
        QString("Calculated multiplier: %1").arg(fixed_text(multiplier, 4)));
}

// Reads the direct entry, so a calculated multiplier is applied as shown
// there, rounded to four decimals.
void apply_multiplier(CameraApp& app, ScaleMultiplierWindow& window) {
    const std::optional<double> m = read_entry(window.direct_entry);
    if (!m) {
        app.prompts().show_error(&window, "Invalid", "Enter a valid number!");
        return;
    }
    // Excluding 0 also protects the division by the multiplier further down.
    if (!valid_multiplier(*m)) {
        app.prompts().show_error(&window, "Invalid", "Multiplier must be between 0 and 2!");
        return;
    }
    app.settings().scale_multiplier = *m;
    app.save_settings();
    app.refigure_result();
    window.close();
    // A smaller multiplier shrinks the exported lengths, which equals more pixels to the inch: 0.5
    // on a scale of 100 reads as 200. The stored scale itself is not altered. If no scale is set
    // by now, the figure shown is 0.00.
    const double effective = app.workspace().processor->pixels_per_inch.value_or(0.0) / *m;
    app.prompts().show_info(app.root, "Success",
                            QString("Scale multiplier set to %1\n\nEffective scale: %2 px/inch\n\n"
                                    "This will be applied to all future DXF exports.")
                                .arg(fixed_text(*m, 4), fixed_text(effective, 2)));
}

// Takes the same range as the scale multiplier but reads no scale, which is why
// adjust_y_multiplier can open its window before one is set. A refused entry leaves the window
// open and the old value in force.
void apply_y(CameraApp& app, YMultiplierWindow& window) {
    const std::optional<double> value = read_entry(window.entry);
    if (!value) {
        app.prompts().show_error(&window, "Invalid", "Enter a valid number!");
        return;
    }
    if (!valid_multiplier(*value)) {
        app.prompts().show_error(&window, "Invalid", "Multiplier must be between 0 and 2!");
        return;
    }
    app.settings().y_multiplier = *value;
    app.save_settings();
    app.refigure_result();
    window.close();
    app.prompts().show_info(
        app.root, "Y Multiplier Set",
        QString("Y multiplier set to %1\n\nExport a test part to verify Y dimensions.")
            .arg(fixed_text(*value, 4)));
}
}  // namespace

// A remembered path is not enough, because the picker reads the picture from disk again, so the
// file must still exist. The warning is shown here and callers simply return on false. The file
// may still prove unreadable, which _open_corner_picker handles itself.
bool CameraApp::_has_current_image(const QString& warning) {
    if (workspace_.picture && !workspace_.picture->empty() &&
        QFileInfo::exists(QString::fromStdString(*workspace_.picture))) {
        return true;
    }
    prompts().show_warning(root, "No Image", warning);
    return false;
}

// Asks for the rectangle's size first, then reads the picture, so a cancelled dialog costs no
// decoding. A null result means cancelled or unreadable, with any message already shown. Otherwise
// the picker is already on screen and the caller must record it in its own window field.
CornerPicker* CameraApp::_open_corner_picker(const CornerPickerProfile& profile,
                                             std::vector<cv::Point2d>& corners) {
    RectangleDimensionsDialog dialog(root, prompts(), profile.width_label, profile.height_label,
                                     units);
    const std::optional<RectangleSize> size = dialog.ask();
    if (!size) return nullptr;
    // The sizes are written into a copy, so the caller's profile keeps its general wording.
    CornerPickerProfile named = profile;
    name_sizes_in(named, units, size->width, size->height);

    cv::Mat picture;
    try {
        picture = read_picture(path_from_utf8(*workspace_.picture));
    } catch (const std::exception&) {
        // Too large a picture gets the same box as an unreadable one.
    }
    if (picture.empty()) {
        prompts().show_warning(root, "No Image",
                               QString("Could not read the image:\n%1")
                                   .arg(QString::fromStdString(*workspace_.picture)));
        return nullptr;
    }
    // The lens step comes before the picker gets the picture, so the corners are placed in the
    // coordinates of its output and not in those of the file as read.
    picture = lens_corrected(picture, *workspace_.lens, image_lens_corrected);

    auto* picker =
        new CornerPicker(root, named, std::move(picture), corners, size->width, size->height);
    picker->show();
    return picker;
}

// Only opens the picker and returns; the scale is set later, when the picker calls the profile's
// apply function and control reaches apply_scale. The callbacks must be in the profile before the
// picker is opened, since it is built from a copy.
void CameraApp::set_scale() {
    CornerPickerProfile profile = scale_picker_profile();
    if (!_has_current_image(profile.no_image_text)) return;
    profile.apply = [this](const Corners& corners, double rect_width, double rect_height) {
        apply_scale(corners, rect_width, rect_height);
    };
    profile.corners_not_found = [this](QWidget* picker) {
        prompts().show_warning(picker, "Corners Not Found",
                               "Could not find the perspective pattern's corner crosshairs or "
                               "a dark rectangle on the light board.\n\nPlace the four corners "
                               "with the right mouse button.");
    };
    CornerPicker* picker = _open_corner_picker(profile, scale_points);
    // Tested before the old picker is closed, so a cancelled dialog or an unreadable picture
    // leaves an open picker and its fields as they were.
    if (picker == nullptr) return;
    // One picker per use: its corner list and labels are single fields.
    scale_window.close();
    scale_window = picker;
    scale_info_label = picker->prompt_label();
}

// Makes all its checks before changing anything, so a refusal leaves the scale in force and the
// picker open for the corners to be moved.
void CameraApp::apply_scale(const std::vector<cv::Point2d>& corners, double rect_width,
                            double rect_height) {
    // The layout test needs the size of the picture the corners lie on, so it runs only while a
    // picker is open. Its problem is reported ahead of one from scale_corner_problem.
    const auto layout = scale_window.get()
                            ? corner_layout_problem(corners, scale_window->original_img().size())
                            : std::nullopt;
    if (const auto problem =
            layout ? layout : scale_corner_problem(corners, rect_width, rect_height)) {
        QWidget* parent = scale_window.get() ? static_cast<QWidget*>(scale_window.get()) : root;
        prompts().show_warning(parent, "Invalid Corners", QString::fromStdString(*problem));
        return;
    }
    const RectangleMeasurement m = measure_rectangle(corners, rect_width, rect_height);
    forget_settings_problems({"pixels_per_inch"});
    // The two axes may differ here, but the settings record holds a single pixels_per_inch, and
    // put_settings gives that one value to both axes when a record is loaded.
    workspace_.processor->set_scale(m.pixels_per_inch_x, m.pixels_per_inch_y);
    // The scale holds for pictures through the same stages as this one (the
    // picker lens-corrects an opened picture when asked to).
    scale_basis = ScaleBasis{};
    // A known history says outright whether the lens stage was run. Without one it is inferred:
    // the stage counts only when image_lens_corrected is false and the lens is calibrated.
    scale_basis.lens = workspace_.picture_history.known
                           ? workspace_.picture_history.lens
                           : !image_lens_corrected && workspace_.lens->is_calibrated();
    scale_basis.perspective =
        workspace_.picture_history.known && workspace_.picture_history.perspective;
    // A basis gets one of two things: the warped size when the picture was warped, or otherwise
    // the mapping from the board to the picture taken from these corners. An unknown history
    // counts as not warped.
    if (scale_basis.perspective) scale_basis.warped_size = settings().perspective_size;
    if (!scale_basis.perspective)
        scale_basis.board_to_picture = rectangle_homography(corners, rect_width, rect_height);
    // The basis is filled in before this call because the preferences store it together with the
    // scale's source.
    save_scale_correction(ScaleSource::rectangle);
    refigure_result();
    scale_window.close();
    prompts().show_info(
        root, "Scale Set!",
        QString("Scale calibrated!\n\nX-axis: %1 px/inch\nY-axis: %2 "
                "px/inch\n\nTest by exporting a part.")
            .arg(fixed_text(m.pixels_per_inch_x, 2), fixed_text(m.pixels_per_inch_y, 2)));
}

// The test for a set scale also guards the dereference below. The window is given the scale as it
// is on opening, while calculate_adjustment reads the processor again at each click.
void CameraApp::adjust_scale_from_dxf() {
    if (!workspace_.processor->scale_is_set()) {
        prompts().show_warning(root, "No Scale", "Set initial scale first!");
        return;
    }
    auto* window = new ScaleAdjustmentWindow(root, *workspace_.processor->pixels_per_inch, units);
    // Naming the window as the context ends the connection when the window is destroyed, so the
    // captured pointer is not used after that.
    QObject::connect(window->calculate_button, &QPushButton::clicked, window,
                     [this, window] { calculate_adjustment(*this, *window); });
    adjust_window = window;
    window->show();
}

// The two buttons are separate steps: calculating fills the direct entry, applying stores what
// stands there. A multiplier can therefore be typed in and applied without calculating one.
void CameraApp::set_scale_multiplier() {
    if (!workspace_.processor->scale_is_set()) {
        prompts().show_warning(root, "No Scale", "Set base scale first!");
        return;
    }
    auto* window = new ScaleMultiplierWindow(root, *workspace_.processor->pixels_per_inch,
                                             settings().scale_multiplier, units);
    QObject::connect(window->calculate_button, &QPushButton::clicked, window,
                     [this, window] { calculate_multiplier(*this, *window); });
    QObject::connect(window->apply_button, &QPushButton::clicked, window,
                     [this, window] { apply_multiplier(*this, *window); });
    multiplier_window = window;
    window->show();
}

void CameraApp::adjust_y_multiplier() {
    auto* window = new YMultiplierWindow(root, settings().y_multiplier);
    QObject::connect(window->apply_button, &QPushButton::clicked, window,
                     [this, window] { apply_y(*this, *window); });
    y_window = window;
    window->show();
}

// Gathers what the picker needs to turn placed corners into a warp; the warp itself is made in
// apply_perspective once the picker calls back. Each refusal before that point returns with the
// settings unchanged by this method.
void CameraApp::setup_perspective_correction() {
    CornerPickerProfile profile = perspective_picker_profile();
    if (!_has_current_image(profile.no_image_text)) return;
    if (!offer_target_without_old_warp()) return;
    prompts().show_info(
        root, "Perspective Correction",
        "You'll RIGHT-CLICK the 4 corners of a RECTANGLE with known dimensions.\n\nRequirements:\n"
        "1. Place a precisely measured rectangle on the bed\n2. Part should be flat and fill most "
        "of "
        "the frame\n3. Right-click corners in order: Top-Left, Top-Right, Bottom-Right, "
        "Bottom-Left\n\nThis will correct the trapezoid distortion.");
    // On a picture the warp in force made (a photo imported while it was
    // set), the new warp is measured where captures meet it: before the old.
    std::optional<cv::Mat> old_warp;
    // Copying a cv::Mat shares its data, so the clone gives the callbacks a matrix of their own
    // that later changes to the settings cannot reach.
    if (settings().perspective_matrix && settings().perspective_size)
        old_warp = settings().perspective_matrix->clone();
    // The matrix, history and size are captured by value, so the answer stays tied to the picture
    // opened now even if the workspace moves on. Corners come back unchanged unless there is an
    // old warp and the picture came through it.
    const auto measured = [old_warp, history = workspace_.picture_history,
                           warped_size = settings().perspective_size](const Corners& placed,
                                                                      cv::Size picture) {
        if (!old_warp || !came_through_warp(history, picture, warped_size)) return placed;
        return corners_before_warp(placed, *old_warp);
    };
    profile.measured_corners = measured;
    profile.apply = [this, measured](const Corners& placed, double rect_width, double rect_height) {
        // The picker is looked up at the time of the call because it does not exist yet when this
        // function is written into the profile.
        CornerPicker* picker = persp_window.get();
        const Corners corners =
            picker != nullptr ? measured(placed, picker->original_img().size()) : placed;
        // A picker without a density field uses the default density of apply_perspective.
        const QLineEdit* entry = picker != nullptr ? picker->density_entry() : nullptr;
        if (entry == nullptr) {
            apply_perspective(corners, rect_width, rect_height);
            return;
        }
        const std::optional<double> density = read_entry(entry);
        if (!density) {
            prompts().show_error(picker, "Invalid", "Enter a valid number!");
            return;
        }
        // A density that is a number but 0 or negative is passed on; apply_perspective refuses it
        // with its own message.
        apply_perspective(corners, rect_width, rect_height, *density);
    };
    profile.corners_not_found = [this](QWidget* picker) {
        prompts().show_warning(picker, "Corners Not Found",
                               "Could not find the four corner crosshairs of the perspective "
                               "pattern.\n\nPlace the four corners with the right mouse button.");
    };
    CornerPicker* picker = _open_corner_picker(profile, persp_points);
    if (picker == nullptr) return;
    persp_window.close();
    persp_window = picker;
    persp_info = picker->prompt_label();
}

void CameraApp::apply_perspective(const std::vector<cv::Point2d>& corners, double rect_width,
                                  double rect_height, double px_per_inch) {
    QWidget* parent = persp_window.get() ? static_cast<QWidget*>(persp_window.get()) : root;
    // A density of 0 is named as such, not as an output too small.
    const bool usable_density = std::isfinite(px_per_inch) && px_per_inch > 0.0;
    auto corner_problem =
        usable_density ? perspective_corner_problem(corners, rect_width, rect_height, px_per_inch)
                       : std::nullopt;
    // Runs even when the density is unusable, so badly laid out corners are reported before the
    // density is.
    if (!corner_problem && persp_window.get())
        corner_problem = corner_layout_problem(corners, persp_window->original_img().size());
    if (corner_problem) {
        prompts().show_warning(parent, "Invalid Corners", QString::fromStdString(*corner_problem));
        return;
    }
    // Must pass before the warp is computed, since the density goes into it. Nothing has been
    // changed up to here, so either refusal leaves the old correction in force.
    if (const auto problem = density_problem(corners, rect_width, rect_height, px_per_inch)) {
        prompts().show_warning(parent, "Invalid Density", QString::fromStdString(*problem));
        return;
    }
    const PerspectiveCorrection correction =
        perspective_from_corners(corners, rect_width, rect_height, px_per_inch);
    // The picture the corners were picked on, to show it corrected after.
    const cv::Mat picked_on = persp_window.get() ? persp_window->original_img() : cv::Mat();
    // Has to be worked out before the settings are overwritten below, because it compares the
    // picture with the old warp's size.
    const bool through_old_warp = settings().perspective_matrix && !picked_on.empty() &&
                                  came_through_warp(workspace_.picture_history, picked_on.size(),
                                                    settings().perspective_size);
    std::optional<cv::Mat> old_warp;
    if (settings().perspective_matrix) old_warp = settings().perspective_matrix->clone();
    // One listed problem with any perspective key makes the save keep all three stored keys, so
    // they are forgotten together, along with the scale that is replaced too.
    forget_settings_problems(
        {"perspective_matrix", "perspective_size", "perspective_px_per_inch", "pixels_per_inch"});
    // Matrix and size are set as a pair: current_settings drops both, and resets the density, when
    // either is missing.
    settings().perspective_matrix = correction.matrix;
    settings().perspective_size = correction.size;
    settings().perspective_px_per_inch = px_per_inch;
    // The corrected picture is made at this density, so the same figure is its scale on both axes:
    // at 100 px/inch a side of 10 inches spans 1000 pixels.
    workspace_.processor->set_scale(px_per_inch);
    scale_basis = perspective_scale_basis(correction.size, workspace_.lens->is_calibrated());
    save_scale_correction(ScaleSource::perspective);
    refigure_result();
    persp_window.close();
    // The pixels are still there after the picker has closed, since picked_on holds its own
    // counted reference to them. With no picker there was no picture to show.
    if (!picked_on.empty()) show_corrected_target(picked_on, through_old_warp, old_warp);
    prompts().show_info(root, "Success",
                        QString("Perspective correction configured!\n\nAll future captures will be "
                                "corrected.\nScale set to %1 px/inch")
                            .arg(fixed_text(px_per_inch, 2)));
}

// Counts as active if either the matrix or the size is present, so a leftover half is cleared as
// well. The scale's figure is kept in every case; only its standing as a calibration may change.
void CameraApp::clear_perspective_correction() {
    if (!settings().perspective_matrix && !settings().perspective_size) {
        prompts().show_info(root, "No Perspective Set",
                            "Perspective correction is not currently active.");
        return;
    }
    // With a problem still listed, the save would keep the stored perspective keys and the cleared
    // warp would be back at the next start.
    forget_settings_problems({"perspective_matrix", "perspective_size", "perspective_px_per_inch"});
    settings().perspective_matrix.reset();
    settings().perspective_size.reset();
    settings().perspective_px_per_inch = kPerspectivePixelsPerInch;
    // A scale that holds only for warped pictures holds for none now: its
    // figures stay, but no longer as a calibration.
    QString scale_note;
    // A scale measured on a picture that was not warped does not rest on the correction, so it
    // keeps its source and no note is added.
    if (scale_basis.perspective && workspace_.processor->scale_is_set()) {
        scale_note = QString(
                         "\n\nThe scale of %1 px/inch came with the perspective correction "
                         "and holds only for pictures warped by it, so it no longer counts "
                         "as calibrated. Set the scale again (Calibration > Set Scale) or "
                         "set up perspective correction again.")
                         .arg(fixed_text(*workspace_.processor->pixels_per_inch, 2));
        scale_basis = ScaleBasis{};
        set_scale_source(ScaleSource::built_in);
    }
    update_status_bar();
    save_settings();
    refigure_result();
    prompts().show_info(
        root, "Perspective Cleared",
        "Perspective correction has been cleared.\n\nFuture captures will use the full "
        "field of view.\n\nYou can now capture a new image and redo perspective correction." +
            scale_note);
}

}  // namespace orvelle
