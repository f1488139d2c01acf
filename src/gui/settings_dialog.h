#pragma once

#include <memory>
#include <optional>

#include "support/length_unit.h"

class QComboBox;
class QDialog;
class QLabel;
class QSlider;
class QWidget;

namespace orvelle {

class FreeSpinBox;
class ImageProcessor;
class Prompts;

// The export values the Processing Settings dialog hands back on Apply.
struct SettingsResult {
    double epsilon = 0.001;
    double min_line = 0.01;
    double max_line = 12.0;
    double simplify_tolerance = 0.0005;
    double outline_tolerance = 0.005;
    LengthUnit units = LengthUnit::inches;
    double part_thickness = 0.0;  // inches
};

// A box for a length kept in inches and shown in `unit`: a figure left as
// shown reads back as the stored one, unrounded.
class LengthBox {
  public:
    LengthBox(double inches, LengthUnit unit, double minimum, double maximum, double inch_step,
              double millimetre_step);
    // Nullopt when the box does not hold a number.
    std::optional<double> inches() const;
    void set_inches(double inches);

    FreeSpinBox* box = nullptr;  // owned by the dialog

  private:
    double inches_;
    LengthUnit unit_;
    double shown_ = 0;
};

// The modal Processing Settings dialog: writes the preprocessing values into
// the processor on Apply and returns the export values.
class SettingsDialog {
  public:
    SettingsDialog(QWidget* parent, ImageProcessor& processor, Prompts& prompts,
                   double epsilon = 0.001, double min_line = 0.01, double max_line = 12.0,
                   int grayscale_levels = 256, double simplify_tolerance = 0.0005,
                   double outline_tolerance = 0.005, LengthUnit units = LengthUnit::inches,
                   double part_thickness = 0.0);
    ~SettingsDialog();
    SettingsDialog(const SettingsDialog&) = delete;
    SettingsDialog& operator=(const SettingsDialog&) = delete;

    // Waits until the window is closed; nullopt after Cancel or the frame's close.
    std::optional<SettingsResult> show();

    void apply();
    void reset_defaults();
    void cancel();
    void on_threshold_change();
    void update_epsilon_label();
    void update_threshold_label();

    ImageProcessor& processor;
    std::optional<SettingsResult> result;
    double epsilon;
    double min_line;
    double max_line;
    int grayscale_levels;
    double simplify_tolerance;
    double outline_tolerance;
    LengthUnit units;
    double part_thickness;  // inches

    QDialog* dialog = nullptr;
    FreeSpinBox* blur_var = nullptr;
    FreeSpinBox* gray_var = nullptr;
    QSlider* threshold_var = nullptr;
    QComboBox* thresh_var = nullptr;
    QComboBox* edge_var = nullptr;
    // The slider moves in steps of 0.0001; the value itself is kept apart so
    // that opening and applying does not round a finer stored value.
    QSlider* epsilon_var = nullptr;
    double epsilon_value = 0.001;
    // Sub-pixel and outline tolerances and line lengths, in the drawing unit
    // in force when the dialog opened.
    std::unique_ptr<LengthBox> tolerance_length;
    std::unique_ptr<LengthBox> outline_tolerance_length;
    std::unique_ptr<LengthBox> min_line_length;
    std::unique_ptr<LengthBox> max_line_length;
    FreeSpinBox* tolerance_var = nullptr;
    FreeSpinBox* outline_tolerance_var = nullptr;
    // "inches" or "millimetres": drawings, figures and typed sizes.
    QComboBox* units_var = nullptr;
    // In the drawing unit in force when the dialog opened.
    FreeSpinBox* thickness_var = nullptr;
    FreeSpinBox* min_line_var = nullptr;
    FreeSpinBox* max_line_var = nullptr;
    QWidget* manual_frame = nullptr;
    QLabel* threshold_label = nullptr;
    QLabel* epsilon_label = nullptr;

  private:
    void set_epsilon(double value);

    Prompts& prompts_;
};

}  // namespace orvelle
