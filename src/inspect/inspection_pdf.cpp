// The customer's inspection report: one page per part (more when its
// table runs long) with the verdict, the deviation map and the features.
#include <algorithm>
#include <cmath>
#include <limits>

#include "inspect/inspection_report.h"
#include "patterns/pdf_page.h"

namespace orvelle {

namespace {

constexpr double kPageWidth = 612, kPageHeight = 792;  // US letter, points
constexpr double kMargin = 42;
constexpr double kRow = 13;

struct Colour {
    double r, g, b;
};

// Blue for material missing, green on the drawing, red for material over;
// full colour at the tolerance.
Colour deviation_colour(double deviation, double tolerance) {
    // The lower limit on the tolerance avoids a division by zero. Half the tolerance over gives t
    // = 0.5 and the colour (0.5, 0.325, 0); anything past the tolerance keeps the full colour.
    const double t = std::clamp(deviation / std::max(tolerance, 1e-9), -1.0, 1.0);
    if (t >= 0) return {t, 0.65 * (1 - t), 0};
    return {0, 0.65 * (1 + t), -t};
}

// Matches the verdict by its exact lower-case text. Any other text comes out red, so a newly added
// verdict would look like a failure until it gets a case here.
Colour verdict_colour(const std::string& verdict) {
    if (verdict == "pass") return {0, 0.5, 0};
    if (verdict == "marginal") return {0.8, 0.5, 0};
    return {0.8, 0, 0};
}

std::string upper(std::string text) {
    // toupper is undefined for negative values, which plain char can hold for bytes outside ASCII.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Maps drawing inches into a box of the page, Y up in both.
struct View {
    // `scale` is in points per inch, and the drawing's corner (x0, y0) lands on the page at (left,
    // bottom).
    double scale = 1, x0 = 0, y0 = 0, left = 0, bottom = 0;
    double x(double inches) const { return left + (inches - x0) * scale; }
    double y(double inches) const { return bottom + (inches - y0) * scale; }
};

void draw_map(PdfPage& page, const InspectedPart& part, const ReferenceDrawing& drawing,
              double left, double bottom, double width, double height) {
    const PartInspection& in = part.inspection;
    const LengthUnit unit = drawing.unit;
    // The limits start inverted so that the first point sets all four. y0, x1 and y1 are
    // initialised from x0, so x0 has to stay first.
    double x0 = std::numeric_limits<double>::max(), y0 = x0, x1 = -x0, y1 = -x0;
    for (const ReferenceLoop& loop : drawing.loops) {
        for (const cv::Point2d& p : loop.polygon) {
            x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        }
    }
    View view;
    const double margin = 24;
    // One scale for both directions keeps the part's shape, and 20 points at the bottom are left
    // for the legend. In a box of 528 by 300, a drawing of 10 by 4 inches allows 48 across and 58
    // up, so 48 is taken.
    view.scale = std::min((width - 2 * margin) / std::max(x1 - x0, 1e-6),
                          (height - 2 * margin - 20) / std::max(y1 - y0, 1e-6));
    view.x0 = x0, view.y0 = y0;
    // Centres the drawing in the space left over. In the same example that is 24 points on either
    // side.
    view.left = left + (width - (x1 - x0) * view.scale) / 2;
    view.bottom = bottom + 20 + (height - 20 - (y1 - y0) * view.scale) / 2;
    page.set_stroke_colour(0.6, 0.6, 0.6);
    page.set_line_width(0.5);
    page.stroke_rectangle(left, bottom, width, height);
    // The drawing, thin and dark.
    page.set_stroke_colour(0.15, 0.15, 0.15);
    page.set_line_width(0.6);
    for (const ReferenceLoop& loop : drawing.loops) {
        // Page coordinates as alternating x and y values, in the order the loop runs.
        std::vector<double> xy;
        for (const cv::Point2d& p : loop.polygon) {
            xy.push_back(view.x(p.x));
            xy.push_back(view.y(p.y));
        }
        page.polyline(xy, true);
    }
    // Whiskers: the tolerance drawn as 14 points, along the outward normal.
    const double tolerance = part.tolerances.general;
    const double exaggeration = 14.0 / std::max(tolerance * view.scale, 1e-9);
    // 2000 points give a stride of 2 and 1000 whiskers, which keeps the map readable and the file
    // small.
    const std::size_t stride = std::max<std::size_t>(1, in.points.size() / 900);
    page.set_line_width(0.8);
    for (std::size_t i = 0; i < in.points.size(); i += stride) {
        const cv::Point2d d = in.points[i] - in.anchors[i];
        const double length = std::hypot(d.x, d.y);
        // A point lying on its anchor gives no direction to draw in, and dividing by its length
        // would fail.
        if (length <= 0) continue;
        const cv::Point2d dir = d * (1.0 / length);
        // Limited to twice the tolerance so that a large defect does not run across the map: 0.020
        // at a tolerance of 0.005 is treated as 0.010. The sign is dropped later because `dir`
        // already points to the proper side.
        const double shown = std::clamp(in.deviations[i], -2 * tolerance, 2 * tolerance);
        const Colour c = deviation_colour(in.deviations[i], tolerance);
        page.set_stroke_colour(c.r, c.g, c.b);
        const cv::Point2d a = in.anchors[i];
        const double reach = std::abs(shown) * exaggeration / view.scale;
        const cv::Point2d b = a + dir * reach;
        page.line(view.x(a.x), view.y(a.y), view.x(b.x), view.y(b.y));
    }
    // Failing and marginal features named where they are worst.
    for (const FeatureResult& f : in.features) {
        // A feature without measured points has no worst place to mark. It still gets its row in
        // the table.
        if (f.verdict == Verdict::pass || f.points == 0) continue;
        const Colour c = verdict_colour(verdict_text(f.verdict));
        page.set_fill_colour(c.r, c.g, c.b);
        page.fill_circle(view.x(f.worst_at.x), view.y(f.worst_at.y), 2.2);
        page.text(view.x(f.worst_at.x) + 4, view.y(f.worst_at.y) + 3, f.name, PdfPage::Font::Bold,
                  8);
    }
    // The whisker scale.
    page.set_stroke_colour(0, 0, 0);
    // The labels above may have left a verdict colour set, and the legend text must be black.
    page.set_fill_colour(0, 0, 0);
    page.set_line_width(1);
    page.line(left + 10, bottom + 10, left + 24, bottom + 10);
    page.line(left + 10, bottom + 7, left + 10, bottom + 13);
    page.line(left + 24, bottom + 7, left + 24, bottom + 13);
    page.text(left + 30, bottom + 7,
              "whisker = " + reported_text(tolerance, unit) + " " + unit_key(unit) +
                  " (the tolerance); red material over, blue material short",
              PdfPage::Font::Regular, 8);
}

// The meaning of the sizes depends on the kind: diameters for holes, radii for arcs, and a nominal
// length alone for edges and curves. A profile leaves the cell empty.
std::string size_text(const FeatureResult& f, LengthUnit unit) {
    switch (f.kind) {
        case FeatureResult::Kind::hole:
            return "dia " + reported_text(f.nominal_size, unit) + " / " +
                   reported_text(f.measured_size, unit);
        case FeatureResult::Kind::arc:
            return "R " + reported_text(f.nominal_size, unit) + " / " +
                   reported_text(f.measured_size, unit);
        case FeatureResult::Kind::edge:
        case FeatureResult::Kind::curve:
            return "length " + reported_text(f.nominal_size, unit);
        case FeatureResult::Kind::profile:
            return "";
    }
    // The switch has no default, so compilers can warn when a new kind is not handled; this return
    // covers a value outside the list.
    return "";
}

void table_header(PdfPage& page, double y) {
    const char* heads[] = {
        "Feature", "Size (nominal / measured)", "Position", "Deviation", "Tolerance", "Verdict"};
    // part_pages holds the same offsets for its rows. Change both together, along with the
    // headings and the count in the loop below, or cells no longer stand under their headings.
    const double columns[] = {kMargin,       kMargin + 70,  kMargin + 230,
                              kMargin + 300, kMargin + 370, kMargin + 440};
    page.set_fill_colour(0, 0, 0);
    for (int i = 0; i < 6; ++i) page.text(columns[i], y, heads[i], PdfPage::Font::Bold, 9);
    page.set_stroke_colour(0, 0, 0);
    page.set_line_width(0.5);
    page.line(kMargin, y - 3, kPageWidth - kMargin, y - 3);
}

// Expects a fresh page. `y` is the baseline of the next item and moves down the page, so each
// block has to lower it by the room it took before the next is drawn.
void part_pages(PdfPage& page, const InspectedPart& part, const ReferenceDrawing& drawing) {
    const PartInspection& in = part.inspection;
    const LengthUnit unit = drawing.unit;
    const std::string u = unit_key(unit);
    double y = kPageHeight - kMargin - 10;
    page.set_fill_colour(0, 0, 0);
    page.text(kMargin, y, "Inspection report", PdfPage::Font::Bold, 16);
    const std::string verdict = in.verdict_name();
    const Colour vc = verdict_colour(verdict);
    page.set_fill_colour(vc.r, vc.g, vc.b);
    page.text(kPageWidth - kMargin - 150, y, upper(verdict), PdfPage::Font::Bold, 16);
    page.set_fill_colour(0, 0, 0);
    y -= 22;
    // All values are converted to the drawing's unit here. An unknown lens error is said in words,
    // since leaving it out or printing zero would read as no error.
    const std::vector<std::string> lines = {
        "Photo: " + part.photo + "    part " + std::to_string(part.number),
        "Drawing: " + part.reference,
        "Date: " + part.date,
        "Calibration: " + part.calibration,
        "Tolerance: " + reported_text(part.tolerances.general, unit) + " " + u + ", holes " +
            reported_text(part.tolerances.hole, unit) + " " + u +
            ";  fit: " + (in.fit == FitKind::best ? "best" : "tolerance") +
            (in.pose.mirrored ? ";  the part lay face down" : ""),
        "Measurement uncertainty: " + reported_text(in.uncertainty, unit) + " " + u +
            " (edge scatter " + reported_text(in.edge_scatter, unit) + " " + u +
            (in.lens_error ? ", lens " + reported_text(*in.lens_error, unit) + " " + u
                           : ", lens error not known") +
            ")",
        "Profile: largest out " + reported_text(in.largest_out, unit) + " " + u + ", largest in " +
            reported_text(in.largest_in, unit) + " " + u,
    };
    for (const std::string& line : lines) {
        page.text(kMargin, y, line, PdfPage::Font::Regular, 9.5);
        y -= 13;
    }
    // A part that does not match still gets its map and table, so the reader can see where it
    // differs; the extra line pushes both down by 13 points.
    if (!in.matches) {
        page.set_fill_colour(0.8, 0, 0);
        page.text(kMargin, y, "Does not match the drawing: " + in.mismatch, PdfPage::Font::Bold, 9);
        page.set_fill_colour(0, 0, 0);
        y -= 13;
    }
    const double map_height = 300;
    // The map's lower edge is given, so its height is taken off y first. The 24 points then taken
    // beyond its height leave a gap before the table heading.
    draw_map(page, part, drawing, kMargin, y - map_height - 4, kPageWidth - 2 * kMargin,
             map_height);
    y -= map_height + 24;
    table_header(page, y);
    y -= kRow + 2;
    const double columns[] = {kMargin,       kMargin + 70,  kMargin + 230,
                              kMargin + 300, kMargin + 370, kMargin + 440};
    for (const FeatureResult& f : in.features) {
        // Checked before a row is written, so a table that just fits adds no empty page. For a
        // matching part the first row stands at 288, which leaves room for 19 rows on the first
        // page; later pages start at 725 and hold 53.
        if (y < kMargin) {
            page.add_page(kPageWidth, kPageHeight);
            y = kPageHeight - kMargin - 10;
            table_header(page, y);
            y -= kRow + 2;
        }
        // The verdict cell of the row before left its own colour set.
        page.set_fill_colour(0, 0, 0);
        page.text(columns[0], y, f.name, PdfPage::Font::Regular, 9);
        page.text(columns[1], y, size_text(f, unit), PdfPage::Font::Regular, 9);
        // Only holes have a position of their own to report; for other kinds the cell stays blank.
        if (f.kind == FeatureResult::Kind::hole)
            page.text(columns[2], y, reported_text(f.position_deviation, unit),
                      PdfPage::Font::Regular, 9);
        page.text(columns[3], y, reported_text(f.deviation, unit), PdfPage::Font::Regular, 9);
        page.text(columns[4], y, reported_text(f.tolerance, unit), PdfPage::Font::Regular, 9);
        const Colour c = verdict_colour(verdict_text(f.verdict));
        page.set_fill_colour(c.r, c.g, c.b);
        page.text(columns[5], y, verdict_text(f.verdict), PdfPage::Font::Bold, 9);
        y -= kRow;
    }
}

}  // namespace

// Puts all parts into one document, each judged against the same drawing, and saves once after the
// last part. An exception while drawing therefore leaves before the save.
void write_inspection_pdf(const std::filesystem::path& file,
                          const std::vector<InspectedPart>& parts,
                          const ReferenceDrawing& drawing) {
    PdfPage page(kPageWidth, kPageHeight);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The page made with the document serves the first part, so a new one is added only before
        // the later parts.
        if (i > 0) page.add_page(kPageWidth, kPageHeight);
        part_pages(page, parts[i], drawing);
    }
    page.save(file);
}

}  // namespace orvelle
