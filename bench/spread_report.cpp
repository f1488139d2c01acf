/*
 * Boils the per-part figures of a drawing down to its worst values and prints them as text tables.
 * worst_of folds all parts into one Worst, which print_worst_row sets out under the columns of
 * print_worst_header; print_spread shows the parts one by one. The field widths of the header and
 * row formats must change together.
 */
#include "spread_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orvelle::bench {

Worst worst_of(const std::vector<PartFigures>& figures) {
    Worst w;
    for (const PartFigures& f : figures) {
        // A part that was not found carries no figures, so it only raises this flag and does not
        // pull the mean size down.
        if (!f.found) w.missing = true;
        for (const double e : f.size_errors) {
            // Errors of +0.01 and -0.03 give a worst of 0.03 and, with the sum below, a mean of
            // 0.02.
            w.size = std::max(w.size, std::fabs(e));
            w.size_sum += std::fabs(e);
            ++w.sizes;
        }
        for (std::size_t k = 0; k < f.corner_cuts.size(); ++k)
            w.cut[f.corner_kinds[k]] = std::max(w.cut[f.corner_kinds[k]], f.corner_cuts[k]);
        if (f.radius_error) w.radius = std::max(w.radius, std::fabs(*f.radius_error));
        w.stray = std::max(w.stray, f.stray);
    }
    return w;
}

void print_spread(const char* style, const std::vector<PartFigures>& figures) {
    std::printf("%s:\n%-30s %12s %12s %s\n", style, "part", "worst size", "worst cut",
                "(cut per corner, inches)");
    for (const PartFigures& f : figures) {
        if (!f.found) {
            std::printf("%-30s not found in the drawing\n", f.name.c_str());
            continue;
        }
        double size = 0, cut = 0;
        for (const double e : f.size_errors) size = std::max(size, std::fabs(e));
        for (const double c : f.corner_cuts) cut = std::max(cut, c);
        std::printf("%-30s %12.4f %12.4f", f.name.c_str(), size, cut);
        for (std::size_t k = 0; k < f.corner_cuts.size(); ++k)
            std::printf(" %s %.4f", f.corner_kinds[k], f.corner_cuts[k]);
        if (f.radius_error) std::printf(" radius %+.4f", *f.radius_error);
        std::printf(" stray %.4f", f.stray);
        std::printf("\n%-30s", "  size errors");
        for (const double e : f.size_errors) std::printf(" %+.4f", e);
        std::printf("\n");
    }
}

void print_worst_header() {
    std::printf("%-10s %-16s %10s %10s %10s %10s %10s %10s %10s %10s\n", "board", "drawing",
                "mean size", "worst size", "square", "acute", "obtuse", "concave", "radius",
                "stray");
}

void print_worst_row(const char* board, const char* style, const Worst& w) {
    // Looks the kind up without adding it, as `w` is const. A kind no part has prints as 0, the
    // same as a perfect corner. The names must match those corner_kind returns.
    const auto cut = [&w](const char* kind) {
        const auto found = w.cut.find(kind);
        return found == w.cut.end() ? 0.0 : found->second;
    };
    // With no sizes measured the mean prints as 0 instead of dividing by zero.
    std::printf("%-10s %-16s %10.4f %10.4f %10.4f %10.4f %10.4f %10.4f %10.4f %10.4f%s\n", board,
                style, w.sizes ? w.size_sum / w.sizes : 0.0, w.size, cut("square"), cut("acute"),
                cut("obtuse"), cut("concave"), w.radius, w.stray,
                w.missing ? "  (parts missing)" : "");
}

}  // namespace orvelle::bench
