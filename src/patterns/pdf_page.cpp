/*
 * Draws PDF pages through libharu, hiding its handles behind void pointers. The library reports a
 * failure through a callback that stores it in failure_, and check() turns it into an exception
 * after the library calls have returned. Drawing goes to the page in page_, which add_page
 * replaces, while the document collects the pages until save() writes them out. Text takes a
 * longer path: UTF-8 is decoded to code points, mapped to single bytes and split into runs by font
 * before it is measured and shown.
 */
#include "patterns/pdf_page.h"

#include <hpdf.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/atomic_file.h"

namespace orvelle {

namespace {

HPDF_Doc doc_of(void* doc) { return static_cast<HPDF_Doc>(doc); }
HPDF_Page page_of(void* page) { return static_cast<HPDF_Page>(page); }

// Only records the failure and returns, so no exception has to pass through the C library's
// frames; check() throws later.
void on_error(HPDF_STATUS error, HPDF_STATUS detail, void* user_data) {
    auto* failure = static_cast<PdfPage::Failure*>(user_data);
    // The first failure is the cause; later ones follow from it.
    if (failure->error == 0) {
        failure->error = error;
        failure->detail = detail;
    }
}

// A stretch of text set in one font.
struct Run {
    bool symbol = false;
    std::string bytes;
};

// Unicode code points of a UTF-8 text; throws on broken UTF-8.
std::vector<char32_t> code_points(const std::string& utf8) {
    std::vector<char32_t> points;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The lead byte's high bits give the sequence length. Zero marks a byte that cannot start
        // a character, such as a continuation byte.
        int length = lead < 0x80           ? 1
                     : (lead >> 5) == 0x6  ? 2
                     : (lead >> 4) == 0xE  ? 3
                     : (lead >> 3) == 0x1E ? 4
                                           : 0;
        if (length == 0 || i + length > utf8.size())
            throw std::runtime_error("text is not valid UTF-8");
        // The mask keeps the lead byte's payload bits, and each further byte adds six. For the
        // euro sign E2 82 AC: 0xE2 & 0x0F = 2, then 0x82, then 0x20AC.
        char32_t point = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k)
            point = (point << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        points.push_back(point);
        i += static_cast<std::size_t>(length);
    }
    return points;
}

// WinAnsi byte of a code point, or 0 when that encoding lacks it.
unsigned char win_ansi(char32_t point) {
    // In these two ranges the WinAnsi byte equals the code point. Control characters, newline and
    // tab included, fall through to 0.
    if ((point >= 0x20 && point < 0x7F) || (point >= 0xA0 && point <= 0xFF))
        return static_cast<unsigned char>(point);
    switch (point) {
        case 0x2022:
            return 0x95;  // bullet
        case 0x2013:
            return 0x96;  // en dash
        case 0x2014:
            return 0x97;  // em dash
        case 0x2018:
            return 0x91;
        case 0x2019:
            return 0x92;
        case 0x201C:
            return 0x93;
        case 0x201D:
            return 0x94;
        case 0x2026:
            return 0x85;  // ellipsis
        case 0x20AC:
            return 0x80;  // euro
        default:
            return 0;
    }
}

// Byte of a code point in the Symbol font's own encoding, or 0.
unsigned char symbol_code(char32_t point) {
    switch (point) {
        case 0x2190:
            return 0xAC;  // arrows: left, up, right, down
        case 0x2191:
            return 0xAD;
        case 0x2192:
            return 0xAE;
        case 0x2193:
            return 0xAF;
        case 0x2264:
            return 0xA3;  // less-or-equal
        case 0x2265:
            return 0xB3;  // greater-or-equal
        case 0x2248:
            return 0xBB;  // almost equal
        default:
            return 0;
    }
}

// Turns text into runs that each need one font, trying WinAnsi before Symbol. "A → B" becomes
// three runs: "A " in the text font, the arrow in Symbol, and " B" in the text font again.
std::vector<Run> split_runs(const std::string& utf8) {
    std::vector<Run> runs;
    for (const char32_t point : code_points(utf8)) {
        bool symbol = false;
        unsigned char byte = win_ansi(point);
        if (byte == 0) {
            byte = symbol_code(point);
            symbol = true;
        }
        // Neither font has the character, so the whole text is refused rather than printed with a
        // gap.
        if (byte == 0) {
            char name[32];
            std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(point));
            throw std::runtime_error(std::string("the standard fonts cannot print the character ") +
                                     name);
        }
        if (runs.empty() || runs.back().symbol != symbol) runs.push_back({symbol, {}});
        runs.back().bytes.push_back(static_cast<char>(byte));
    }
    return runs;
}

}  // namespace

