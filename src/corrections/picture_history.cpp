/*
 * Records which corrections a picture went through and judges from that whether a stored scale
 * holds for it. The history is filled by the stages themselves, each noting its own part, so it
 * follows the same chain that corrects the pixels. When the history is unknown, the perspective
 * check falls back on the picture's size and the lens check is passed over.
 */
#include "corrections/picture_history.h"

#include <vector>

#include "corrections/build_corrections.h"
#include "support/number_format.h"

namespace orvelle {

PictureHistory capture_history(const Corrections& corrections) {
    PictureHistory history;
    history.known = true;
    for (const auto& stage : correction_stages(corrections)) stage->note(history);
    return history;
}

std::string history_text(const PictureHistory& history) {
    if (!history.known) return "opened as it is";
    std::vector<const char*> stages;
    if (history.lens) stages.push_back(LensStage::kHistoryName);
    if (history.spatial) stages.push_back(GridMapStage::kHistoryName);
    if (history.perspective) stages.push_back(PerspectiveStage::kHistoryName);
    if (stages.empty()) return "no corrections";
    std::string text;
    for (const char* stage : stages) text += (text.empty() ? "" : ", ") + std::string(stage);
    return text;
}

bool came_through_warp(const PictureHistory& history, cv::Size size,
                       const std::optional<cv::Size>& warped_size) {
    // A known history decides alone, even if the sizes agree. Otherwise a picture of 800 x 600
    // passes only when warped_size is present and also 800 x 600.
    return history.known ? history.perspective : warped_size && size == *warped_size;
}

std::optional<std::string> scale_mismatch(const ScaleBasis& basis, const PictureHistory& history,
                                          cv::Size size, double pixels_per_inch) {
    const std::string scale = "The scale of " + format_fixed(pixels_per_inch, 2) + " px/inch";
    if (basis.perspective) {
        if (!came_through_warp(history, size, basis.warped_size)) {
            return scale +
                   " came with the perspective correction and holds only for pictures warped "
                   "by it; this picture has not been through that warp.";
        }
    }
    // An unknown history is let through here, since ScaleBasis is asked for no lens-corrected size
    // to compare with.
    if (basis.lens && history.known && !history.lens) {
        return scale +
               " was measured on a lens-corrected picture; this picture has not been through the "
               "lens correction.";
    }
    return std::nullopt;
}

}  // namespace orvelle
