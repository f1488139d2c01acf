#include "patterns/grid_pattern.h"

#include <hpdf.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "support/atomic_file.h"

namespace orvelle {

namespace {

constexpr double kPointsPerInch = 72.0;
constexpr double kCornerDotRadius = 0.2;
// More lines than any printable sheet holds means a mistyped spacing.
constexpr double kMaxLinesPerDirection = 10000;

// libharu reports errors through a C callback; exceptions must not cross
// its frames, so the first error is kept and checked after the work.
struct PdfError {
    HPDF_STATUS error = HPDF_OK;
    HPDF_STATUS detail = 0;
};

void on_pdf_error(HPDF_STATUS error, HPDF_STATUS detail, void* user) {
    auto* first = static_cast<PdfError*>(user);
    if (first->error == HPDF_OK) *first = {error, detail};
}

std::string describe(const PdfError& e) {
    char text[64];
    std::snprintf(text, sizeof text, "PDF writer error 0x%04X (detail %u)",
                  static_cast<unsigned>(e.error), static_cast<unsigned>(e.detail));
    return text;
}

struct DocumentDeleter {
    void operator()(HPDF_Doc doc) const { HPDF_Free(doc); }
};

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
    PdfError error;
    std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, DocumentDeleter> doc(
        HPDF_New(on_pdf_error, &error));
    if (!doc) throw std::runtime_error("could not start a PDF document");
    HPDF_Page page = HPDF_AddPage(doc.get());
    if (page == nullptr) throw std::runtime_error(describe(error));
    const double page_width = width_inches * kPointsPerInch,
                 page_height = height_inches * kPointsPerInch;
    HPDF_Page_SetWidth(page, static_cast<HPDF_REAL>(page_width));
    HPDF_Page_SetHeight(page, static_cast<HPDF_REAL>(page_height));

    // Positions grow by repeated addition, so the last line follows the
    // rounding of the spacing as printed sheets of this kind always have.
    for (double x = 0; x <= width_inches; x += spacing_inches) {
        HPDF_Page_MoveTo(page, static_cast<HPDF_REAL>(x * kPointsPerInch), 0);
        HPDF_Page_LineTo(page, static_cast<HPDF_REAL>(x * kPointsPerInch),
                         static_cast<HPDF_REAL>(page_height));
        HPDF_Page_Stroke(page);
    }
    for (double y = 0; y <= height_inches; y += spacing_inches) {
        HPDF_Page_MoveTo(page, 0, static_cast<HPDF_REAL>(y * kPointsPerInch));
        HPDF_Page_LineTo(page, static_cast<HPDF_REAL>(page_width),
                         static_cast<HPDF_REAL>(y * kPointsPerInch));
        HPDF_Page_Stroke(page);
    }
    for (const double cx : {0.0, page_width}) {
        for (const double cy : {0.0, page_height}) {
            HPDF_Page_Circle(page, static_cast<HPDF_REAL>(cx), static_cast<HPDF_REAL>(cy),
                             static_cast<HPDF_REAL>(kCornerDotRadius * kPointsPerInch));
            HPDF_Page_FillStroke(page);
        }
    }

    if (error.error != HPDF_OK) throw std::runtime_error(describe(error));

    // Saved to memory first so the file itself goes through the one atomic
    // writer, which also copes with any path the platform allows.
    if (HPDF_SaveToStream(doc.get()) != HPDF_OK) throw std::runtime_error(describe(error));
    std::string content(HPDF_GetStreamSize(doc.get()), '\0');
    HPDF_UINT32 size = static_cast<HPDF_UINT32>(content.size());
    HPDF_ReadFromStream(doc.get(), reinterpret_cast<HPDF_BYTE*>(content.data()), &size);
    if (error.error != HPDF_OK || size != content.size()) throw std::runtime_error(describe(error));
    write_file_atomically(path, content);
}

}  // namespace orvelle
