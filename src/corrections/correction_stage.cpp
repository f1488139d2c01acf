/*
 * Supplies throwing defaults for partial work, so a stage that returns true from gives_region or
 * takes_part must also override apply_region or apply_part respectively.
 */
#include "corrections/correction_stage.h"

#include <stdexcept>

namespace orvelle {

cv::Mat CorrectionStage::apply_region(const cv::Mat&, cv::Rect) const {
    throw std::logic_error("This correction stage cannot make part of its picture");
}

cv::Mat CorrectionStage::apply_part(const cv::Mat&, cv::Point) const {
    throw std::logic_error("This correction stage cannot work from part of its picture");
}

std::string size_text(cv::Size size) {
    return std::to_string(size.width) + " x " + std::to_string(size.height);
}

}  // namespace orvelle
