/*
 * Draws two one-page printable targets through PdfPage: a checkerboard of one-inch squares and a
 * 16 by 10 inch rectangle with numbered corners. Both writers measure in points from the sheet's
 * bottom-left corner with y growing upwards, work out the margins that centre the drawing, draw
 * shapes and text, and save last. The board layout and captions are separate functions because the
 * ChArUco writer uses them too.
 */
#include "patterns/calibration_patterns.h"

#include <iterator>
#include <utility>

#include "patterns/pdf_page.h"
#include "support/text_case.h"

namespace orvelle {

// The name is matched exactly, so "Tabloid" with a capital gets the letter board. Letter is 8.5 x
// 11 inches, and 7 x 9 squares leave 0.75 inch at the sides and 1 inch above and below; tabloid
// leaves 1 inch all round. The captions need that bottom inch.
CheckerboardLayout checkerboard_layout(const std::string& paper_size) {
    if (paper_size == "tabloid") return {792.0, 1224.0, 15, 9};
    return {612.0, 792.0, 9, 7};
}

// A corner is inner where four squares meet, so n squares in a row give n - 1: the tabloid board's
// 9 x 15 squares read "8×14".
std::string inner_corners_text(const CheckerboardLayout& layout) {
    return std::to_string(layout.cols - 1) + "×" + std::to_string(layout.rows - 1);
}

void board_captions(PdfPage& page, double x0, double y0, const std::string& title,
                    const std::string& paper_size) {
    // With y0 at 72 points the three baselines fall at 43.2, 28.8 and 18 points above the sheet's
    // edge.
    page.text(x0, y0 - 0.4 * kPointsPerInch, title, PdfPage::Font::Bold, 12);
    page.text(x0, y0 - 0.6 * kPointsPerInch,
              "Print at 100% scale on " + to_upper_ascii(paper_size) + " paper (NO scaling!)",
              PdfPage::Font::Regular, 10);
    page.text(x0, y0 - 0.75 * kPointsPerInch,
              "Verify: Each square should measure exactly 1.000 inch", PdfPage::Font::Regular, 10);
}

void write_checkerboard_pattern(const std::filesystem::path& file, const std::string& paper_size) {
    const CheckerboardLayout layout = checkerboard_layout(paper_size);
    const double square = kPointsPerInch;
    const double board_width = layout.cols * square;
    const double board_height = layout.rows * square;
    const double x0 = (layout.page_width - board_width) / 2.0;
    const double y0 = (layout.page_height - board_height) / 2.0;

    PdfPage page(layout.page_width, layout.page_height);
    // Row 0 is the bottom row; the bottom-left square is black.
    for (int r = 0; r < layout.rows; ++r) {
        for (int c = 0; c < layout.cols; ++c) {
            if ((r + c) % 2 == 0)
                page.fill_rectangle(x0 + c * square, y0 + r * square, square, square);
        }
    }
    // The frame closes the white squares along the edge, which are bare paper; half of its 2-point
    // width lies outside the board.
    page.set_line_width(2);
    page.stroke_rectangle(x0, y0, board_width, board_height);

    board_captions(
        page, x0, y0,
        "Camera Calibration Checkerboard - " + inner_corners_text(layout) + " internal corners",
        paper_size);
    page.save(file);
}

void write_perspective_pattern(const std::filesystem::path& file) {
    const double inch = kPointsPerInch;
    const double page_width = 17 * inch;
    const double page_height = 11 * inch;
    const double width = 16 * inch;
    const double height = 10 * inch;
    const double left = (page_width - width) / 2.0;
    const double bottom = (page_height - height) / 2.0;
    const double right = left + width;
    const double top = bottom + height;

    PdfPage page(page_width, page_height);
    page.set_line_width(3);
    page.stroke_rectangle(left, bottom, width, height);

    page.set_line_width(2);
    const double arm = 0.3 * inch;
    // The crosses reach 0.3 inch into a 0.5 inch margin, so they end 0.2 inch from the sheet's
    // edge.
    for (const auto& [x, y] :
         {std::pair{left, bottom}, {right, bottom}, {right, top}, {left, top}}) {
        page.line(x - arm, y, x + arm, y);
        page.line(x, y - arm, x, y + arm);
    }

    // Grey reference lines every 2 inches, strictly inside the rectangle.
    page.set_stroke_colour(0.7, 0.7, 0.7);
    page.set_line_width(0.5);
    // The strict comparison keeps grey off the black border: i stops at 7 here, since 2 x 8 equals
    // the width, and at 4 in the loop for the height.
    for (int i = 1; 2.0 * i * inch < width; ++i) {
        const double x = left + 2.0 * i * inch;
        page.line(x, bottom, x, top);
    }
    for (int i = 1; 2.0 * i * inch < height; ++i) {
        const double y = bottom + 2.0 * i * inch;
        page.line(left, y, right, y);
    }
    page.set_stroke_colour(0, 0, 0);
    page.set_fill_colour(0, 0, 0);

    page.text(left + width / 2.0, bottom - 0.4 * inch, "16.000 inches", PdfPage::Font::Bold, 14,
              PdfPage::Align::Centre);
    // The origin moves before the turn, so the text rotates about its own centre point at the left
    // edge; the other order would apply the offset along turned axes. Restoring brings back
    // upright coordinates for the rest of the page.
    page.save_state();
    page.translate(left - 0.4 * inch, bottom + height / 2.0);
    page.rotate(90);
    page.text(0, 0, "10.000 inches", PdfPage::Font::Bold, 14, PdfPage::Align::Centre);
    page.restore_state();

    page.text(page_width / 2.0, page_height - 0.4 * inch, "Perspective Correction Pattern",
              PdfPage::Font::Bold, 16, PdfPage::Align::Centre);

    page.set_fill_colour(1, 0, 0);
    // The numbers run clockwise from the top left, the order in which instruction 5 has the
    // corners clicked.
    page.text(left + 0.25 * inch, top - 0.25 * inch, "1", PdfPage::Font::Bold, 12);
    page.text(right - 0.4 * inch, top - 0.25 * inch, "2", PdfPage::Font::Bold, 12);
    page.text(right - 0.4 * inch, bottom + 0.15 * inch, "3", PdfPage::Font::Bold, 12);
    page.text(left + 0.25 * inch, bottom + 0.15 * inch, "4", PdfPage::Font::Bold, 12);

    page.set_fill_colour(0, 0, 0);
    const char* const instructions[] = {
        "Instructions:",
        "1. Print at 100% scale (Actual Size) - NO 'Fit to Page'",
        "2. Verify with ruler: pattern measures exactly 16\" × 10\"",
        "3. Place flat on scanning bed",
        "4. Software: Calibration → Setup Perspective Correction",
        "5. Click corners in order: 1→2→3→4",
        "6. Enter: Width = 16.0, Height = 10.0",
    };
    // Set from the last line upwards, 0.12 inch apart.
    const int count = static_cast<int>(std::size(instructions));
    // With seven lines the heading's baseline lies at 0.3 + 6 x 0.12 = 1.02 inches and the last
    // one at 0.3 inch.
    for (int i = 0; i < count; ++i) {
        const double y = 0.3 * inch + (count - 1 - i) * 0.12 * inch;
        page.text(0.6 * inch, y, instructions[i], PdfPage::Font::Regular, 10);
    }
    page.save(file);
}

}  // namespace orvelle
