/*
 * Fills in the texts, marker looks and callbacks that turn the general corner picker into its two
 * uses, setting the scale and correcting perspective. Each builder returns a profile by value, to
 * which the caller adds the apply action. name_sizes_in then rewrites the size placeholders in a
 * finished profile, so it has to run after the builder and before the texts are shown.
 */
#include "gui/picker_profiles.h"

#include "gui/number_text.h"
#include "processing/corner_finder.h"

namespace orvelle {

// The sides are given in inches, as the px/in captions need. Pixel sizes get one decimal and the
// scales two.
QString scale_measurement_summary(const Corners& corners, double rect_width, double rect_height) {
    const RectangleMeasurement m = measure_rectangle(corners, rect_width, rect_height);
    return QString(
               "Measured:\nWidth: %1px\nHeight: %2px\n\nScale:\nX: %3 px/in\nY: %4 px/in\n\nClick "
               "Apply or Reset")
        .arg(fixed_text(m.avg_width_pixels, 1), fixed_text(m.avg_height_pixels, 1),
             fixed_text(m.pixels_per_inch_x, 2), fixed_text(m.pixels_per_inch_y, 2));
}

void name_sizes_in(CornerPickerProfile& profile, LengthUnit unit, double width_inches,
                   double height_inches) {
    // For inches the placeholders and their inch marks stay in the texts as they are.
    if (unit == LengthUnit::inches) return;
    const QString suffix = QString(" ") + unit_key(unit);
    const QString width = QString::fromStdString(length_text(width_inches, unit)) + suffix;
    const QString height = QString::fromStdString(length_text(height_inches, unit)) + suffix;
    // The inch mark is part of the searched text, so it goes with the placeholder and does not end
    // up behind the new unit. The scale profile has its placeholders in instructions and the
    // perspective profile in rectangle_label; a text without them is left unchanged, so one loop
    // serves both.
    for (QString* text : {&profile.instructions, &profile.rectangle_label}) {
        text->replace("{rect_width}\"", width).replace("{rect_height}\"", height);
    }
}

CornerPickerProfile scale_picker_profile() {
    CornerPickerProfile p;
    p.no_image_text =
        "Capture an image with a known reference object first!\n\nExample: A precisely measured "
        "rectangle or plate.";
    p.width_label = "Width (X):";
    p.height_label = "Height (Y):";
    p.window_title = "Set Scale - Click Rectangle Corners";
    // The placeholders must keep this exact spelling, with the inch mark right behind the brace,
    // or name_sizes_in will not find them.
    p.instructions =
        "RIGHT-CLICK the 4 corners\nof your rectangle:\n\nWidth: {rect_width}\" (X-axis)\nHeight: "
        "{rect_height}\" (Y-axis)";
    // Prompts and marker labels share the corner index: clockwise from the top left, 0 to 3.
    // Reordering one list means reordering the other.
    p.prompts[0] = "Right-click top-left corner...";
    p.prompts[1] = "Right-click top-right corner...";
    p.prompts[2] = "Right-click bottom-right corner...";
    p.prompts[3] = "Right-click bottom-left corner...";
    p.review_text = scale_measurement_summary;
    p.markers = MarkerStyle{QColor(0, 255, 0), 4, {"TL", "TR", "BR", "BL"}, 0, 10};  // "lime"
    p.zoom_edge = EdgeRule::keep_size;
    p.find_corners = find_scale_corners;
    return p;
}

CornerPickerProfile perspective_picker_profile() {
    CornerPickerProfile p;
    p.no_image_text = kNoPictureText;
    p.width_label = "Width:";
    p.height_label = "Height:";
    p.window_title = "Perspective Correction - Click 4 Corners";
    p.instructions = "RIGHT-CLICK corners\nin order:";
    p.corner_list = "1. Top-Left\n2. Top-Right\n3. Bottom-Right\n4. Bottom-Left";
    p.rectangle_label = "Rectangle:\n{rect_width}\" × {rect_height}\"";
    p.prompts[0] = "Right-click corner 1\n(Top-Left)...";
    p.prompts[1] = "Right-click corner 2\n(Top-Right)...";
    p.prompts[2] = "Right-click corner 3\n(Bottom-Right)...";
    p.prompts[3] = "Right-click corner 4\n(Bottom-Left)...";
    // The perspective use shows no measurement, so the corners and sizes it is handed are ignored.
    p.review_text = [](const Corners&, double, double) {
        return QString("Review corners,\nthen click Apply");
    };
    // The offset of 15 puts each number above and to the right of its dot, where the scale
    // markers' labels sit straight above.
    p.markers = MarkerStyle{QColor(255, 0, 0), 3, {"1", "2", "3", "4"}, 15, 14};
    p.zoom_edge = EdgeRule::cut_at_edge;
    p.find_corners = find_pattern_corners;
    p.choose_density = true;
    return p;
}

}  // namespace orvelle
