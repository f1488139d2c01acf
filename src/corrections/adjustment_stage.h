#pragma once

#include <array>

#include "corrections/correction_stage.h"

namespace orvelle {

// Software brightness and contrast; 0 and 1.0 leave a frame as it is.
struct ImageAdjustment {
    int brightness = 0;
    double contrast = 1.0;
};

// Every channel value v becomes |v * contrast + brightness|, rounded and
// clamped to 0..255 (a negative result is reflected, not cut to 0).
cv::Mat adjust_brightness_contrast(const cv::Mat& frame, const ImageAdjustment& adjustment);
// The same into `adjusted`, reusing its memory when the size matches.
void adjust_brightness_contrast(const cv::Mat& frame, const ImageAdjustment& adjustment,
                                cv::Mat& adjusted);

// The first stage: brightness and contrast. It moves no point, keeps the
// size and is not named in the history.
class AdjustmentStage : public CorrectionStage {
  public:
    explicit AdjustmentStage(ImageAdjustment adjustment) : adjustment_(adjustment) {}

    // The settings-record keys it is stored in.
    static constexpr std::array<const char*, 2> kStoredKeys{"brightness", "contrast"};
    static constexpr const char* kStoredName = "brightness and contrast";

    cv::Mat apply(cv::Mat picture) const override;
    cv::Size output_size(cv::Size input) const override { return input; }
    std::optional<std::string> size_problem(cv::Size, cv::Size) const override {
        return std::nullopt;
    }
    void forward(std::vector<cv::Point2d>&, cv::Size) const override {}
    void backward(std::vector<cv::Point2d>&, cv::Size) const override {}
    void note(PictureHistory&) const override {}

  private:
    ImageAdjustment adjustment_;
};

}  // namespace orvelle
