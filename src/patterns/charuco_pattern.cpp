#include "patterns/charuco_pattern.h"

#include "patterns/calibration_patterns.h"
#include "patterns/charuco_board.h"
#include "patterns/pdf_page.h"

namespace orvelle {

namespace {

// One marker drawn into its square, whose top-left corner is (left, top) in
// points. Black cells of a row are joined into one rectangle, so no seams
// show between them.
void draw_marker(PdfPage& page, const cv::Mat& cells, double left, double top) {
    const double cell = kMarkerShare * kPointsPerInch / cells.cols;
    const double inset = (1.0 - kMarkerShare) / 2.0 * kPointsPerInch;
    for (int row = 0; row < cells.rows; ++row) {
        int column = 0;
        while (column < cells.cols) {
            if (cells.at<uchar>(row, column) != 0) {
                ++column;
                continue;
            }
            const int start = column;
            while (column < cells.cols && cells.at<uchar>(row, column) == 0) ++column;
            page.fill_rectangle(left + inset + start * cell, top - inset - (row + 1) * cell,
                                (column - start) * cell, cell);
        }
    }
}

}  // namespace

void write_charuco_pattern(const std::filesystem::path& file, const std::string& paper_size) {
    const CheckerboardLayout layout = checkerboard_layout(paper_size);
    const CharucoTarget& board = charuco_target_for(paper_size);
    const double square = kPointsPerInch;
    const double x0 = (layout.page_width - board.cols * square) / 2.0;
    const double y0 = (layout.page_height - board.rows * square) / 2.0;
    const double top = y0 + board.rows * square;

    PdfPage page(layout.page_width, layout.page_height);
    // The board's rows count from the top; its top-left square is black.
    for (int r = 0; r < board.rows; ++r) {
        for (int c = 0; c < board.cols; ++c) {
            if ((r + c) % 2 == 0)
                page.fill_rectangle(x0 + c * square, top - (r + 1) * square, square, square);
        }
    }
    for (int marker = 0; marker < board.marker_count(); ++marker) {
        const cv::Point2d corner = charuco_marker_square(board, marker);
        draw_marker(page, charuco_marker_cells(board, marker), x0 + corner.x * square,
                    top - corner.y * square);
    }

    board_captions(page, x0, y0,
                   "ChArUco Calibration Board - " + std::to_string(board.cols - 1) + "×" +
                       std::to_string(board.rows - 1) + " internal corners",
                   paper_size);
    page.save(file);
}

}  // namespace orvelle
