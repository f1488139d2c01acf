#pragma once

#include <QImage>
#include <opencv2/core.hpp>

namespace orvelle {

// The one place where OpenCV pictures become toolkit pictures: a deep copy of
// an 8-bit BGR (or grey) matrix as an RGB image.
QImage to_qimage(const cv::Mat& bgr);

}  // namespace orvelle