PdfPage::PdfPage(double width, double height) {
    // The library keeps the address of failure_ for its callback, so this object must stay where
    // it was built.
    HPDF_Doc doc = HPDF_New(on_error, &failure_);
    if (doc == nullptr) throw std::runtime_error("the PDF writer could not start a document");
    doc_ = doc;
    HPDF_SetCompressionMode(doc, HPDF_COMP_ALL);
    HPDF_Page page = HPDF_AddPage(doc);
    page_ = page;
    check();
    HPDF_Page_SetWidth(page, static_cast<HPDF_REAL>(width));
    HPDF_Page_SetHeight(page, static_cast<HPDF_REAL>(height));
    check();
}

// Freeing the document also releases its pages and fonts, so page_ needs no release of its own.
PdfPage::~PdfPage() { HPDF_Free(doc_of(doc_)); }

// The stored failure is never cleared: after one error, each later call that reaches here throws
// again with the same first cause.
void PdfPage::check() const {
    if (failure_.error == 0) return;
    char text[96];
    std::snprintf(text, sizeof text, "PDF writer error 0x%04lX (detail %lu)", failure_.error,
                  failure_.detail);
    throw std::runtime_error(text);
}

void PdfPage::set_line_width(double width) {
    HPDF_Page_SetLineWidth(page_of(page_), static_cast<HPDF_REAL>(width));
    check();
}

void PdfPage::set_stroke_colour(double red, double green, double blue) {
    HPDF_Page_SetRGBStroke(page_of(page_), static_cast<HPDF_REAL>(red),
                           static_cast<HPDF_REAL>(green), static_cast<HPDF_REAL>(blue));
    check();
}

void PdfPage::set_fill_colour(double red, double green, double blue) {
    HPDF_Page_SetRGBFill(page_of(page_), static_cast<HPDF_REAL>(red), static_cast<HPDF_REAL>(green),
                         static_cast<HPDF_REAL>(blue));
    check();
}

void PdfPage::fill_rectangle(double x, double y, double width, double height) {
    HPDF_Page_Rectangle(page_of(page_), static_cast<HPDF_REAL>(x), static_cast<HPDF_REAL>(y),
                        static_cast<HPDF_REAL>(width), static_cast<HPDF_REAL>(height));
    // Filling paints the path and ends it, which the library requires before text or another
    // separate drawing step can begin.
    HPDF_Page_Fill(page_of(page_));
    check();
}

void PdfPage::fill_circle(double x, double y, double radius) {
    HPDF_Page_Circle(page_of(page_), static_cast<HPDF_REAL>(x), static_cast<HPDF_REAL>(y),
                     static_cast<HPDF_REAL>(radius));
    HPDF_Page_Fill(page_of(page_));
    check();
}

void PdfPage::stroke_rectangle(double x, double y, double width, double height) {
    HPDF_Page_Rectangle(page_of(page_), static_cast<HPDF_REAL>(x), static_cast<HPDF_REAL>(y),
                        static_cast<HPDF_REAL>(width), static_cast<HPDF_REAL>(height));
    HPDF_Page_Stroke(page_of(page_));
    check();
}

void PdfPage::line(double x1, double y1, double x2, double y2) {
    HPDF_Page_MoveTo(page_of(page_), static_cast<HPDF_REAL>(x1), static_cast<HPDF_REAL>(y1));
    HPDF_Page_LineTo(page_of(page_), static_cast<HPDF_REAL>(x2), static_cast<HPDF_REAL>(y2));
    HPDF_Page_Stroke(page_of(page_));
    check();
}

void PdfPage::polyline(const std::vector<double>& xy, bool closed) {
    // One point makes no line; such input draws nothing and is not an error.
    if (xy.size() < 4) return;
    HPDF_Page page = page_of(page_);
    HPDF_Page_MoveTo(page, static_cast<HPDF_REAL>(xy[0]), static_cast<HPDF_REAL>(xy[1]));
    // Stops at the last complete pair, so a trailing odd value is ignored: five values give one
    // segment.
    for (std::size_t i = 2; i + 1 < xy.size(); i += 2)
        HPDF_Page_LineTo(page, static_cast<HPDF_REAL>(xy[i]), static_cast<HPDF_REAL>(xy[i + 1]));
    if (closed) HPDF_Page_ClosePath(page);
    HPDF_Page_Stroke(page);
    check();
}

