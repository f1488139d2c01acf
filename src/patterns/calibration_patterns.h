#pragma once

#include <filesystem>
#include <string>

namespace orvelle {

constexpr double kPointsPerInch = 72.0;

// A printed checkerboard of one-inch squares centred on its sheet.
struct CheckerboardLayout {
    double page_width = 0;  // points
    double page_height = 0;
    int rows = 0;  // squares down the page
    int cols = 0;  // squares across the page
};

// "tabloid" is the 11 x 17 inch board; every other paper name gets the
// letter layout.
CheckerboardLayout checkerboard_layout(const std::string& paper_size);

// The board's inner corners as the calibration reports them, across the page
// first: "6×8" for the letter board.
std::string inner_corners_text(const CheckerboardLayout& layout);

class PdfPage;

// The three lines under a printed board whose bottom-left corner is at
// (x0, y0): `title` in bold, then the printing and checking advice for
// `paper_size`.
void board_captions(PdfPage& page, double x0, double y0, const std::string& title,
                    const std::string& paper_size);

// The one-page checkerboard PDF; {PAPER} on the page is the paper name in
// capitals. Throws std::runtime_error on failure.
void write_checkerboard_pattern(const std::filesystem::path& file, const std::string& paper_size);

// The 16 x 10 inch perspective target on a landscape 17 x 11 inch page.
void write_perspective_pattern(const std::filesystem::path& file);

}  // namespace orvelle
