/*
 * Shows the processing settings in a modal dialog and turns the edited widgets back into values.
 * The constructor fills the widgets from the processor and from its arguments, and show() then
 * blocks until the dialog closes. On Apply every box is read and checked first; only then are the
 * preprocessing values written to the processor and the export values put into result, which
 * show() returns. Lengths pass through LengthBox, which keeps the stored inches beside the figure
 * shown. The unit in force at opening governs every length box until the dialog closes, even if
 * another unit is chosen meanwhile.
 */
#include "gui/settings_dialog.h"

#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>

#include "gui/free_spin_box.h"
#include "gui/widget_style.h"
#include "platform/prompts.h"
#include "processing/image_processor.h"
#include "settings/settings_record.h"
#include "support/number_format.h"

namespace orvelle {

namespace {

constexpr double kEpsilonUnit = 0.0001;  // one step of the simplification slider

// The width of n digits in the widget's own font plus 6 pixels, so rows fit whatever font is in
// use. With digits 7 pixels wide, 20 characters give 146 pixels. A widget's font must be set
// before this is called, since the result is used as a fixed width and does not follow a later
// change.
int chars_wide(const QWidget* widget, int n) {
    return widget->fontMetrics().horizontalAdvance('0') * n + 6;
}

QLabel* section(const char* text) {
    auto* label = new QLabel(text);
    label->setFont(arial(11, true));
    return label;
}

QLabel* small_note(const char* text) {
    auto* label = new QLabel(text);
    label->setFont(arial(8));
    // The left margin indents the note under the row it explains.
    label->setContentsMargins(20, 0, 0, 0);
    label->setWordWrap(true);
    return label;
}

// A row: a caption 20 characters wide, the control, then a note 5 pixels on.
QWidget* row(const char* caption, QWidget* control, const char* note = nullptr, int stretch = 0) {
    auto* frame = new QWidget;
    auto* layout = new QHBoxLayout(frame);
    layout->setContentsMargins(0, 5, 0, 5);
    layout->setSpacing(0);
    auto* label = new QLabel(caption);
    label->setFixedWidth(chars_wide(label, 20));
    layout->addWidget(label);
    layout->addWidget(control, stretch);
    // A null note adds neither a label nor the gap before it.
    if (note != nullptr) {
        layout->addSpacing(5);
        layout->addWidget(new QLabel(note));
    }
    // Without a stretch factor the control keeps its size, and this trailing stretch takes the
    // spare width so that the control stays beside its caption. A control with a factor of its own
    // fills that width instead.
    if (stretch == 0) layout->addStretch(1);
    return frame;
}

// Sets up a box with its limits and step, then its starting value. The limits do not replace
// checking: apply() still handles a box that holds no number or one outside the accepted range.
FreeSpinBox* spin_box(double minimum, double maximum, double step, bool whole, double value) {
    auto* box = new FreeSpinBox(minimum, maximum, step, whole);
    box->setFixedWidth(chars_wide(box, 10) + 20);
    box->set_value(value);
    return box;
}

// A length shown in `unit`, to a millionth so that a millimetre figure of
// a round inch value reads round.
double shown_length(double inches, LengthUnit unit) {
    // An infinite limit passes through the rounding unchanged, so a field without an upper bound
    // stays unbounded. As an example, 0.0005 inches becomes 0.0127 millimetres.
    return std::round(to_unit(inches, unit) * 1e6) / 1e6;
}

// The accepted range of a length key, said in `unit`.
std::string length_range_text(const SettingField& field, LengthUnit unit) {
    // Inches are the unit the limits are kept in, so the general wording already fits.
    if (unit == LengthUnit::inches) return range_text(field);
    const auto number = [unit](double inches) {
        return format_shortest(shown_length(inches, unit));
    };
    const std::string caption = std::string(" ") + unit_key(unit);
    // An infinite maximum must be caught before the two wordings below, which both print an upper
    // figure.
    if (std::isinf(field.maximum)) {
        return std::string(field.minimum_excluded ? "above " : "at least ") +
               number(field.minimum) + caption;
    }
    // An excluded minimum reads "above", an included one "from". Limits of 0 (excluded) and 1 inch
    // come out in millimetres as "above 0 and at most 25.4" followed by the unit's key.
    if (field.minimum_excluded)
        return "above " + number(field.minimum) + " and at most " + number(field.maximum) + caption;
    return "from " + number(field.minimum) + " to " + number(field.maximum) + caption;
}

}  // namespace

// Limits, value and step all reach the box in the display unit, while inches_ keeps the exact
// starting length. The step is chosen per unit rather than converted, so that each unit moves in
// round figures.
LengthBox::LengthBox(double inches, LengthUnit unit, double minimum, double maximum,
                     double inch_step, double millimetre_step)
    : inches_(inches), unit_(unit) {
    box = spin_box(shown_length(minimum, unit), shown_length(maximum, unit),
                   unit == LengthUnit::inches ? inch_step : millimetre_step, false,
                   shown_length(inches, unit));
    // Read back from the box rather than reusing the rounded argument, because inches() compares
    // against what the box itself returns. Any adjustment made by the box is then not mistaken for
    // an edit.
    shown_ = box->real_value().value_or(0.0);
}

// Tells an untouched box from an edited one by comparing its figure with shown_. A stored
// 0.00050001234 inches shows as 0.0127 millimetres and, left alone, returns as 0.00050001234;
// typing 0.0254 instead returns 0.001. Typing the shown figure again counts as untouched.
std::optional<double> LengthBox::inches() const {
    const std::optional<double> value = box->real_value();
    if (!value) return std::nullopt;
    // Left as shown: the stored figure, not its rounded image.
    if (*value == shown_) return inches_;
    return to_inches(*value, unit_);
}

// The stored length, the box and shown_ must change together. If only the box were set, inches()
// would take the new figure for an edit and return its rounded value converted back.
void LengthBox::set_inches(double inches) {
    inches_ = inches;
    box->set_value(shown_length(inches, unit_));
    shown_ = box->real_value().value_or(0.0);
}

// Builds the rows from top to bottom and fills them with the opening values. The members
// initialised here keep those opening values; apply() reports the new ones through result instead.
// The handlers capture this, so the object must exist for as long as its dialog does, and the
// references to the processor and the prompts must stay valid too.
SettingsDialog::SettingsDialog(QWidget* parent, ImageProcessor& processor_, Prompts& prompts,
                               double epsilon_, double min_line_, double max_line_,
                               int grayscale_levels_, double simplify_tolerance_,
                               double outline_tolerance_, LengthUnit units_, double part_thickness_)
    : processor(processor_),
      epsilon(epsilon_),
      min_line(min_line_),
      max_line(max_line_),
      grayscale_levels(grayscale_levels_),
      simplify_tolerance(simplify_tolerance_),
      outline_tolerance(outline_tolerance_),
      units(units_),
      part_thickness(part_thickness_),
      prompts_(prompts) {
    dialog = new QDialog(parent);
    dialog->setWindowTitle("Processing Settings");
    // Tall enough for every row with the manual-threshold row shown, so
    // choosing "manual" never makes the window grow.
    dialog->resize(500, 780);
    dialog->setModal(true);

    auto* content = new QVBoxLayout(dialog);
    content->setContentsMargins(20, 20, 20, 20);
    content->setSpacing(0);

    auto* heading = new QLabel("Image Processing Settings");
    heading->setFont(arial(14, true));
    heading->setAlignment(Qt::AlignHCenter);
    content->addWidget(heading);
    content->addSpacing(10);

    content->addSpacing(10);
    content->addWidget(section("Preprocessing"));
    content->addSpacing(5);

    // Starting at 1 with a step of 2 gives odd sizes; an even size that is typed is raised to an
    // odd one in apply().
    blur_var = spin_box(1, 15, 2, true, processor.blur_size);
    content->addWidget(row("Blur Size:", blur_var, "(odd numbers only)"));
    // The starting level count comes from the constructor argument, although apply() writes the
    // new one to the processor.
    gray_var = spin_box(2, 256, 1, true, grayscale_levels);
    content->addWidget(row("Grayscale Levels:", gray_var, "(256=normal, 2=binary)"));

    thresh_var = new QComboBox;
    thresh_var->addItems({"adaptive", "otsu", "manual"});
    thresh_var->setEditable(false);
    // A hand-edited method stays as written until the user picks another.
    if (thresh_var->findText(QString::fromStdString(processor.threshold_method)) < 0) {
        thresh_var->addItem(QString::fromStdString(processor.threshold_method));
    }
    thresh_var->setCurrentText(QString::fromStdString(processor.threshold_method));
    thresh_var->setFixedWidth(chars_wide(thresh_var, 15) + 20);
    content->addWidget(row("Threshold Method:", thresh_var));
    // The activated signal comes only from a choice by the user, not from setCurrentText(). Code
    // that changes the method itself, as reset_defaults() does, must call on_threshold_change()
    // afterwards.
    QObject::connect(thresh_var, &QComboBox::activated, dialog, [this] { on_threshold_change(); });

    threshold_var = new QSlider(Qt::Horizontal);
    threshold_var->setRange(0, 255);
    // QSlider limits a value outside 0 to 255 to the nearer end.
    threshold_var->setValue(processor.threshold_value);
    manual_frame = new QWidget;
    {
        auto* layout = new QHBoxLayout(manual_frame);
        layout->setContentsMargins(0, 5, 0, 5);
        layout->setSpacing(0);
        auto* caption = new QLabel("Manual Threshold:");
        caption->setFixedWidth(chars_wide(caption, 20));
        layout->addWidget(caption);
        layout->addSpacing(5);
        layout->addWidget(threshold_var, 1);
        layout->addSpacing(5);
        threshold_label = new QLabel;
        threshold_label->setFixedWidth(chars_wide(threshold_label, 5));
        layout->addWidget(threshold_label);
    }
    content->addWidget(manual_frame);
    QObject::connect(threshold_var, &QSlider::valueChanged, dialog,
                     [this] { update_threshold_label(); });
    // The slider got its value before the signal was connected, so the label needs this first
    // update.
    update_threshold_label();

    auto* help = small_note(
        "Adaptive: Best for uneven lighting\nOtsu: Auto threshold for even lighting\n"
        "Manual: Fixed threshold (0-255)");
    help->setStyleSheet("color: grey;");
    content->addWidget(help);
    content->addSpacing(10);

    // The gap closing of a run uses a fixed kernel, so the stored cleanup
    // kernel has no control here: it would change nothing.
    edge_var = new QComboBox;
    edge_var->addItems({"subpixel", "pixel"});
    edge_var->setEditable(false);
    // In a list that cannot be edited, text without a match leaves the selection alone, here on
    // the first entry, "subpixel".
    edge_var->setCurrentText(QString::fromStdString(processor.edge_precision));
    edge_var->setFixedWidth(chars_wide(edge_var, 15) + 20);
    content->addWidget(row("Edge Precision:", edge_var, "(pixel = traced pixels)"));

    // Tight gaps, so every row fits a window that fits an 800-pixel screen.
    content->addSpacing(10);
    content->addWidget(separator_line());
    content->addSpacing(10);

    content->addSpacing(10);
    content->addWidget(section("Tolerances"));
    content->addSpacing(5);

    epsilon_var = new QSlider(Qt::Horizontal);
    epsilon_var->setRange(1, 100);  // 0.0001 to 0.01
    epsilon_label = new QLabel;
    {
        auto* frame = new QWidget;
        auto* layout = new QHBoxLayout(frame);
        layout->setContentsMargins(0, 5, 0, 5);
        layout->setSpacing(0);
        auto* caption = new QLabel("Simplification:");
        caption->setFixedWidth(chars_wide(caption, 20));
        layout->addWidget(caption);
        layout->addSpacing(5);
        layout->addWidget(epsilon_var, 1);
        layout->addSpacing(5);
        epsilon_label->setFixedWidth(chars_wide(epsilon_label, 8));
        layout->addWidget(epsilon_label);
        content->addWidget(frame);
    }
    // The connection below reacts to moves of the slider; the stored value is placed through
    // set_epsilon(), which keeps it unrounded.
    set_epsilon(epsilon);
    QObject::connect(epsilon_var, &QSlider::valueChanged, dialog, [this](int position) {
        // Once the slider is moved, its position replaces the stored value: position 15 means
        // 0.0015.
        epsilon_value = position * kEpsilonUnit;
        update_epsilon_label();
    });
    content->addWidget(small_note(
        "DXF lines from pixel edges: how far a line may cut off the outline, as a share of its "
        "length. Lower = more detail, Higher = simpler"));
    // Lengths are shown and typed in the drawing unit, kept in inches.
    const auto length_box = [this](const char* key, double value, double inch_step,
                                   double millimetre_step) {
        // The key must name an existing settings field, because the returned pointer is
        // dereferenced without a test.
        const SettingField& field = *settings_field(key);
        const double step_inches =
            to_inches(units == LengthUnit::inches ? inch_step : millimetre_step, units);
        // A box includes its lowest value, so where the field excludes its minimum the box starts
        // one step above it. With an excluded 0 and a step of 0.001 millimetres, the lowest value
        // is about 0.0000394 inches, which LengthBox shows as 0.001 again.
        const double lowest = field.minimum_excluded ? field.minimum + step_inches : field.minimum;
        return std::make_unique<LengthBox>(value, units, lowest, field.maximum, inch_step,
                                           millimetre_step);
    };
    const char* caption = unit_caption(units);
    tolerance_length = length_box("simplify_tolerance", simplify_tolerance, 0.0001, 0.001);
    tolerance_var = tolerance_length->box;
    content->addWidget(row("Sub-pixel Tolerance:", tolerance_var, caption));
    content->addWidget(
        small_note("DXF lines from sub-pixel edges: how far a line may stray from the edge"));
    outline_tolerance_length = length_box("outline_tolerance", outline_tolerance, 0.001, 0.01);
    outline_tolerance_var = outline_tolerance_length->box;
    content->addWidget(row("Outline Tolerance:", outline_tolerance_var, caption));
    content->addWidget(small_note(
        "Closed outlines (DXF and SVG): how far a fitted line or arc may stray from the edge"));

    content->addSpacing(10);
    content->addWidget(section("Line Lengths"));
    content->addSpacing(5);
    // These limits are given in inches here and converted by LengthBox, so the upper one reads
    // 25.4 in millimetres. apply() checks against the limits of the settings fields as well.
    min_line_length = std::make_unique<LengthBox>(min_line, units, 0, 1, 0.001, 0.01);
    min_line_var = min_line_length->box;
    content->addWidget(row("Min Line Length:", min_line_var, caption));
    max_line_length = std::make_unique<LengthBox>(max_line, units, 1, 100, 1, 10);
    max_line_var = max_line_length->box;
    content->addWidget(row("Max Line Length:", max_line_var, caption));
    // No handler follows this choice. It only sets the unit in the result; captions and boxes stay
    // in the opening unit, and apply() converts them from that one.
    units_var = new QComboBox;
    units_var->addItems({"inches", "millimetres"});
    units_var->setEditable(false);
    units_var->setCurrentIndex(units == LengthUnit::millimetres ? 1 : 0);
    units_var->setFixedWidth(chars_wide(units_var, 15) + 20);
    content->addWidget(row("Drawing Units:", units_var));
    // A plain box without a stored inch figure, unlike the LengthBox rows: apply() converts
    // whatever it shows. Both the limit and the value are given in the opening unit.
    thickness_var =
        spin_box(0, to_unit(kLargestThickness, units), units == LengthUnit::inches ? 0.001 : 0.01,
                 false, to_unit(part_thickness, units));
    content->addWidget(row("Part Thickness:", thickness_var, unit_caption(units)));
    content->addWidget(small_note(
        "The parts' height above the board, 0 for sheet as thin as paper; needs the lens "
        "calibration and the perspective correction"));

    content->addSpacing(10);
    content->addWidget(separator_line());
    content->addSpacing(10);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    buttons->addStretch(1);
    const auto add_button = [&](const char* text, auto handler) {
        auto* button = new QPushButton(text);
        // QDialog makes its push buttons auto-default, so a focused one would take over Return.
        // Turning that off leaves Return with the button made the default below.
        button->setAutoDefault(false);
        QObject::connect(button, &QPushButton::clicked, dialog, handler);
        buttons->addSpacing(5);
        buttons->addWidget(button);
        buttons->addSpacing(5);
        return button;
    };
    // Return presses it; Escape cancels, as in any dialog.
    add_button("Apply", [this] { apply(); })->setDefault(true);
    add_button("Reset to Defaults", [this] { reset_defaults(); });
    add_button("Cancel", [this] { cancel(); });
    buttons->addStretch(1);
    content->addSpacing(10);
    content->addLayout(buttons);
    content->addSpacing(10);
    content->addStretch(1);

    // The frame has the dialog as its parent by now, through the layout. Shown without a parent,
    // it would open as a window of its own.
    manual_frame->setVisible(processor.threshold_method == "manual");
}

// Deleting the dialog deletes its child widgets and ends the connections whose handlers use this
// object.
SettingsDialog::~SettingsDialog() { delete dialog; }

// Escape and the frame's close button reject the dialog without going through cancel(). They still
// give an empty result, because only apply() fills it, and apply() closes the dialog as its last
// step.
std::optional<SettingsResult> SettingsDialog::show() {
    dialog->exec();
    return result;
}

// Works in three stages: read every box, refuse the first value that is missing or out of range,
// then store everything. All the early returns come before the first write, so a refusal leaves
// the processor, the result and the open window as they were.
void SettingsDialog::apply() {
    // Every box is read before anything changes, so a box that does not hold a
    // number leaves the processor as it was and the window open.
    const std::optional<int> blur = blur_var->whole_value();
    const std::optional<int> gray = gray_var->whole_value();
    const std::optional<double> shortest = min_line_length->inches();
    const std::optional<double> longest = max_line_length->inches();
    const std::optional<double> tolerance = tolerance_length->inches();
    const std::optional<double> outline = outline_tolerance_length->inches();
    const std::optional<double> thickness = thickness_var->real_value();
    // The zero only stands in while the thickness is missing; the check below returns before it
    // could be used.
    const double thickness_inches = to_inches(thickness.value_or(0.0), units);
    const struct {
        bool ok;
        const char* text;
    } checks[] = {
        {blur.has_value(), "Blur Size must be a whole number."},
        {gray.has_value(), "Grayscale Levels must be a whole number."},
        {shortest.has_value(), "Min Line Length must be a number."},
        {longest.has_value(), "Max Line Length must be a number."},
        {tolerance.has_value(), "Sub-pixel Tolerance must be a number."},
        {outline.has_value(), "Outline Tolerance must be a number."},
        {thickness.has_value(), "Part Thickness must be a number."},
    };
    // Only the first problem in table order is reported, so the user gets one message per attempt.
    for (const auto& check : checks) {
        if (!check.ok) {
            prompts_.show_error(dialog, "Invalid Value", check.text);
            return;
        }
    }
    // A value the settings store would refuse at the next start is refused
    // now (a typed blur of 100001 would also stall every processing run).
    const struct {
        const char* caption;
        const char* key;
        double value;
        // Marks values kept in inches, whose accepted range must be converted for the message. The
        // comparison itself is made in inches.
        bool length;
    } ranged[] = {
        {"Blur Size", "blur_size", double(*blur), false},
        {"Grayscale Levels", "grayscale_levels", double(*gray), false},
        {"Min Line Length", "min_line", *shortest, true},
        {"Max Line Length", "max_line", *longest, true},
        {"Sub-pixel Tolerance", "simplify_tolerance", *tolerance, true},
        {"Outline Tolerance", "outline_tolerance", *outline, true},
    };
    for (const auto& entry : ranged) {
        const SettingField& field = *settings_field(entry.key);
        if (!in_range(field, entry.value)) {
            // Typed in the drawing unit, so said in it.
            const std::string range =
                entry.length ? length_range_text(field, units) : range_text(field);
            prompts_.show_error(
                dialog, "Invalid Value",
                QString("%1 must be %2.").arg(entry.caption, QString::fromStdString(range)));
            return;
        }
    }

    // Typed in the drawing unit, so said in it.
    if (!in_range(*settings_field("part_thickness"), thickness_inches)) {
        prompts_.show_error(dialog, "Invalid Value",
                            QString::fromStdString("Part Thickness must be from 0 to " +
                                                   length_text(kLargestThickness, units) + " " +
                                                   unit_key(units) + "."));
        return;
    }

    int blur_size = *blur;
    // An even size goes up to the next odd one, so 4 becomes 5, and the box is changed to match.
    // This comes after the range checks, so a refused Apply does not alter what the user typed.
    if (blur_size % 2 == 0) {
        blur_size += 1;
        blur_var->set_value(blur_size);
    }
    processor.blur_size = blur_size;
    processor.threshold_method = thresh_var->currentText().toStdString();
    processor.threshold_value = threshold_var->value();
    processor.grayscale_levels = *gray;
    processor.edge_precision = edge_var->currentText().toStdString();
    // The values are matched to the members of SettingsResult by position. Most are doubles, so a
    // changed order would still compile and swap them silently.
    result = SettingsResult{
        epsilon_value,
        *shortest,
        *longest,
        *tolerance,
        *outline,
        units_var->currentIndex() == 1 ? LengthUnit::millimetres : LengthUnit::inches,
        thickness_inches};
    // Ends the exec() in show(), which then returns the result just stored.
    dialog->accept();
}

// Changes the widgets only. The processor and the result stay as they are until Apply, so Cancel
// still discards a reset.
void SettingsDialog::reset_defaults() {
    const SettingsRecord& defaults = settings_defaults();
    blur_var->set_value(defaults.blur_size);
    thresh_var->setCurrentText(QString::fromStdString(defaults.threshold_method));
    threshold_var->setValue(defaults.threshold_value);
    gray_var->set_value(defaults.grayscale_levels);
    set_epsilon(defaults.epsilon);
    min_line_length->set_inches(defaults.min_line);
    max_line_length->set_inches(defaults.max_line);
    edge_var->setCurrentText(QString::fromStdString(defaults.edge_precision));
    tolerance_length->set_inches(defaults.simplify_tolerance);
    outline_tolerance_length->set_inches(defaults.outline_tolerance);
    units_var->setCurrentIndex(record_unit(defaults) == LengthUnit::millimetres ? 1 : 0);
    // Converted to the opening unit and not to the one just selected in units_var, because apply()
    // reads this box in the opening unit.
    thickness_var->set_value(to_unit(defaults.part_thickness, units));
    // Setting the method from code sends no activated signal, so the manual row is updated by
    // hand.
    on_threshold_change();
}

void SettingsDialog::cancel() {
    // Makes show() return nothing even if a result was already held.
    result.reset();
    dialog->reject();
}

void SettingsDialog::on_threshold_change() {
    manual_frame->setVisible(thresh_var->currentText() == "manual");
}

void SettingsDialog::update_epsilon_label() {
    epsilon_label->setText(QString::fromStdString(format_fixed(epsilon_value, 4)));
}

void SettingsDialog::update_threshold_label() {
    threshold_label->setText(QString::number(threshold_var->value()));
}

// Keeps the exact value and moves the slider to the nearest step. For 0.00126 the position is 13,
// the label reads 0.0013 and epsilon_value stays 0.00126. A value beyond the slider, such as 0.05,
// rests at position 100 and is likewise kept whole.
void SettingsDialog::set_epsilon(double value) {
    epsilon_value = value;
    // Limited before rounding, so the conversion to an integer only sees 1 to 100; a value that is
    // not finite goes to position 1.
    const double steps = std::isfinite(value) ? std::clamp(value / kEpsilonUnit, 1.0, 100.0) : 1.0;
    const int position = static_cast<int>(std::lround(steps));
    // With signals on, the slider's handler would overwrite epsilon_value with the rounded
    // position. That also silences the label's update, hence the direct call below.
    epsilon_var->blockSignals(true);
    epsilon_var->setValue(position);
    epsilon_var->blockSignals(false);
    update_epsilon_label();
}

}  // namespace orvelle