void PdfPage::add_page(double width, double height) {
    HPDF_Page page = HPDF_AddPage(doc_of(doc_));
    // Checked before page_ changes, so a failed call leaves the previous page as the drawing
    // target.
    check();
    page_ = page;
    HPDF_Page_SetWidth(page, static_cast<HPDF_REAL>(width));
    HPDF_Page_SetHeight(page, static_cast<HPDF_REAL>(height));
    check();
}

void PdfPage::text(double x, double y, const std::string& utf8, Font font, double size,
                   Align align) {
    // Split before anything is drawn, so an unprintable character throws while the page is still
    // untouched.
    const std::vector<Run> runs = split_runs(utf8);
    HPDF_Doc doc = doc_of(doc_);
    HPDF_Font text_font =
        HPDF_GetFont(doc, font == Font::Bold ? "Helvetica-Bold" : "Helvetica", "WinAnsiEncoding");
    // Fetched only when some run needs it; otherwise it stays null and is never used. The null
    // encoding selects the font's built-in one, which symbol_code's bytes assume.
    HPDF_Font symbol_font = nullptr;
    for (const Run& run : runs) {
        if (run.symbol && symbol_font == nullptr)
            symbol_font = HPDF_GetFont(doc, "Symbol", nullptr);
    }
    check();

    double width = 0;
    for (const Run& run : runs) {
        const HPDF_TextWidth measured =
            HPDF_Font_TextWidth(run.symbol ? symbol_font : text_font,
                                reinterpret_cast<const HPDF_BYTE*>(run.bytes.data()),
                                static_cast<HPDF_UINT>(run.bytes.size()));
        // Font widths come in thousandths of the font size: 2500 units at size 12 are 30 points,
        // so centred text starts 15 points left of x.
        width += measured.width * size / 1000.0;
    }
    check();
    const double start = align == Align::Centre ? x - width / 2.0 : x;

    HPDF_Page page = page_of(page_);
    HPDF_Page_BeginText(page);
    HPDF_Page_MoveTextPos(page, static_cast<HPDF_REAL>(start), static_cast<HPDF_REAL>(y));
    // Showing text moves the text position to its end, so the runs follow one another without
    // being placed separately.
    for (const Run& run : runs) {
        HPDF_Page_SetFontAndSize(page, run.symbol ? symbol_font : text_font,
                                 static_cast<HPDF_REAL>(size));
        // Passing a C string is enough because split_runs never stores a zero byte.
        HPDF_Page_ShowText(page, run.bytes.c_str());
    }
    HPDF_Page_EndText(page);
    check();
}

void PdfPage::save_state() {
    HPDF_Page_GSave(page_of(page_));
    check();
}

// Brings back the transformation, colours and line width of the matching save_state, which is how
// translate and rotate are undone.
void PdfPage::restore_state() {
    HPDF_Page_GRestore(page_of(page_));
    check();
}

void PdfPage::translate(double x, double y) {
    // Multiplies onto the current transformation, so calls add up: translate followed by rotate
    // turns the drawing about the moved origin.
    HPDF_Page_Concat(page_of(page_), 1, 0, 0, 1, static_cast<HPDF_REAL>(x),
                     static_cast<HPDF_REAL>(y));
    check();
}

void PdfPage::rotate(double degrees) {
    const double radians = degrees * 3.14159265358979323846 / 180.0;
    // Quarter turns come out exact rather than with 1e-17 leftovers.
    const auto exact = [](double value) {
        return static_cast<HPDF_REAL>(std::abs(value) < 1e-12 ? 0.0 : value);
    };
    const HPDF_REAL c = exact(std::cos(radians));
    const HPDF_REAL s = exact(std::sin(radians));
    // For 90 degrees the matrix is 0, 1, -1, 0, which takes the point (1, 0) to (0, 1), a
    // counter-clockwise turn.
    HPDF_Page_Concat(page_of(page_), c, s, -s, c, 0, 0);
    check();
}

void PdfPage::save(const std::filesystem::path& file) {
    // Saved to memory first so the file goes through the one atomic writer,
    // which also copes with any path the platform allows.
    HPDF_SaveToStream(doc_of(doc_));
    check();
    std::string content(HPDF_GetStreamSize(doc_of(doc_)), '\0');
    // Goes in as the buffer's capacity and comes back as the number of bytes read, which the
    // comparison below depends on.
    HPDF_UINT32 size = static_cast<HPDF_UINT32>(content.size());
    HPDF_ReadFromStream(doc_of(doc_), reinterpret_cast<HPDF_BYTE*>(content.data()), &size);
    check();
    // A short read must not reach the writer, or an incomplete document would replace the existing
    // file.
    if (size != content.size())
        throw std::runtime_error("the PDF writer returned a short document");
    write_file_atomically(file, content);
}

}  // namespace orvelle
