/*
 * Sets up what surrounds the geometry of a DXF document: the unit settings in its header, the
 * description texts and the opening view. Template and text lengths are held in inches and
 * multiplied by the unit's factor. The view is fitted to what model space holds at the time of the
 * call, so that step belongs after the entities have been added.
 */
#include "export/dxf_frame.h"

#include <cmath>
#include <exception>

#include "export/dxf_view.h"
#include "support/number_format.h"

namespace orvelle::dxf {

namespace {

constexpr double kTextHeight = 0.2;
constexpr double kTextX = -3.0;
constexpr double kFirstTextY = -1.0;
constexpr double kTextSpacing = 0.3;

bool usable(const std::optional<double>& scale) { return scale && *scale != 0.0; }

}  // namespace

void set_drawing_units(DxfDocument& doc, LengthUnit unit) {
    const bool metric = unit == LengthUnit::millimetres;
    doc.header().set("$INSUNITS", metric ? 4 : 1);
    doc.header().set("$LUNITS", 2);
    doc.header().set("$MEASUREMENT", metric ? 1 : 0);
    doc.header().set("$DIMSCALE", 1.0);
    doc.header().set("$DIMLFAC", 1.0);
    // The sheet and the text size of the template are inches; a reader that
    // prints at 1:1 takes its paper from the limits, in drawing units.
    if (metric) {
        const double f = unit_factor(unit);
        doc.header().set_point("$LIMMAX", {12.0 * f, 9.0 * f});
        doc.header().set_point("$PLIMMAX", {12.0 * f, 9.0 * f});
        doc.header().set("$TEXTSIZE", 0.2 * f);
    }
}

std::string scale_text(const std::optional<double>& x, const std::optional<double>& y) {
    if (!usable(x) || !usable(y)) return "Scale: Not set";
    // Scales less than 0.01 apart are shown as one, with the X figure standing for both: 100.004
    // and 100.0 give "Scale: 100.00 px/inch".
    if (std::fabs(*x - *y) < 0.01) return "Scale: " + format_fixed(*x, 2) + " px/inch";
    return "Scale: X=" + format_fixed(*x, 2) + ", Y=" + format_fixed(*y, 2) + " px/inch";
}

std::vector<Text> metadata_texts(const std::vector<std::string>& texts, LengthUnit unit) {
    const double f = unit_factor(unit);
    std::vector<Text> placed;
    double y = kFirstTextY;
    for (const std::string& text : texts) {
        placed.push_back({text, {kTextX * f, y * f, 0.0}, kTextHeight * f, "METADATA"});
        // Stepped in inches and scaled only when placed: -1.0, -1.3, -1.6, so a fifth text sits at
        // -2.2 inches in either unit.
        y -= kTextSpacing;
    }
    return placed;
}

void add_metadata_texts(DxfDocument& doc, const std::vector<std::string>& texts, LengthUnit unit) {
    if (!doc.has_layer("METADATA")) doc.add_layer("METADATA", 7);
    for (const Text& text : metadata_texts(texts, unit)) doc.add_text(text);
}

void fit_active_view(DxfDocument& doc) {
    // The fitted view is a convenience: any failure keeps the template view.
    try {
        // An empty result also leaves the present view alone, without an exception.
        if (const auto view = fit_view(doc.modelspace())) doc.set_active_view(*view);
    } catch (const std::exception&) {
    }
}

}  // namespace orvelle::dxf
