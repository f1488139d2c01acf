#pragma once

#include <opencv2/core.hpp>

#include "processing/result_layout.h"

namespace orvelle {

// The result picture laid out for the view, kept while neither the picture,
// the panel choice nor the grid the view's shape asks for changes, so zoom
// and pan steps do not copy a 6000-pixel-wide picture again.
class ArrangedResult {
  public:
    const cv::Mat& of(const cv::Mat& result, ResultPanels panels, cv::Size view);
    void clear();

  private:
    cv::Mat source_;
    ResultPanels panels_ = ResultPanels::all;
    PanelGrid grid_;
    cv::Mat arranged_;
};

}  // namespace orvelle
