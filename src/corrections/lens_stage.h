#pragma once

#include "corrections/correction_stage.h"

namespace orvelle {

class CameraCalibration;

// The lens model's undistorted picture, cropped to its valid region; the
// picture itself when the model is not calibrated. Throws std::runtime_error
// for a picture of another size than the calibration's photos.
cv::Mat undistort_lens(const cv::Mat& picture, const CameraCalibration& lens);

// The picture with the lens stage applied when it still owes it.
cv::Mat lens_corrected(const cv::Mat& picture, const CameraCalibration& lens, bool correction_done);

// The lens: undistorts with a calibrated model (only calibrated models make
// a stage), then crops to the valid region. Points go through the same new
// camera matrix and crop as the pixels.
class LensStage : public CorrectionStage {
  public:
    explicit LensStage(const CameraCalibration& lens) : lens_(lens) {}

    // Its word in the capture history (history_text).
    static constexpr const char* kHistoryName = "lens";
    // The model's load error, naming its file.
    static std::optional<StoredModelProblem> model_problem(const CameraCalibration& lens);

    cv::Mat apply(cv::Mat picture) const override;
    cv::Size output_size(cv::Size input) const override;
    // The photo's size against the one the lens was calibrated on.
    std::optional<std::string> size_problem(cv::Size input, cv::Size frame) const override;
    void forward(std::vector<cv::Point2d>& points, cv::Size input) const override;
    void backward(std::vector<cv::Point2d>& points, cv::Size input) const override;
    void note(PictureHistory& history) const override;

    // The lens undistorts any rectangle of its picture alone, so that a warp
    // after it costs only the pixels the warp reads.
    bool gives_region() const override { return true; }
    cv::Mat apply_region(const cv::Mat& picture, cv::Rect region) const override;

  private:
    const CameraCalibration& lens_;
};

}  // namespace orvelle
