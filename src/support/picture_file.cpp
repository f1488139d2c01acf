#include "support/picture_file.h"

#include <algorithm>
#include <climits>
#include <opencv2/imgcodecs.hpp>
#include <stdexcept>
#include <string>

#include "platform/regular_file.h"
#include "support/file_kind.h"
#include "support/jpeg_check.h"
#include "support/path_text.h"
#include "support/tiff_check.h"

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

// What a TIFF's first directory tells: the picture's size and whether every
// strip (or tile) it lists lies inside the file. A cut file loses its last
// strips, or the directory itself when it was written last.
struct TiffLayout {
    std::optional<PictureSize> size;
    bool complete = false;
};

std::optional<TiffLayout> walk_tiff(std::string_view b) {
    const std::optional<TiffDirectory> directory = read_tiff_directory(b);
    if (!directory) return std::nullopt;
    TiffLayout layout;
    if (!directory->whole) return layout;
    const auto width = directory->first(256), height = directory->first(257);
    if (width && height) layout.size = PictureSize{*width, *height};
    layout.complete = true;
    for (const auto& [offsets_tag, lengths_tag] : {std::pair(273u, 279u), std::pair(324u, 325u)}) {
        const auto offsets = directory->tags.find(offsets_tag);
        const auto lengths = directory->tags.find(lengths_tag);
        if (offsets == directory->tags.end() || lengths == directory->tags.end()) continue;
        for (std::size_t i = 0; i < std::min(offsets->second.size(), lengths->second.size()); ++i) {
            if (offsets->second[i] + lengths->second[i] > b.size()) layout.complete = false;
        }
    }
    return layout;
}

struct BmpLayout {
    PictureSize size;
    bool complete = true;
};

// Run-length coded rows (RLE8, or RLE4 with `four_bit`) from `at`: true when
// the end-of-bitmap escape, or the end of the last row, lies inside the file.
bool rle_rows_are_whole(std::string_view b, std::size_t at, std::uint64_t height, bool four_bit) {
    std::uint64_t row = 0;
    while (at + 1 < b.size()) {
        const std::uint32_t count = byte_at(b, at), code = byte_at(b, at + 1);
        at += 2;
        if (count > 0) continue;  // `count` pixels of one value
        if (code == 1) return true;
        if (code == 0) {
            if (++row >= height) return true;
        } else if (code == 2) {
            if (at + 2 > b.size()) return false;
            row += byte_at(b, at + 1);  // a jump right and down
            at += 2;
        } else {
            // `code` pixels as they are, padded to a 16-bit boundary.
            const std::size_t bytes = four_bit ? (code + 1) / 2 : code;
            at += (bytes + 1) / 2 * 2;
        }
    }
    return false;
}

std::optional<BmpLayout> walk_bmp(std::string_view b) {
    if (!starts_with(b, "BM") || b.size() < 26) return std::nullopt;
    const std::uint32_t header = little32(b, 14);
    BmpLayout layout;
    if (header == 12) {
        layout.size = {little16(b, 18), little16(b, 20)};
        return layout;
    }
    if (header < 40 || b.size() < 38) return std::nullopt;
    const auto height = static_cast<std::int32_t>(little32(b, 22));
    layout.size = {
        static_cast<std::int32_t>(little32(b, 18)) < 0 ? 0 : little32(b, 18),
        static_cast<std::uint64_t>(height < 0 ? -static_cast<std::int64_t>(height) : height)};
    const std::uint64_t data = little32(b, 10);
    const std::uint32_t bits = little16(b, 28), compression = little32(b, 30);
    if (compression == 0 || compression == 3) {
        // Uncompressed rows have a known length; the file must hold them all.
        const std::uint64_t row = (layout.size.width * bits + 31) / 32 * 4;
        layout.complete = data + row * layout.size.height <= b.size();
    } else if ((compression == 1 && bits == 8) || (compression == 2 && bits == 4)) {
        // Coded rows: the size the header states, and the coded end itself.
        const std::uint64_t stated = little32(b, 34);
        layout.complete = data + stated <= b.size() && data < b.size() &&
                          rle_rows_are_whole(b, data, layout.size.height, compression == 2);
    }
    return layout;
}

