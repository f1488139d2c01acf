#pragma once

#include <opencv2/core.hpp>
#include <optional>
#include <string>

#include "corrections/correction_chain.h"
#include "settings/scale_basis.h"

namespace orvelle {

// Which capture corrections a picture has been through. A capture or an
// imported photo knows; a file opened as it is does not.
struct PictureHistory {
    bool known = false;
    bool lens = false;
    bool spatial = false;
    bool perspective = false;
};

// What correct_capture does with these corrections.
PictureHistory capture_history(const Corrections& corrections);

// "lens, grid, perspective", "no corrections", or "opened as it is" when
// the history is not known.
std::string history_text(const PictureHistory& history);

// Whether a picture of `size` with `history` came out of the perspective
// warp whose output is `warped_size`. Without a history, only a picture of
// exactly the warp's size can have.
bool came_through_warp(const PictureHistory& history, cv::Size size,
                       const std::optional<cv::Size>& warped_size);

// Why a picture of `size` with `history` cannot be measured with a scale of
// `pixels_per_inch` on `basis`; nothing when it can.
std::optional<std::string> scale_mismatch(const ScaleBasis& basis, const PictureHistory& history,
                                          cv::Size size, double pixels_per_inch);

}  // namespace orvelle
