#pragma once

#include <filesystem>
#include <opencv2/core.hpp>
#include <optional>
#include <string_view>

#include "support/picture_limits.h"

namespace orvelle {

struct PictureSize {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
};

// The size a PNG, JPEG, BMP or TIFF header states, read from the bytes
// before anything is decoded; nullopt for other or unreadable headers.
std::optional<PictureSize> picture_size_in_header(std::string_view bytes);

// False when a PNG or JPEG ends before its closing marker: a file cut short,
// which the decoders would otherwise show with a grey or missing bottom.
bool picture_is_complete(std::string_view bytes);

// Reads a PNG, JPEG, BMP or TIFF file as 8-bit BGR. Empty when the file
// is not a regular file (a named pipe is never opened), cannot be read, is of another kind (whose
// size is not known before decoding), is cut short or damaged. Throws std::runtime_error, before
// decoding, for a picture above kMaxPicturePixels. Both programs read every
// picture through this.
cv::Mat read_picture(const std::filesystem::path& path);

}  // namespace orvelle
