#include "support/picture_file.h"

#include <climits>
#include <fstream>
#include <iterator>
#include <opencv2/imgcodecs.hpp>
#include <stdexcept>
#include <string>

#include "support/file_kind.h"
#include "support/jpeg_check.h"
#include "support/path_text.h"

namespace orvelle {

namespace {

std::uint32_t byte_at(std::string_view bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]);
}

std::uint32_t big16(std::string_view b, std::size_t at) {
    return byte_at(b, at) << 8 | byte_at(b, at + 1);
}
std::uint32_t big32(std::string_view b, std::size_t at) {
    return big16(b, at) << 16 | big16(b, at + 2);
}
std::uint32_t little16(std::string_view b, std::size_t at) {
    return byte_at(b, at) | byte_at(b, at + 1) << 8;
}
std::uint32_t little32(std::string_view b, std::size_t at) {
    return little16(b, at) | little16(b, at + 2) << 16;
}

bool starts_with(std::string_view bytes, std::string_view magic) {
    return bytes.substr(0, magic.size()) == magic;
}

constexpr std::string_view kPngMagic("\x89PNG\r\n\x1a\n", 8);
constexpr std::string_view kPngEnd("\0\0\0\0IEND\xae\x42\x60\x82", 12);

// What walking a JPEG's markers finds: the frame size of the main picture and
// whether the end-of-image marker is reached. Segments are skipped by their
// lengths, so a thumbnail inside the metadata is never taken for the picture.
struct JpegLayout {
    std::optional<PictureSize> size;
    bool complete = false;
};

JpegLayout walk_jpeg(std::string_view b) {
    JpegLayout layout;
    std::size_t at = 2;  // after the start-of-image marker
    while (at + 1 < b.size()) {
        if (byte_at(b, at) != 0xFF) return layout;                     // damaged
        while (at + 1 < b.size() && byte_at(b, at + 1) == 0xFF) ++at;  // fill bytes
        if (at + 1 >= b.size()) return layout;
        const std::uint32_t marker = byte_at(b, at + 1);
        at += 2;
        if (marker == 0xD9) {
            layout.complete = true;
            return layout;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (at + 2 > b.size()) return layout;
        const std::size_t length = big16(b, at);
        if (length < 2 || at + length > b.size()) return layout;
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && !layout.size && length >= 7) {
            layout.size = PictureSize{big16(b, at + 5), big16(b, at + 3)};
        }
        at += length;
        if (marker == 0xDA) {
            // Entropy-coded data runs to the next marker other than a stuffed
            // 0xFF00 or a restart marker.
            while (at + 1 < b.size()) {
                if (byte_at(b, at) == 0xFF) {
                    const std::uint32_t next = byte_at(b, at + 1);
                    if (next != 0x00 && !(next >= 0xD0 && next <= 0xD7)) break;
                    at += 2;
                } else {
                    ++at;
                }
            }
        }
    }
    return layout;
}

std::optional<PictureSize> tiff_size(std::string_view b) {
    const bool little = starts_with(b, std::string_view("II*\0", 4));
    if (!little && !starts_with(b, std::string_view("MM\0*", 4))) return std::nullopt;
    const auto u16 = [&](std::size_t at) { return little ? little16(b, at) : big16(b, at); };
    const auto u32 = [&](std::size_t at) { return little ? little32(b, at) : big32(b, at); };
    if (b.size() < 8) return std::nullopt;
    const std::size_t directory = u32(4);
    if (directory + 2 > b.size()) return std::nullopt;
    const std::size_t entries = u16(directory);
    std::optional<std::uint64_t> width, height;
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t entry = directory + 2 + i * 12;
        if (entry + 12 > b.size()) return std::nullopt;
        const std::uint32_t tag = u16(entry), type = u16(entry + 2);
        if (tag != 256 && tag != 257) continue;
        std::uint64_t value;
        if (type == 3)
            value = u16(entry + 8);
        else if (type == 4)
            value = u32(entry + 8);
        else
            return std::nullopt;
        (tag == 256 ? width : height) = value;
    }
    if (!width || !height) return std::nullopt;
    return PictureSize{*width, *height};
}

