#pragma once

#include <opencv2/core.hpp>

namespace orvelle {

// The result picture is this many equal panels side by side.
inline constexpr int kResultPanelCount = 3;

// Which panels of the result picture the view shows: all three, or one of
// them alone ("Original", "Processed", "Detected Edges", left to right).
enum class ResultPanels { all, original, processed, edges };

// Columns and rows of panels.
struct PanelGrid {
    int columns = 3;
    int rows = 1;
    bool operator==(const PanelGrid&) const = default;
};

// The grid for three panels of `panel` size (a row, a column, or two by two)
// that shows them largest in a view of `view` size; a row when equal.
PanelGrid panel_grid(cv::Size panel, cv::Size view);

// The result picture (three equal panels side by side) as the view should
// show it: the chosen panel alone, or all three in the grid that suits the
// view, black where a two-by-two grid has no fourth panel. A picture that is
// not three panels wide is returned as it is.
cv::Mat arrange_result_panels(const cv::Mat& result, ResultPanels panels, cv::Size view);

}  // namespace orvelle
