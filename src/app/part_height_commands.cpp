// The parts' height: where the camera stands, and measuring again at
// another thickness.
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QString>

#include "app/camera_app.h"
#include "corrections/picture_history.h"
#include "photo/photo_pipeline.h"
#include "platform/prompts.h"
#include "processing/camera_position.h"
#include "workspace/run_job.h"
#include "workspace/run_result.h"

namespace orvelle {

// A rectangle's scale takes precedence when no perspective belongs to the basis; otherwise the
// pose comes from the perspective matrix in the settings, if there is one.
CameraPlacement CameraApp::camera_placement() const {
    if (scale_basis.board_to_picture && !scale_basis.perspective)
        return camera_from_rectangle(workspace_.lens.get(), *scale_basis.board_to_picture);
    std::optional<PerspectiveWarp> warp;
    // The pose needs the matrix only.
    if (settings().perspective_matrix)
        warp = PerspectiveWarp{*settings().perspective_matrix,
                               settings().perspective_size.value_or(cv::Size())};
    return camera_from_corrections(workspace_.lens.get(), warp, settings().perspective_px_per_inch);
}

// Three outcomes share the return type: an empty optional when no thickness is asked for, a
// message when the thickness cannot be used, and a filled PartHeight. Callers look for the message
// before they read the optional.
std::variant<std::optional<PartHeight>, std::string> CameraApp::part_height(
    double thickness) const {
    // Written as a negation so that NaN, like 0 and negative numbers, counts as no thickness.
    if (!(thickness > 0)) return std::optional<PartHeight>{};
    const CameraPlacement placement = camera_placement();
    // `placement.position` is dereferenced below without a test, so thickness_problem has to
    // return a message whenever the position is absent.
    if (const auto problem = thickness_problem(thickness, placement)) return *problem;
    // The camera's place is known in the frame of the picture the scale
    // was measured on: the warped one, or the rectangle's.
    const bool rectangle = scale_basis.board_to_picture && !scale_basis.perspective;
    if ((!scale_basis.perspective && !rectangle) || scale_source == ScaleSource::built_in) {
        return std::string(
            "A part thickness needs a measured scale: the perspective correction's, or one "
            "from a rectangle on the lens-corrected picture, which say where the camera "
            "stands. Set the scale or the perspective again, or give the thickness as 0.");
    }
    return std::optional<PartHeight>{PartHeight{
        thickness, *placement.position, rectangle ? scale_basis.board_to_picture : std::nullopt}};
}

// Both refusals return before anything changes, so the old figures and the saved thickness stay. A
// thickness of 0 arrives as an empty optional and measures without a height.
bool CameraApp::remeasure_at_thickness(double thickness) {
    const auto height = part_height(thickness);
    if (const std::string* problem = std::get_if<std::string>(&height)) {
        prompts().show_error(root, "Part Thickness", QString::fromStdString(*problem));
        return false;
    }
    if (!workspace_.silhouette) {
        prompts().show_error(root, "Part Thickness",
                             "These contours were not traced at this thickness. Process the image "
                             "again with the part thickness set in Processing Settings.");
        return false;
    }
    measure_again(std::get<std::optional<PartHeight>>(height));
    settings().part_thickness = thickness;
    save_settings();
    return true;
}

// Measures from the kept silhouette instead of processing the photo again. The silhouette is
// dereferenced at once, so callers must check it first. Contours, figures and the record of their
// settings are replaced before the panel, drawing and view are refreshed.
void CameraApp::measure_again(const std::optional<PartHeight>& raised) {
    const TracedPicture traced = measure_found(
        *workspace_.processor, *workspace_.silhouette, settings().scale_multiplier,
        settings().y_multiplier, raised ? &*raised : nullptr, settings().outline_tolerance);
    workspace_.contours = traced.found.edges;
    // The same picture, through the same lens.
    const std::string lens_note =
        workspace_.figures ? workspace_.figures->lens_note : std::string();
    // This assignment replaces the whole figures object, so the note copied above has to be put
    // back afterwards.
    workspace_.figures =
        measure_run(traced, settings().scale_multiplier, settings().y_multiplier, scale_source);
    if (workspace_.figures) workspace_.figures->lens_note = lens_note;
    workspace_.measured(measure_now(raised ? raised->thickness : 0.0));
    show_dimensions(workspace_.figures);
    make_run_drawing();
    if (view_mode.get() == kProcessedImage) _refresh_static_view(true);
}

void CameraApp::refigure_result() {
    if (!workspace_.contours) return;
    // The contours stay in pixels; what the panel and the export make of
    // them follows the scale and multipliers now, or both go.
    std::optional<std::string> stale;
    if (workspace_.binary) {
        stale = scale_problem(scale_basis, workspace_.picture_history, workspace_.binary->size(),
                              workspace_.processor->pixels_per_inch);
    }
    // The thickness this run was measured at wins over the setting: figures at 0.75 with a setting
    // of 0.5 are measured again at 0.75.
    const double thickness =
        workspace_.figures ? workspace_.figures->dimensions.thickness : settings().part_thickness;
    const auto height = part_height(thickness);
    if (const std::string* problem = std::get_if<std::string>(&height); !stale && problem)
        stale = *problem;
    if (!stale && !workspace_.silhouette) stale = "The run's contours cannot be measured again.";
    if (stale) {
        clear_processing_result();
        if (ui_.dimensions_text != nullptr) {
            ui_.dimensions_text->setPlainText(
                "(The scale changed since this picture was processed.)\n" +
                QString::fromStdString(*stale) + "\nProcess the picture again for its figures.");
        }
        report_action("Result cleared: the scale changed since the picture was processed");
        return;
    }
    // A message in `height` leaves `stale` set and returns above, so this std::get finds the
    // optional.
    measure_again(std::get<std::optional<PartHeight>>(height));
    report_action("Figures measured again at the scale now in force");
}

bool CameraApp::result_current() const { return workspace_.result_current(measure_now(0.0)); }

// The thickness is a parameter because remeasure_at_thickness stores the setting only after
// measuring; reading it from the settings here would record the old one.
MeasuredAt CameraApp::measure_now(double thickness) const {
    return measured_at(*workspace_.processor, settings().scale_multiplier, settings().y_multiplier,
                       thickness);
}

}  // namespace orvelle
