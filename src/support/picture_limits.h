#pragma once

#include <cstdint>

namespace orvelle {

// The largest picture the program takes in. 120 megapixels is above every
// camera's frame; a picture larger than that would need gigabytes while it is
// processed. Correction maps hold one value per pixel of such a picture.
inline constexpr std::uint64_t kMaxPicturePixels = 120'000'000;

// The longest side of any picture the program makes: the toolkit's warps and
// remaps address pixels with 16-bit offsets.
inline constexpr std::int64_t kMaxPictureSide = 32767;

// The finest scale a measurement can have, in pixels per inch: far beyond any
// camera over a light board, and small enough that a drawing of it stays a
// drawing rather than a dot.
inline constexpr double kLargestPixelsPerInch = 100'000.0;

// The coarsest: a pixel an inch already draws a part of a few inches from a
// handful of pixels, and far below it the drawing's lengths run past any
// sheet and the fitting's arithmetic (one over the scale) overflows.
inline constexpr double kSmallestPixelsPerInch = 1.0;

// Whether a scale lies within the two; false for anything not finite.
constexpr bool is_usable_density(double pixels_per_inch) {
    return pixels_per_inch >= kSmallestPixelsPerInch && pixels_per_inch <= kLargestPixelsPerInch;
}

// The sides a reference rectangle may have, inches: a thousandth is a
// hundred pixels at the finest scale, ten thousand inches some ten thousand
// pixels at the coarsest. Anything beyond is a slip of the unit or a typo.
inline constexpr double kSmallestRectangleSide = 0.001;
inline constexpr double kLargestRectangleSide = 10'000.0;

// Whether a stored or computed picture size is one the program can work on:
// both sides from 1 to kMaxPictureSide and the whole within kMaxPicturePixels.
constexpr bool is_workable_picture_size(std::int64_t width, std::int64_t height) {
    return width >= 1 && height >= 1 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <=
               kMaxPicturePixels;
}

}  // namespace orvelle
