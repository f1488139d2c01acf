/*
 * Walks the stage list in two ways: frame_size_problem passes only sizes along it, run_chain the
 * pixels. Both build the list afresh from the same Corrections, so they see the same stages in the
 * same order.
 */
#include "corrections/correction_chain.h"

#include <utility>

#include "corrections/build_corrections.h"

namespace orvelle {

std::optional<std::string> frame_size_problem(cv::Size frame_size, const Corrections& corrections) {
    cv::Size size = frame_size;
    for (const auto& stage : correction_stages(corrections)) {
        if (auto problem = stage->size_problem(size, frame_size)) return problem;
        // The next stage is checked against what it will receive, not the camera frame, since a
        // warp may change the size.
        size = stage->output_size(size);
    }
    return std::nullopt;
}

namespace {

cv::Mat run_chain(cv::Mat picture, const Corrections& corrections) {
    const CorrectionStages stages = correction_stages(corrections);
    for (std::size_t i = 0; i < stages.size(); ++i) {
        const CorrectionStage& stage = *stages[i];
        const CorrectionStage* next = i + 1 < stages.size() ? stages[i + 1].get() : nullptr;
        if (next && stage.gives_region() && next->takes_part()) {
            // apply_region relies on this check having been made, so it comes first.
            if (const auto problem = stage.size_problem(picture.size(), picture.size()))
                throw std::runtime_error(*problem);
            // The region is chosen from the size the full output would have; its corner then tells
            // apply_part where the part lies.
            const cv::Rect region = next->reads(stage.output_size(picture.size()));
            picture = stage.apply_region(picture, region);
            picture = next->apply_part(picture, region.tl());
            // Skips `next`, which has just run: with adjustment, lens and warp, the pass at i = 1
            // does both remaining stages.
            ++i;
            continue;
        }
        picture = stage.apply(std::move(picture));
    }
    return picture;
}

}  // namespace

cv::Mat correct_capture(const cv::Mat& frame, const Corrections& corrections) {
    cv::Mat picture = run_chain(frame, corrections);
    // No stage applied: the caller's frame must not be handed out as the capture.
    return picture.data == frame.data ? picture.clone() : picture;
}

cv::Mat correct_capture(cv::Mat&& frame, const Corrections& corrections) {
    cv::Mat own = std::move(frame);
    frame.release();
    return run_chain(std::move(own), corrections);
}

bool lens_correction_done(PictureOrigin origin, bool correct_loaded_pictures) {
    return origin == PictureOrigin::capture || !correct_loaded_pictures;
}

}  // namespace orvelle
