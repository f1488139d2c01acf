/*
 * Caches the last arranged picture and rebuilds it only when the source, the panel choice or the
 * resulting grid differs.
 */
#include "app/arranged_result.h"

namespace orvelle {

const cv::Mat& ArrangedResult::of(const cv::Mat& result, ResultPanels panels, cv::Size view) {
    const PanelGrid grid = result.cols % kResultPanelCount == 0
                               ? panel_grid({result.cols / kResultPanelCount, result.rows}, view)
                               : PanelGrid{};
    // Pictures are compared by buffer address; source_ shares that buffer, so it cannot be freed
    // and reused for another picture meanwhile.
    const bool same = !arranged_.empty() && source_.data == result.data &&
                      source_.size() == result.size() && panels_ == panels && grid_ == grid;
    if (!same) {
        source_ = result;
        panels_ = panels;
        grid_ = grid;
        arranged_ = arrange_result_panels(result, panels, view);
    }
    return arranged_;
}

void ArrangedResult::clear() {
    source_.release();
    arranged_.release();
}

}  // namespace orvelle
