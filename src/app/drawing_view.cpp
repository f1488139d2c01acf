// The processed view's drawing over the photo: the outlines the export
// fits, where they lie on the picture, with their sizes.
#include <QLabel>
#include <exception>
#include <opencv2/imgproc.hpp>

#include "app/busy_cursor.h"
#include "app/camera_app.h"
#include "processing/measured_dimensions.h"
#include "support/path_text.h"
#include "support/picture_file.h"

namespace orvelle {

// Gives nothing for an empty run or when the fit throws, so callers must be ready to show a run
// without a drawing.
std::optional<PictureDrawing> CameraApp::fit_run_drawing(
    const SubpixelContourList& contours) const {
    if (contours.empty()) return std::nullopt;
    try {
        // The scale the figures use: the built-in one while none is set.
        std::optional<MeasurementScale> scale = export_scale(
            *workspace_.processor, settings().scale_multiplier, settings().y_multiplier);
        if (!scale) {
            // A processor fresh from its constructor supplies the built-in scale, leaving the
            // workspace's own one unset.
            ImageProcessor built_in;
            scale = export_scale(built_in, settings().scale_multiplier, settings().y_multiplier);
        }
        if (scale) return picture_drawing(contours, *scale, settings().outline_tolerance);
    } catch (const std::exception&) {
        // A multiplier out of range: the panels still show the run.
    }
    return std::nullopt;
}

void CameraApp::show_run_drawing(std::optional<PictureDrawing> drawing) {
    run_drawing = std::move(drawing);
    // The cached picture shows the old outlines; emptying it makes drawing_view() render again on
    // its next call.
    drawing_picture.release();
    // Picks on the drawing before are points of another drawing.
    measure.clear();
    measure_readout.clear();
    if (ui_.measure_label != nullptr) ui_.measure_label->setText(kMeasureHint);
}

void CameraApp::make_run_drawing() {
    show_run_drawing(workspace_.contours ? fit_run_drawing(*workspace_.contours) : std::nullopt);
}

// Renders on first need and keeps the result until the drawing or the unit changes. It returns a
// reference to the cache, whose contents change with the next drawing, and an empty picture when
// there is nothing to show.
const cv::Mat& CameraApp::drawing_view() {
    static const cv::Mat none;
    if (!run_drawing) return none;
    // The unit is part of the check because the sizes are painted into the picture.
    if (!drawing_picture.empty() && drawing_unit == units) return drawing_picture;
    // The run's photo is the current image, read as the run read it.
    if (!workspace_.picture) return none;
    try {
        BusyCursor busy;
        const cv::Mat photo = read_picture(path_from_utf8(*workspace_.picture));
        if (photo.empty()) return none;
        drawing_picture = render_drawing(photo, *run_drawing, units);
        drawing_unit = units;
    } catch (const std::exception&) {
        // Left empty, the cache does not pass for a finished picture, and the next call tries
        // again.
        drawing_picture.release();
    }
    return drawing_picture;
}

namespace {

// How near a click must come to a line to take its circle or arc, in view
// pixels: a fingertip's worth on the mouse.
constexpr double kReachPixels = 8;

}  // namespace

// Gives a picture position only while the processed view shows a drawing, so a caller that gets
// one may dereference run_drawing.
std::optional<cv::Point2d> CameraApp::view_to_picture(int x, int y) const {
    if (view_mode.get() != kProcessedImage || !show_drawing || !run_drawing) return std::nullopt;
    if (view_fit.width <= 0 || view_fit.height <= 0) return std::nullopt;
    const double fx = static_cast<double>(view_crop.width) / view_fit.width;
    const double fy = static_cast<double>(view_crop.height) / view_fit.height;
    // The halves map pixel centres to pixel centres. With a crop at 100, 400 wide, shown 200 wide
    // from offset 10, view x 10 gives 100 + 0.5 * 2 - 0.5 = 100.5, the middle of the two picture
    // pixels it covers.
    const cv::Point2d at(view_crop.x + (x - view_fit.x_offset + 0.5) * fx - 0.5,
                         view_crop.y + (y - view_fit.y_offset + 0.5) * fy - 0.5);
    // The margins around the fitted picture are no part of it; the right and bottom edges are
    // already outside.
    if (x < view_fit.x_offset || y < view_fit.y_offset || x >= view_fit.x_offset + view_fit.width ||
        y >= view_fit.y_offset + view_fit.height)
        return std::nullopt;
    return at;
}

void CameraApp::on_view_click(int x, int y) {
    const std::optional<cv::Point2d> at = view_to_picture(x, y);
    if (!at) return;
    // From view pixels to picture pixels to inches, so the reach feels the same at any zoom. A 400
    // pixel crop shown 200 wide at 160 pixels per inch gives 8 * 2 / 160 = 0.1 inches.
    const double reach = kReachPixels * view_crop.width / std::max(1, view_fit.width) /
                         run_drawing->scale.x_pixels_per_inch;
    measure_readout = measure.pick(*run_drawing, run_drawing->to_drawing(*at), reach, units);
    if (ui_.measure_label) ui_.measure_label->setText(QString::fromStdString(measure_readout));
    _refresh_static_view(true);
}

// Only looks: no pick is added and the stored readout stays as it is, so the extra line goes with
// the next text set. Without a label there is nothing to do, whereas a click still records its
// pick.
void CameraApp::on_view_hover(int x, int y) {
    if (ui_.measure_label == nullptr) return;
    const std::optional<cv::Point2d> at = view_to_picture(x, y);
    if (!at) return;
    const double reach = kReachPixels * view_crop.width / std::max(1, view_fit.width) /
                         run_drawing->scale.x_pixels_per_inch;
    const std::optional<RoundFeature> feature =
        round_feature_near(*run_drawing, run_drawing->to_drawing(*at), reach);
    std::string text = measure_readout.empty() ? std::string(kMeasureHint) : measure_readout;
    if (feature) text += "\nUnder the pointer: " + round_feature_text(*feature, units);
    ui_.measure_label->setText(QString::fromStdString(text));
}

void CameraApp::on_view_right_click() {
    // Without picks there are no marks to take away, so the view is not drawn again.
    if (measure.picks().empty()) return;
    measure.clear();
    measure_readout.clear();
    if (ui_.measure_label) ui_.measure_label->setText(kMeasureHint);
    _refresh_static_view(true);
}

// Draws the picks onto the composed view. They are kept in drawing inches and placed anew on each
// call, so they follow the crop and zoom.
void CameraApp::draw_measure_marks(cv::Mat& composed) const {
    if (!run_drawing || measure.picks().empty() || view_crop.width <= 0) return;
    const double fx = static_cast<double>(view_fit.width) / view_crop.width;
    const double fy = static_cast<double>(view_fit.height) / view_crop.height;
    std::vector<cv::Point> marks;
    for (const DrawingMeasure::Pick& pick : measure.picks()) {
        const cv::Point2d p = run_drawing->to_picture(pick.at);
        // The reverse of view_to_picture(), halves included: picture x 100.5 from the example
        // there comes back to view x 10. The two must be changed together, or marks land beside
        // the clicks.
        marks.emplace_back(cvRound(view_fit.x_offset + (p.x - view_crop.x + 0.5) * fx - 0.5),
                           cvRound(view_fit.y_offset + (p.y - view_crop.y + 0.5) * fy - 0.5));
    }
    const cv::Scalar colour(255, 230, 0);
    // Starts at the second mark, so a single pick gets a cross and no line. The crosses are drawn
    // afterwards to lie on top.
    for (std::size_t i = 1; i < marks.size(); ++i)
        cv::line(composed, marks[i - 1], marks[i], colour, 1, cv::LINE_AA);
    for (const cv::Point& mark : marks) {
        cv::drawMarker(composed, mark, colour, cv::MARKER_CROSS, 14, 2, cv::LINE_AA);
    }
}

}  // namespace orvelle
