// Processing > Inspect Against Drawing...: the last run's part laid on the
// customer's drawing, in a window of its own.
#include <QFileInfo>
#include <QMainWindow>
#include <QWidget>
#include <optional>
#include <stdexcept>

#include "app/background_write.h"
#include "app/busy_cursor.h"
#include "app/camera_app.h"
#include "gui/inspection_window.h"
#include "inspect/inspection_report.h"
#include "inspect/part_inspection.h"
#include "inspect/reference_drawing.h"
#include "inspect/traced_parts.h"
#include "platform/prompts.h"
#include "support/clock.h"
#include "support/path_text.h"
#include "support/picture_file.h"

namespace orvelle {

namespace {

// The traced part the drawing is laid on: the largest in the picture.
std::optional<std::size_t> largest_part(const std::vector<TracedContours>& parts) {
    // Nothing comes back for an empty list. The comparison is strict, so on equal areas the
    // earlier part stays: areas 2, 5, 5 give index 1.
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (!best || outline_area(parts[i]) > outline_area(parts[*best])) best = i;
    }
    return best;
}

}  // namespace

// The questions come first and the slow work after them, so each early return leaves the session
// and an inspection window already open as they were.
void CameraApp::inspect_against_drawing() {
    // All three are dereferenced further down without another test, so this check has to stay
    // ahead of them.
    if (!workspace_.contours || workspace_.contours->empty() || !workspace_.figures ||
        !workspace_.picture) {
        prompts().show_warning(root, "No Data", "Process an image first!");
        return;
    }
    const QString file =
        prompts().choose_open_file(root, "Reference Drawing", QString::fromStdString(dxf_dir),
                                   {"DXF drawings (*.dxf *.DXF)", "All files (*.*)"});
    if (file.isEmpty()) return;
    ReferenceDrawing drawing;
    try {
        // Read before the tolerance is asked for, because the question and its limits are put in
        // the drawing's own unit.
        drawing = read_reference(path_from_utf8(file.toStdString()));
    } catch (const std::exception& error) {
        prompts().show_error(root, "Reference Drawing", QString::fromStdString(error.what()));
        return;
    }
    const double factor = unit_factor(drawing.unit);
    // The default and both limits are scaled into the drawing's unit here, and the answer is
    // divided by the same factor below. With a factor of 25.4 the box offers 0.127, which is
    // stored as 0.005.
    const std::optional<double> tolerance =
        prompts().ask_real(root, "Inspection Tolerance",
                           QString("Tolerance of every feature, in %1 (the drawing's unit):")
                               .arg(unit_caption(drawing.unit)),
                           0.005 * factor, 0.00001 * factor, 1.0 * factor);
    if (!tolerance) return;

    InspectedPart part;
    cv::Mat photo;
    PictureFrame frame;
    {
        // Lives to the end of this block, so the busy cursor is gone before the result window is
        // built.
        BusyCursor busy;
        const MeasurementScale scale = workspace_.figures->dimensions.scale;
        std::optional<double> lens_error;
        // Stays empty unless the lens is calibrated and its quality holds a remaining error. That
        // error is in pixels: 0.5 at 200 pixels per inch becomes 0.0025 inch.
        if (workspace_.lens->is_calibrated() && workspace_.lens->quality &&
            workspace_.lens->quality->remaining_error) {
            lens_error = *workspace_.lens->quality->remaining_error / scale.x_pixels_per_inch;
        }
        part.tolerances.general = part.tolerances.hole = *tolerance / factor;
        // The fit and the photo's decoding take seconds on a large picture:
        // done on a worker, from copies, while the windows keep painting.
        struct Inspected {
            std::optional<std::size_t> chosen;
            PartInspection inspection;
            cv::Mat photo;
        };
        const std::string photo_file = *workspace_.picture;
        // The drawing and the part go in by reference, so nothing may change or move them until
        // this call has returned; the contours, scale and file name are copies.
        Inspected done = run_while_painting(
            [&drawing, &part, lens_error, scale, photo_file, contours = *workspace_.contours] {
                Inspected result;
                const std::vector<TracedContours> parts = traced_parts(contours, scale);
                result.chosen = largest_part(parts);
                // With no part to fit, the fit and the photo's decoding are both skipped, and the
                // empty choice tells the caller to stop.
                if (!result.chosen) return result;
                result.inspection = inspect_part(drawing, parts[*result.chosen], part.tolerances,
                                                 FitKind::best, lens_error);
                result.photo = read_picture(path_from_utf8(photo_file));
                return result;
            });
        if (!done.chosen) return;
        part.inspection = std::move(done.inspection);
        photo = std::move(done.photo);
        part.photo = photo_file;
        part.reference = file.toStdString();
        part.date = format_local_now("%Y-%m-%d %H:%M");
        // Counted from 1 for the reader: index 0 becomes part 1.
        part.number = static_cast<int>(*done.chosen) + 1;
        part.calibration =
            std::string(workspace_.lens->is_calibrated() ? "lens calibrated"
                                                         : "lens not calibrated") +
            (workspace_.figures->calibrated ? ", scale calibrated" : ", scale not calibrated");
        frame.pose = part.inspection.pose;
        frame.scale = scale;
    }
    // Has to run before the window is made, since the verdict is read from the part that is moved
    // into it.
    report_action(QString("Inspected against %1: %2")
                      .arg(QFileInfo(file).fileName(),
                           QString::fromStdString(part.inspection.verdict_name())));
    inspection_window.close();
    auto* window = new InspectionWindow(root, photo, std::move(drawing), std::move(part), frame);
    inspection_window = window;
    window->show();
}

}  // namespace orvelle