struct BmpLayout {
    PictureSize size;
    bool complete = true;
};

std::optional<BmpLayout> walk_bmp(std::string_view b) {
    if (!starts_with(b, "BM") || b.size() < 26) return std::nullopt;
    const std::uint32_t header = little32(b, 14);
    BmpLayout layout;
    if (header == 12) {
        layout.size = {little16(b, 18), little16(b, 20)};
        return layout;
    }
    if (header < 40 || b.size() < 34) return std::nullopt;
    const auto height = static_cast<std::int32_t>(little32(b, 22));
    layout.size = {
        static_cast<std::int32_t>(little32(b, 18)) < 0 ? 0 : little32(b, 18),
        static_cast<std::uint64_t>(height < 0 ? -static_cast<std::int64_t>(height) : height)};
    // Uncompressed rows have a known length; the file must hold them all.
    const std::uint32_t bits = little16(b, 28), compression = little32(b, 30);
    if (compression == 0 || compression == 3) {
        const std::uint64_t row = (layout.size.width * bits + 31) / 32 * 4;
        layout.complete = little32(b, 10) + row * layout.size.height <= b.size();
    }
    return layout;
}

}  // namespace

std::optional<PictureSize> picture_size_in_header(std::string_view bytes) {
    if (starts_with(bytes, kPngMagic)) {
        if (bytes.size() < 24 || bytes.substr(12, 4) != "IHDR") return std::nullopt;
        return PictureSize{big32(bytes, 16), big32(bytes, 20)};
    }
    if (starts_with(bytes, "\xFF\xD8")) return walk_jpeg(bytes).size;
    if (const auto bmp = walk_bmp(bytes)) return bmp->size;
    return tiff_size(bytes);
}

bool picture_is_complete(std::string_view bytes) {
    if (starts_with(bytes, kPngMagic)) return bytes.rfind(kPngEnd) != std::string_view::npos;
    if (starts_with(bytes, "\xFF\xD8")) return walk_jpeg(bytes).complete;
    if (const auto bmp = walk_bmp(bytes)) return bmp->complete;
    return true;  // the decoder judges other kinds itself
}

cv::Mat read_picture(const std::filesystem::path& path) {
    // Bytes through the C++ library and decoding from memory: OpenCV's own
    // file functions take narrow names, which fail on non-ASCII paths on
    // Windows. A named pipe or device would block the open.
    if (not_a_regular_file(path)) return {};
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The decoder takes the bytes as one row of at most INT_MAX.
    if (in.bad() || bytes.empty() || bytes.size() > INT_MAX) return {};

    // Only kinds whose size the header tells before decoding are taken: the
    // decoders of the others (WebP, PGM, HDR ...) would allocate whatever a
    // few bytes claim.
    const auto size = picture_size_in_header(bytes);
    if (!size || size->width == 0 || size->height == 0) return {};
    if (size->width * size->height > kMaxPicturePixels) {
        throw std::runtime_error(
            utf8_of(path.filename()) + " is " + std::to_string(size->width) + " x " +
            std::to_string(size->height) + " pixels; pictures larger than " +
            std::to_string(kMaxPicturePixels / 1'000'000) + " megapixels are not opened.");
    }
    if (!picture_is_complete(bytes)) return {};
    if (starts_with(bytes, "\xFF\xD8") && !jpeg_data_is_whole(bytes)) return {};
    const cv::Mat encoded(1, static_cast<int>(bytes.size()), CV_8U,
                          const_cast<char*>(bytes.data()));
    return cv::imdecode(encoded, cv::IMREAD_COLOR);
}

}  // namespace orvelle
