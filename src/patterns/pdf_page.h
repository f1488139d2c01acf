#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace orvelle {

// One PDF page drawn with the standard fonts (not embedded), in points with
// the origin at the bottom-left corner. Texts are UTF-8; characters the
// standard fonts' WinAnsi encoding lacks (such as the arrow) are set in the
// standard Symbol font. Every operation throws std::runtime_error when the
// PDF writer reports a failure.
class PdfPage {
  public:
    enum class Font { Regular, Bold };
    enum class Align { Left, Centre };

    PdfPage(double width, double height);
    ~PdfPage();
    PdfPage(const PdfPage&) = delete;
    PdfPage& operator=(const PdfPage&) = delete;

    void set_line_width(double width);
    void set_stroke_colour(double red, double green, double blue);
    void set_fill_colour(double red, double green, double blue);
    void fill_rectangle(double x, double y, double width, double height);
    void stroke_rectangle(double x, double y, double width, double height);
    void fill_circle(double x, double y, double radius);
    void line(double x1, double y1, double x2, double y2);
    // One stroked path through the points (x, y in turn), closed on request.
    void polyline(const std::vector<double>& xy, bool closed);
    void text(double x, double y, const std::string& utf8, Font font, double size,
              Align align = Align::Left);

    // Starts another page of the same document; drawing goes there from now.
    void add_page(double width, double height);

    void save_state();
    void restore_state();
    void translate(double x, double y);
    void rotate(double degrees);  // counter-clockwise

    // Writes the whole document beside `file` and then moves it over `file`.
    void save(const std::filesystem::path& file);

    // Failure reported by the writer's error callback; public for it only.
    struct Failure {
        unsigned long error = 0;
        unsigned long detail = 0;
    };

  private:
    void check() const;

    void* doc_ = nullptr;
    void* page_ = nullptr;
    Failure failure_;
};

}  // namespace orvelle
