#include "patterns/grid_pattern.h"

#include <cmath>
#include <stdexcept>

#include "patterns/pdf_page.h"

namespace orvelle {

namespace {

constexpr double kPointsPerInch = 72.0;
constexpr double kCornerDotRadius = 0.2;
// More lines than any printable sheet holds means a mistyped spacing.
constexpr double kMaxLinesPerDirection = 10000;

}  // namespace

void write_grid_pattern_pdf(const std::filesystem::path& path, double width_inches,
                            double height_inches, double spacing_inches) {
    const auto positive = [](double v) { return v > 0 && std::isfinite(v); };
    if (!positive(width_inches) || !positive(height_inches)) {
        throw std::invalid_argument("the page size must be positive");
    }
    if (!positive(spacing_inches) || width_inches / spacing_inches > kMaxLinesPerDirection ||
        height_inches / spacing_inches > kMaxLinesPerDirection) {
        throw std::invalid_argument("the grid spacing must be a positive number of inches");
    }
    const double page_width = width_inches * kPointsPerInch,
                 page_height = height_inches * kPointsPerInch;
    PdfPage page(page_width, page_height);
    page.set_line_width(1.0);
    page.set_stroke_colour(0, 0, 0);
    page.set_fill_colour(0, 0, 0);

    // Positions grow by repeated addition, so the last line follows the
    // rounding of the spacing as printed sheets of this kind always have.
    for (double x = 0; x <= width_inches; x += spacing_inches) {
        page.line(x * kPointsPerInch, 0, x * kPointsPerInch, page_height);
    }
    for (double y = 0; y <= height_inches; y += spacing_inches) {
        page.line(0, y * kPointsPerInch, page_width, y * kPointsPerInch);
    }
    for (const double cx : {0.0, page_width}) {
        for (const double cy : {0.0, page_height}) {
            page.fill_circle(cx, cy, kCornerDotRadius * kPointsPerInch);
        }
    }
    page.save(path);
}

}  // namespace orvelle
