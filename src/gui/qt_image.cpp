/*
 * Converts an OpenCV matrix of one, three or four channels into an RGB toolkit image; an empty
 * matrix gives a null image.
 */
#include "gui/qt_image.h"

#include <opencv2/imgproc.hpp>

namespace orvelle {

QImage to_qimage(const cv::Mat& picture) {
    if (picture.empty()) return {};
    cv::Mat rgb;
    if (picture.channels() == 1) {
        cv::cvtColor(picture, rgb, cv::COLOR_GRAY2RGB);
    } else if (picture.channels() == 4) {
        cv::cvtColor(picture, rgb, cv::COLOR_BGRA2RGB);
    } else {
        cv::cvtColor(picture, rgb, cv::COLOR_BGR2RGB);
    }
    // The row step is passed along because rows may be padded.
    QImage image(rgb.data, rgb.cols, rgb.rows, static_cast<qsizetype>(rgb.step),
                 QImage::Format_RGB888);
    // The image so far only borrows the pixels of rgb, which are freed on return, so a deep copy
    // has to leave the function.
    return image.copy();
}

}  // namespace orvelle
