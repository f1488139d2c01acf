#pragma once

#include <array>

#include "corrections/correction_stage.h"

namespace orvelle {

// A four-point perspective correction: where the board is warped to.
struct PerspectiveWarp {
    cv::Mat matrix;  // 3 x 3, CV_64F
    cv::Size size;   // output width, height
};

// The picture warped onto the board rectangle, exactly the warp's size,
// black outside the photographed area.
cv::Mat warp_perspective(const cv::Mat& picture, const PerspectiveWarp& warp);

// The perspective warp. It reads only the part of its input that its output
// shows, so a lens stage before it undistorts no more than that.
class PerspectiveStage : public CorrectionStage {
  public:
    explicit PerspectiveStage(const PerspectiveWarp& warp);

    // Its word in the capture history (history_text).
    static constexpr const char* kHistoryName = "perspective";
    // The settings-record keys it is stored in.
    static constexpr std::array<const char*, 3> kStoredKeys{
        "perspective_matrix", "perspective_size", "perspective_px_per_inch"};
    static constexpr const char* kStoredName = "perspective correction";

    cv::Mat apply(cv::Mat picture) const override;
    cv::Size output_size(cv::Size) const override { return warp_.size; }
    std::optional<std::string> size_problem(cv::Size, cv::Size) const override {
        return std::nullopt;
    }
    void forward(std::vector<cv::Point2d>& points, cv::Size input) const override;
    void backward(std::vector<cv::Point2d>& points, cv::Size input) const override;
    void note(PictureHistory& history) const override;

    // A matrix the warp cannot take is left for apply to refuse.
    bool takes_part() const override { return !inverse_.empty(); }
    // The box of the output's corners taken back through the warp, widened
    // by the interpolation's reach; the whole input when the warp's horizon
    // crosses the output, where the box would not hold.
    cv::Rect reads(cv::Size input) const override;
    cv::Mat apply_part(const cv::Mat& part, cv::Point corner) const override;

  private:
    PerspectiveWarp warp_;
    cv::Mat inverse_;  // the warp's inverse as the warp itself would take it
};

}  // namespace orvelle
