/*
 * Runs the calibration wizard, which takes a photo of a printed grid and has a correction map made
 * from it. run_wizard() refuses a missing picture or scale and otherwise opens the window with the
 * picture loaded. The user may swap the photo, sets the grid spacing and starts
 * process_calibration(), which hands the full-size picture to calibrate_grid() and shows its
 * progress. That call blocks the interface and reports trouble by exception; explain() turns the
 * failed step into a message and the window stays open for another try. Success closes the window.
 */
#include "gui/spatial_wizard_window.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "calibration/grid_calibration.h"
#include "calibration/map_verification.h"
#include "calibration/spatial_calibration.h"
#include "gui/dialog_keys.h"
#include "gui/qt_image.h"
#include "gui/widget_style.h"
#include "platform/prompts.h"
#include "support/diagnostics.h"
#include "support/number_format.h"
#include "support/path_text.h"
#include "support/picture_file.h"

namespace orvelle {

namespace {

// The largest preview size. Its 8 to 5 shape is kept when the constructor shrinks it for a small
// screen.
constexpr int kCanvasWidth = 800;
constexpr int kCanvasHeight = 500;
// Room the window system takes above a window for its title bar and frame.
constexpr int kTitleBarAllowance = 40;
// Room its left and right borders take.
constexpr int kFrameSideAllowance = 16;

void print_debug_lines(const std::string& path, const cv::Mat& image) {
    print_line("\n=== SPATIAL CALIBRATION DEBUG ===");
    print_line("Image path: " + path);
    // Rows come before columns, so a picture 4000 wide and 3000 high prints as (3000, 4000,
    // channels).
    print_line("Image shape: (" + std::to_string(image.rows) + ", " + std::to_string(image.cols) +
               ", " + std::to_string(image.channels()) + ")");
    print_line("Expected: Single camera capture (e.g., 4000×3000)");
    print_line("If width > height by 3x, you're using the PROCESSED visualization!");
    print_line(std::string(50, '=') + "\n");
}

// A QWidget with a margin above and below, as the window's rows have.
QVBoxLayout* padded(QVBoxLayout* layout, QWidget* widget, int above_below) {
    layout->addSpacing(above_below);
    layout->addWidget(widget);
    layout->addSpacing(above_below);
    return layout;
}

}  // namespace

// Builds the rows, fits the window to the screen and draws the first preview. The picture must not
// be empty, since show_preview() divides by its size. The engine and the prompts are held by
// reference and must outlive the window, which deletes itself when closed.
SpatialWizardWindow::SpatialWizardWindow(SpatialCalibration& engine, Prompts& prompts,
                                         QWidget* parent, cv::Mat grid_image,
                                         double pixels_per_inch, bool after_perspective)
    : QWidget(parent, Qt::Window),
      engine_(engine),
      prompts_(prompts),
      grid_image_(std::move(grid_image)),
      pixels_per_inch_(pixels_per_inch),
      after_perspective_(after_perspective) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Spatial Grid Calibration Wizard");
    resize(900, 900);

    auto* layout = new QVBoxLayout(this);
    // With no spacing of its own, the layout leaves only the gaps that padded() adds.
    layout->setSpacing(0);

    auto* title = new QLabel(
        "Spatial Grid Calibration\n\nThis will analyze your grid image and create a correction "
        "map.\n"
        "Make sure your grid image is clear with good contrast.");
    title->setFont(arial(11, true));
    title->setAlignment(Qt::AlignCenter);
    padded(layout, title, 20);

    auto* canvas_frame = new QFrame;
    auto* canvas_layout = new QVBoxLayout(canvas_frame);
    canvas_layout->setContentsMargins(0, 0, 0, 0);
    canvas = new QLabel;
    // A fixed size lets show_preview() scale to known dimensions and keeps a new photo from
    // resizing the window.
    canvas->setFixedSize(kCanvasWidth, kCanvasHeight);
    canvas->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    canvas_layout->addWidget(canvas, 0, Qt::AlignHCenter);
    padded(layout, canvas_frame, 10);

