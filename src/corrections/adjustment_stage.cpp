#include "corrections/adjustment_stage.h"

#include <opencv2/core.hpp>

namespace orvelle {

cv::Mat adjust_brightness_contrast(const cv::Mat& frame, const ImageAdjustment& adjustment) {
    cv::Mat adjusted;
    adjust_brightness_contrast(frame, adjustment, adjusted);
    return adjusted;
}

void adjust_brightness_contrast(const cv::Mat& frame, const ImageAdjustment& adjustment,
                                cv::Mat& adjusted) {
    if (frame.depth() != CV_8U) {
        cv::convertScaleAbs(frame, adjusted, adjustment.contrast, adjustment.brightness);
        return;
    }
    // Every 8-bit value maps to one output value, so the table is built by
    // convertScaleAbs itself (identical rounding) and applied as a lookup:
    // the same picture for a fraction of the work on a full camera frame.
    cv::Mat values(1, 256, CV_8U);
    for (int v = 0; v < 256; ++v) values.at<uchar>(v) = static_cast<uchar>(v);
    cv::Mat table;
    cv::convertScaleAbs(values, table, adjustment.contrast, adjustment.brightness);
    cv::LUT(frame, table, adjusted);
}

cv::Mat AdjustmentStage::apply(cv::Mat picture) const {
    // An 8-bit frame comes through an identity adjustment unchanged.
    const bool identity = adjustment_.brightness == 0 && adjustment_.contrast == 1.0;
    if (picture.depth() != CV_8U || !identity)
        return adjust_brightness_contrast(picture, adjustment_);
    return picture;
}

}  // namespace orvelle
