#pragma once

#include <QWidget>
#include <opencv2/core.hpp>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace orvelle {

class GridCalibrationError;
class Prompts;
class SpatialCalibration;

// The spatial grid calibration window: a preview of the grid photograph, the
// grid spacing, and the button that detects the grid, builds the correction
// and saves it. Not modal; it deletes itself when closed.
class SpatialWizardWindow final : public QWidget {
    Q_OBJECT

  public:
    // `after_perspective`: the photograph was taken through the perspective
    // warp, so the tables it gives belong after the warp.
    SpatialWizardWindow(SpatialCalibration& engine, Prompts& prompts, QWidget* parent,
                        cv::Mat grid_image, double pixels_per_inch, bool after_perspective = false);

    // The "Process Calibration" button.
    void process_calibration();
    // The "Choose Photo..." button: another grid photograph, from a file.
    void choose_photo();
    // Where the photo chooser opens.
    QString photo_folder;

    QLabel* canvas = nullptr;
    QPushButton* choose_button = nullptr;
    QLineEdit* spacing_entry = nullptr;
    QLabel* status_label = nullptr;
    QPushButton* process_button = nullptr;
    QPushButton* cancel_button = nullptr;

  private:
    // Shows the text before the blocking step that follows it.
    void show_status(const QString& text);
    void fail(const QString& title, const QString& text);
    // The box for a calibration that stopped short, as its step calls for.
    void explain(const GridCalibrationError& error);
    void show_preview();

    SpatialCalibration& engine_;
    Prompts& prompts_;
    cv::Mat grid_image_;  // full resolution
    double pixels_per_inch_;
    bool after_perspective_;
};

// Opens the wizard on the grid photograph at `image_path`, or shows why it
// cannot (no image, no scale, unreadable file) and returns nullptr.
SpatialWizardWindow* run_wizard(SpatialCalibration& engine, Prompts& prompts, QWidget* parent,
                                const std::optional<std::string>& image_path,
                                std::optional<double> pixels_per_inch,
                                bool after_perspective = false);

}  // namespace orvelle