    auto* settings = new QGroupBox("Grid Settings");
    auto* settings_row = new QHBoxLayout(settings);
    settings_row->setContentsMargins(10, 10, 10, 10);
    auto* spacing_label = new QLabel("Grid Spacing (inches):");
    spacing_entry = new QLineEdit("1.0");
    spacing_entry->setFixedWidth(spacing_entry->fontMetrics().averageCharWidth() * 10 + 8);
    settings_row->addSpacing(5);
    settings_row->addWidget(spacing_label);
    settings_row->addSpacing(10);
    settings_row->addWidget(spacing_entry);
    settings_row->addSpacing(5);
    settings_row->addStretch();
    // Without a camera the grid comes from a photo file.
    choose_button = new QPushButton("Choose Photo...");
    choose_button->setToolTip("Use another photo of the printed grid");
    settings_row->addWidget(choose_button);
    settings_row->addSpacing(5);
    padded(layout, settings, 10);

    status_label = new QLabel;
    status_label->setFont(arial(9));
    status_label->setAlignment(Qt::AlignCenter);
    padded(layout, status_label, 5);

    auto* buttons = new QWidget;
    auto* button_row = new QHBoxLayout(buttons);
    process_button = new QPushButton("Process Calibration");
    cancel_button = new QPushButton("Cancel");
    button_row->addStretch();
    button_row->addWidget(process_button);
    button_row->addSpacing(20);
    button_row->addWidget(cancel_button);
    button_row->addStretch();
    padded(layout, buttons, 20);
    layout->addStretch();

    connect(process_button, &QPushButton::clicked, this, [this] { process_calibration(); });
    connect(choose_button, &QPushButton::clicked, this, [this] { choose_photo(); });
    // Return is tied to processing and Escape to Cancel, the same helper serving other windows of
    // this program.
    bind_dialog_keys(this, process_button, cancel_button);
    connect(cancel_button, &QPushButton::clicked, this, &QWidget::close);

    // On a small screen the preview gives way, keeping its shape, so the
    // buttons stay on it.
    const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        // What the rows need apart from the preview: the layout's minimum size less the full
        // canvas.
        const QSize around = layout->minimumSize() - QSize(kCanvasWidth, kCanvasHeight);
        const QRect area = screen->availableGeometry();
        const int room_high = area.height() - kTitleBarAllowance - around.height();
        const int room_wide = area.width() - kFrameSideAllowance - around.width();
        // The free width is turned into the height it allows, and the tighter limit wins. On a
        // free area of 1366 by 728, with 60 by 400 taken by the rest, the height leaves 288 and
        // the width 806, so the preview becomes 460 by 288.
        const int room = std::min(room_high, room_wide * kCanvasHeight / kCanvasWidth);
        // The preview never goes below a third of its full height, 166 pixels, even where that
        // leaves the window short of room.
        const int height = std::clamp(room, kCanvasHeight / 3, kCanvasHeight);
        canvas->setFixedSize(kCanvasWidth * height / kCanvasHeight, height);
        // Measured around the larger preview above, the layouts would hold
        // the window at that size.
        canvas_layout->activate();
        layout->invalidate();
        layout->activate();
        // Cuts the 900 by 900 starting size where the screen is smaller; the area in the example
        // above gives 900 by 688.
        resize(size().boundedTo(area.size() - QSize(kFrameSideAllowance, kTitleBarAllowance)));
    }

    // Comes last because the picture is scaled to the canvas size settled above.
    show_preview();
}

// Takes the smaller of the two ratios, so the whole picture fits without distortion. A 4000 by
// 3000 photo on the full canvas gives 0.2 and 0.167, and the second makes it about 667 by 500. A
// picture smaller than the canvas is enlarged.
void SpatialWizardWindow::show_preview() {
    // Preview only; the processing works on the full-resolution photograph.
    const double factor = std::min(static_cast<double>(canvas->width()) / grid_image_.cols,
                                   static_cast<double>(canvas->height()) / grid_image_.rows);
    cv::Mat preview;
    cv::resize(grid_image_, preview, cv::Size(), factor, factor, cv::INTER_LINEAR);
    canvas->setPixmap(QPixmap::fromImage(to_qimage(preview)));
}