// PNG chunks followed by their lengths up to IEND: a file cut short, even
// with an IEND added after the cut, ends inside a chunk.
bool png_reaches_end(std::string_view b) {
    std::size_t at = kPngMagic.size();
    while (at + 12 <= b.size()) {
        if (b.substr(at + 4, 4) == "IEND") return true;
        at += 12 + static_cast<std::size_t>(big32(b, at));
    }
    return false;
}

}  // namespace

std::optional<PictureSize> picture_size_in_header(std::string_view bytes) {
    if (starts_with(bytes, kPngMagic)) {
        if (bytes.size() < 24 || bytes.substr(12, 4) != "IHDR") return std::nullopt;
        return PictureSize{big32(bytes, 16), big32(bytes, 20)};
    }
    if (starts_with(bytes, "\xFF\xD8")) return walk_jpeg(bytes).size;
    if (const auto bmp = walk_bmp(bytes)) return bmp->size;
    if (const auto tiff = walk_tiff(bytes)) return tiff->size;
    return std::nullopt;
}

bool starts_like_a_picture(std::string_view first_bytes) {
    return starts_with(first_bytes, kPngMagic) || starts_with(first_bytes, "\xFF\xD8") ||
           starts_with(first_bytes, "BM") ||
           starts_with(first_bytes, std::string_view("II*\0", 4)) ||
           starts_with(first_bytes, std::string_view("MM\0*", 4));
}

bool picture_is_complete(std::string_view bytes) {
    if (starts_with(bytes, kPngMagic)) return png_reaches_end(bytes);
    if (starts_with(bytes, "\xFF\xD8")) return walk_jpeg(bytes).complete;
    if (const auto bmp = walk_bmp(bytes)) return bmp->complete;
    if (const auto tiff = walk_tiff(bytes)) return tiff->complete;
    return true;  // the decoder judges other kinds itself
}

cv::Mat read_picture(const std::filesystem::path& path) {
    // Bytes through the C++ library and decoding from memory: OpenCV's own
    // file functions take narrow names, which fail on non-ASCII paths on
    // Windows. A named pipe or device would block the open.
    if (not_a_regular_file(path)) return {};
    std::string bytes;
    try {
        bytes = read_regular_file(path);
    } catch (const std::exception&) {
        return {};
    }
    // The decoder takes the bytes as one row of at most INT_MAX.
    if (bytes.empty() || bytes.size() > INT_MAX) return {};

    const auto size = picture_size_in_header(bytes);
    if (size && size->width * size->height > kMaxPicturePixels) {
        throw std::runtime_error(
            utf8_of(path.filename()) + " is " + std::to_string(size->width) + " x " +
            std::to_string(size->height) + " pixels; pictures larger than " +
            std::to_string(kMaxPicturePixels / 1'000'000) + " megapixels are not opened.");
    }
    // Before the size is required: a cut TIFF may have lost the directory
    // that states it.
    const auto ends_early = [&path] {
        return PictureEndsEarly(utf8_of(path.filename()) +
                                " ends early: the file is cut short or damaged, so the picture "
                                "in it is not whole.");
    };
    if (!picture_is_complete(bytes)) throw ends_early();
    // Only kinds whose size the header tells before decoding are taken: the
    // decoders of the others (WebP, PGM, HDR ...) would allocate whatever a
    // few bytes claim.
    if (!size || size->width == 0 || size->height == 0) return {};
    if (starts_with(bytes, "\xFF\xD8") && !jpeg_data_is_whole(bytes)) throw ends_early();
    if (!tiff_data_is_whole(bytes)) throw ends_early();
    const cv::Mat encoded(1, static_cast<int>(bytes.size()), CV_8U,
                          const_cast<char*>(bytes.data()));
    return cv::imdecode(encoded, cv::IMREAD_COLOR);
}

}  // namespace orvelle
