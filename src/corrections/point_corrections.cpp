/*
 * Moves points through the same chain of stages as the picture, in stage order for correct_points
 * and in reverse for photo_points. Both tell each stage the size of the picture it takes in, which
 * changes along the chain as stages crop or warp.
 */
#include "corrections/point_corrections.h"

#include "corrections/build_corrections.h"

namespace orvelle {

std::vector<cv::Point2d> correct_points(const std::vector<cv::Point2d>& points, cv::Size frame_size,
                                        const Corrections& corrections) {
    std::vector<cv::Point2d> moved = points;
    if (moved.empty()) return moved;
    cv::Size size = frame_size;
    for (const auto& stage : correction_stages(corrections)) {
        stage->forward(moved, size);
        size = stage->output_size(size);
    }
    return moved;
}

std::vector<cv::Point2d> photo_points(const std::vector<cv::Point2d>& points, cv::Size frame_size,
                                      const Corrections& corrections) {
    std::vector<cv::Point2d> moved = points;
    if (moved.empty()) return moved;
    const CorrectionStages stages = correction_stages(corrections);
    // Each stage takes points back into the picture it was given.
    std::vector<cv::Size> inputs{frame_size};
    // The last stage's output is no stage's input, so the loop stops one short. Writing i + 1 <
    // size keeps an empty chain from wrapping the unsigned count.
    for (std::size_t i = 0; i + 1 < stages.size(); ++i)
        inputs.push_back(stages[i]->output_size(inputs.back()));
    for (std::size_t i = stages.size(); i-- > 0;) stages[i]->backward(moved, inputs[i]);
    return moved;
}

}  // namespace orvelle
