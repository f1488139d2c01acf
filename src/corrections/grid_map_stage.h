#pragma once

#include <stdexcept>

#include "corrections/correction_stage.h"

namespace orvelle {

class SpatialCalibration;

// A grid map made for pictures of another size than the one it would be
// applied to: using it would crop or pad the capture.
class SpatialMapMismatch : public std::runtime_error {
  public:
    SpatialMapMismatch(cv::Size map_size, cv::Size picture_size);
    cv::Size map_size;
    cv::Size picture_size;
};

// The picture through the grid map; the picture itself when there is none.
// Throws SpatialMapMismatch when the map was made for another picture size.
cv::Mat correct_spatial(const cv::Mat& picture, const SpatialCalibration& spatial);

// The grid map (spatial correction) of a calibrated grid. It stands in the
// picture space its grid was photographed in: after the lens, or after the
// perspective warp when the grid was measured on a warped picture
// (runs_after_warp).
class GridMapStage : public CorrectionStage {
  public:
    explicit GridMapStage(const SpatialCalibration& spatial) : spatial_(spatial) {}

    // Its word in the capture history (history_text).
    static constexpr const char* kHistoryName = "grid";
    // The map's load error, naming its file.
    static std::optional<StoredModelProblem> model_problem(const SpatialCalibration& spatial);

    bool runs_after_warp() const;

    cv::Mat apply(cv::Mat picture) const override;
    cv::Size output_size(cv::Size input) const override { return input; }
    // The map's size against the picture it would meet there.
    std::optional<std::string> size_problem(cv::Size input, cv::Size frame) const override;
    // A point the map does not reach lands at the nearest place it does.
    void forward(std::vector<cv::Point2d>& points, cv::Size input) const override;
    void backward(std::vector<cv::Point2d>& points, cv::Size input) const override;
    void note(PictureHistory& history) const override;

  private:
    bool has_maps() const;
    const SpatialCalibration& spatial_;
};

}  // namespace orvelle
