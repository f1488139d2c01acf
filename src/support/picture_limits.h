#pragma once

#include <cstdint>

namespace orvelle {

// The largest picture the program takes in. 120 megapixels is above every
// camera's frame; a picture larger than that would need gigabytes while it is
// processed. Correction maps hold one value per pixel of such a picture.
inline constexpr std::uint64_t kMaxPicturePixels = 120'000'000;

}  // namespace orvelle
