/*
 * Rearranges the three side-by-side panels of a result picture to suit the view. A single chosen
 * panel is cut out directly; for all three, panel_grid picks the grid with the largest scale and
 * the panels are copied into it. Where no rearranging is needed, the returned picture shares its
 * pixels with the input.
 */
#include "processing/result_layout.h"

#include <algorithm>

namespace orvelle {

PanelGrid panel_grid(cv::Size panel, cv::Size view) {
    PanelGrid best;
    double best_scale = -1.0;
    // The row is tried first and a later grid must be strictly better, so ties keep the row.
    // Panels of 100 x 100 in a 300 x 300 view scale to 1 as a row or column but 1.5 as two by two.
    for (const PanelGrid grid : {PanelGrid{3, 1}, PanelGrid{1, 3}, PanelGrid{2, 2}}) {
        const double scale =
            std::min(static_cast<double>(view.width) / (panel.width * grid.columns),
                     static_cast<double>(view.height) / (panel.height * grid.rows));
        if (scale > best_scale) {
            best_scale = scale;
            best = grid;
        }
    }
    return best;
}

cv::Mat arrange_result_panels(const cv::Mat& result, ResultPanels panels, cv::Size view) {
    if (result.empty() || result.cols % kResultPanelCount != 0) return result;
    const cv::Size panel(result.cols / kResultPanelCount, result.rows);
    const auto panel_at = [&](int index) {
        return result(cv::Rect(index * panel.width, 0, panel.width, panel.height));
    };
    switch (panels) {
        case ResultPanels::original:
            return panel_at(0);
        case ResultPanels::processed:
            return panel_at(1);
        case ResultPanels::edges:
            return panel_at(2);
        case ResultPanels::all:
            break;
    }
    const PanelGrid grid = panel_grid(panel, view);
    if (grid == PanelGrid{3, 1}) return result;
    cv::Mat arranged(panel.height * grid.rows, panel.width * grid.columns, result.type(),
                     cv::Scalar::all(0));
    for (int index = 0; index < kResultPanelCount; ++index) {
        // Panels fill the grid row by row: in two by two, index 2 lands at column 0, row 1.
        const cv::Point at((index % grid.columns) * panel.width,
                           (index / grid.columns) * panel.height);
        panel_at(index).copyTo(arranged(cv::Rect(at, panel)));
    }
    return arranged;
}

}  // namespace orvelle
