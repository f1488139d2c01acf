#pragma once

#include <QString>
#include <opencv2/core.hpp>
#include <utility>
#include <vector>

namespace orvelle::testing {

// A light board photograph with a dark plate: grey 230 with a dark
// quadrilateral through `plate` and a faint grid so crops can be told apart.
cv::Mat board_photo(int width, int height, const std::vector<cv::Point2d>& plate);

// The printed 16 x 10 inch perspective target at `px_per_inch`: white with a
// black frame line along its edge and black lines every two inches.
cv::Mat perspective_target(double px_per_inch);

// Types each (width, height) pair into the next rectangle-dimensions dialog
// and presses OK; presses Cancel if the dialog is still open after the last.
void answer_dimensions(std::vector<std::pair<QString, QString>> entries);

}  // namespace orvelle::testing
