#pragma once

#include <filesystem>
#include <opencv2/core.hpp>
#include <optional>
#include <stdexcept>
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

// True when `first_bytes` (at least the first 8 of a file) begin a PNG, JPEG,
// BMP or TIFF: the kinds read_picture reads.
bool starts_like_a_picture(std::string_view first_bytes);

// False when a picture's layout shows it cut short: a PNG whose chunks do not
// reach IEND, a JPEG without its end marker, a BMP with fewer rows (or coded
// rows without their end) than its header states, a TIFF whose strips or
// directory lie past the end. The decoders would otherwise show a grey or
// missing bottom.
bool picture_is_complete(std::string_view bytes);

// A picture file that ends before its picture does (or whose coded data is
// damaged); the message names the file.
struct PictureEndsEarly : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads a PNG, JPEG, BMP or TIFF file as 8-bit BGR. Empty when the file
// is not a regular file (a named pipe is never opened), cannot be read, is of
// another kind (whose size is not known before decoding) or the decoder
// refuses it. Throws PictureEndsEarly for a picture cut short or with damaged
// JPEG data, and std::runtime_error, before decoding, for a picture above
// kMaxPicturePixels. Both programs read every picture through this.
cv::Mat read_picture(const std::filesystem::path& path);

}  // namespace orvelle