// Reads the new photo into a local image first, so a cancelled choice or an unreadable file leaves
// the current photo, preview and folder in place.
void SpatialWizardWindow::choose_photo() {
    const QString chosen = prompts_.choose_open_file(this, "Photo of the Printed Grid",
                                                     photo_folder, picture_file_filters());
    // An empty name means that no file was chosen, which is not an error.
    if (chosen.isEmpty()) return;
    cv::Mat image;
    try {
        image = read_picture(path_from_utf8(chosen.toStdString()));
    } catch (const std::exception&) {
        // Too large a picture is reported like an unreadable one.
    }
    if (image.empty()) {
        prompts_.show_error(this, "Image Error", "Could not read the grid image:\n" + chosen);
        return;
    }
    grid_image_ = std::move(image);
    // The next file dialog starts in the folder of the last photo that could be read.
    photo_folder = QFileInfo(chosen).absolutePath();
    print_debug_lines(chosen.toStdString(), grid_image_);
    show_preview();
    status_label->setText("Photo: " + QFileInfo(chosen).fileName());
}

void SpatialWizardWindow::show_status(const QString& text) {
    status_label->setText(text);
    // Paint now; the detection that follows blocks the event loop.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The status line changes only after show_error() has returned.
void SpatialWizardWindow::fail(const QString& title, const QString& text) {
    prompts_.show_error(this, title, text);
    status_label->setText("Calibration failed");
}

// Picks the message for the step that failed and fills in the figures carried by the error. Among
// these cases only a failed map build touches the engine's tables. Each case returns except the
// input step, which leaves the switch for the general message at the end.
void SpatialWizardWindow::explain(const GridCalibrationError& error) {
    switch (error.step) {
        // Too few crossings were found to work with, so the message gives the count and hints
        // about the photo itself.
        case GridCalibrationStep::detection:
            fail("Detection Failed",
                 QString("Could not detect enough grid points!\n\nFound: %1 points\n"
                         "Need: At least 4 points\n\nSuggestions:\n"
                         "• Ensure grid has good contrast\n• Check grid spacing matches "
                         "setting\n• Improve lighting")
                     .arg(error.found));
            return;
        // Enough crossings may be found without forming a grid, as with a photo of parts. The
        // message therefore sets the total against those inside a regular grid of the entered
        // spacing.
        case GridCalibrationStep::lattice:
            fail("No Grid Found",
                 QString("This photo does not show the printed grid: of the %1 crossings found, "
                         "%2 lie inside a grid of squares %3 inches apart, and at least %4 are "
                         "needed.\n\nThe wizard needs a photo of the grid pattern "
                         "(Calibration > Generate Grid Pattern (11×17)) printed at 100%, "
                         "lying flat on the board and filling most of the picture, taken through "
                         "the camera's lens and perspective corrections. A photo of parts has no "
                         "grid.\n\nIf the photo does show the grid, check that the grid spacing "
                         "matches the printed one.")
                     .arg(error.found)
                     .arg(error.inner)
                     .arg(spacing_entry->text().trimmed())
                     .arg(kMinInnerCrossings));
            return;
        case GridCalibrationStep::map:
            // A failed build leaves no tables for the rest of the run.
            engine_.map_x.reset();
            engine_.map_y.reset();
            fail("Failed", "Could not create correction map");
            return;
        case GridCalibrationStep::verification:
            // A map that does not straighten its own grid photograph would
            // spoil every later capture; the tables in force stay as they are.
            fail("Correction Refused",
                 QString("The correction map does not straighten the grid, so it was not "
                         "saved.\n\nResidual before: %1 px RMS\nResidual after: %2 px RMS\n\n"
                         "A map is kept only when the residual after it is under %3 px RMS and "
                         "no worse than before.\n\n"
                         "Suggestions:\n• Check grid spacing matches setting\n"
                         "• Make sure the grid lies flat and is in focus")
                     .arg(QString::fromStdString(format_fixed(error.check.residual_before, 2)))
                     .arg(QString::fromStdString(format_fixed(error.check.residual_after, 2)))
                     .arg(QString::fromStdString(format_shortest(kMaxCorrectedResidual))));
            return;
        case GridCalibrationStep::save:
            prompts_.show_error(this, "Save Failed", "Could not save calibration data");
            return;
        // A rejected input has no wording of its own; the text of the error is shown below.
        case GridCalibrationStep::input:
            break;
    }
    fail(
        "Failed",
        QString("Could not create correction map\n\n%1").arg(QString::fromLocal8Bit(error.what())));
}

// Checks the spacing, runs the calibration in this thread and then either explains the failure or
// closes the window with a success message. After a failure the window stays usable, so the
// spacing or the photo can be changed and the run repeated.
void SpatialWizardWindow::process_calibration() {
    // Dividing by a spacing that is not a positive number would hang or crash
    // the map build, so it is refused before any work.
    bool is_number = false;
    const double spacing = spacing_entry->text().trimmed().toDouble(&is_number);
    if (!is_number || !(spacing > 0) || !std::isfinite(spacing)) {
        prompts_.show_error(
            this, "Invalid Spacing",
            "Grid spacing must be a number of inches greater than zero.\n\nYou entered: " +
                spacing_entry->text());
        return;
    }

    show_status("Processing... This may take a moment...");
    std::size_t found = 0;
    try {
        using Step = GridCalibrationStep;
        // Called back during the calibration to keep the status line current. Only two steps
        // change the text, and the number of crossings is used for the map step alone.
        const auto progress = [this](Step step, std::size_t crossings) {
            if (step == Step::detection) show_status("Detecting grid intersections...");
            if (step == Step::map)
                show_status(QString("Creating correction map from %1 points...").arg(crossings));
        };
        found = calibrate_grid(engine_, grid_image_, spacing, pixels_per_inch_, after_perspective_,
                               progress);
    } catch (const GridCalibrationError& error) {
        // This error is caught ahead of the general one because explain() needs its step and
        // figures, where the handler below has only a text.
        explain(error);
        return;
    } catch (const std::exception& error) {
        fail("Failed", QString("Could not create correction map\n\n%1")
                           .arg(QString::fromLocal8Bit(error.what())));
        return;
    }
    // Fetched before close(), which schedules the deletion of this window: the message needs an
    // owner that remains. Its text is built from local values, and nothing uses the window after
    // the message.
    QWidget* owner = parentWidget();
    close();
    prompts_.show_info(
        owner, "Success!",
        QString(
            "Spatial calibration complete!\n\nDetected %1 grid points\nGrid spacing: %2 inches\n\n"
            "All future captures will be automatically corrected.")
            .arg(found)
            .arg(QString::fromStdString(format_shortest(spacing))));
}

// Checks the picture's path, then the scale, then the picture itself, and opens the window only if
// all are usable. Each refusal shows its own message and returns null. The window returned deletes
// itself on closing, so the caller must not delete it or keep the pointer beyond that.
SpatialWizardWindow* run_wizard(SpatialCalibration& engine, Prompts& prompts, QWidget* parent,
                                const std::optional<std::string>& image_path,
                                std::optional<double> pixels_per_inch, bool after_perspective) {
    // With an error code passed in, a path that cannot be examined counts as no file instead of
    // throwing.
    std::error_code missing;
    if (!image_path ||
        !std::filesystem::is_regular_file(std::filesystem::path(*image_path), missing)) {
        prompts.show_warning(
            parent, "No Image",
            "Please capture an image of the calibration grid first!\n\nSteps:\n"
            "1. Generate and print the grid pattern\n2. Place it on your scanning bed\n"
            "3. Capture an image\n4. Then run this calibration");
        return nullptr;
    }
    // The order matters: the scale is dereferenced only once it is known to exist. The negated
    // comparison refuses NaN together with zero and negative scales.
    if (!pixels_per_inch || !(*pixels_per_inch > 0) || !std::isfinite(*pixels_per_inch)) {
        prompts.show_warning(
            parent, "No Scale",
            "Please set your base scale (pixels per inch) first!\n\nUse: Calibration → Set Scale");
        return nullptr;
    }
    cv::Mat image;
    try {
        image = read_picture(path_from_utf8(*image_path));
    } catch (const std::exception&) {
        // Too large a picture is reported like an unreadable one.
    }
    if (image.empty()) {
        prompts.show_error(
            parent, "Image Error",
            "Could not read the grid image:\n" + QString::fromStdString(*image_path));
        return nullptr;
    }
    // Copying a cv::Mat shares its pixels, so handing the picture over is cheap and the local one
    // can still be described below.
    auto* window = new SpatialWizardWindow(engine, prompts, parent, image, *pixels_per_inch,
                                           after_perspective);
    // Lets the file dialog open beside the picture the wizard started with.
    window->photo_folder = QFileInfo(QString::fromStdString(*image_path)).absolutePath();
    print_debug_lines(*image_path, image);
    window->show();
    return window;
}

}  // namespace orvelle
