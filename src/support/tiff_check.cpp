/*
 * Reads the first directory of a TIFF and uses it to measure compressed strips without producing a
 * pixel. read_tiff_directory collects the integer tags into a map; tiff_data_is_whole works out
 * from them how many bytes each strip must decode to and compares that with the count from
 * lzw_length or packbits_length. An impossible code or a wrong count gives false, while layouts
 * that cannot be judged here give true. read_picture runs this check after picture_is_complete,
 * which reports strips lying past the end.
 */
#include "support/tiff_check.h"

#include <algorithm>
#include <array>
#include <functional>

namespace orvelle {

namespace {

enum Tag : std::uint32_t {
    kWidth = 256,
    kHeight = 257,
    kBitsPerSample = 258,
    kCompression = 259,
    kStripOffsets = 273,
    kSamplesPerPixel = 277,
    kRowsPerStrip = 278,
    kStripByteCounts = 279,
    kPlanarConfiguration = 284,
};

constexpr std::uint64_t kLzw = 5;
constexpr std::uint64_t kPackBits = 32773;

std::uint32_t byte_at(std::string_view b, std::size_t at) {
    return static_cast<unsigned char>(b[at]);
}

// Bytes an LZW strip decodes to, counted without decoding them (each code
// stands for a string one longer than the code before it made); nothing for
// a code the table cannot hold. Stops past `limit`.
std::optional<std::uint64_t> lzw_length(std::string_view data, std::uint64_t limit) {
    constexpr std::uint32_t kClear = 256, kEnd = 257, kFirstFree = 258, kCodes = 4096;
    // Lengths of the table's strings by code. Entries from 258 up are filled in as codes arrive;
    // single bytes have length 1 without an entry.
    std::array<std::uint32_t, kCodes> length{};
    const auto length_of = [&](std::uint32_t code) { return code < 256 ? 1u : length[code]; };
    // Codes are read from the high bits of each byte first.
    std::uint64_t bits = 0;
    std::uint32_t held = 0;
    std::size_t at = 0;
    std::uint32_t width = 9, next = kFirstFree;
    std::optional<std::uint32_t> previous;
    std::uint64_t out = 0;
    for (;;) {
        while (held < width && at < data.size()) {
            bits = bits << 8 | byte_at(data, at++);
            held += 8;
        }
        // Too few bits are left for another code, so a stream without an end code still yields its
        // count.
        if (held < width) break;
        held -= width;
        const std::uint32_t code = static_cast<std::uint32_t>(bits >> held) & ((1u << width) - 1);
        if (code == kClear) {
            width = 9;
            next = kFirstFree;
            previous.reset();
            continue;
        }
        if (code == kEnd) return out;
        if (!previous) {
            // After a clear the table holds no strings, so the first code must be a plain byte.
            if (code > 255) return std::nullopt;
            out += 1;
        } else {
            if (code > next) return std::nullopt;
            const std::uint32_t made = length_of(*previous) + 1;
            // A code equal to next names the string this very step makes. Clear, 65, 258, end
            // counts 1 byte and then 1 + 1 = 2 more, 3 in all.
            out += code == next ? made : length_of(code);
            // A full table takes no more entries; those already in it stay usable until the next
            // clear.
            if (next < kCodes) length[next++] = made;
            // Codes widen one code early, as every TIFF LZW writer does.
            if (next >= (1u << width) - 1 && width < 12) ++width;
        }
        previous = code;
        if (out > limit) return out;
    }
    return out;
}

// Bytes a PackBits strip decodes to.
std::uint64_t packbits_length(std::string_view data, std::uint64_t limit) {
    std::uint64_t out = 0;
    std::size_t at = 0;
    while (at < data.size() && out <= limit) {
        const int header = static_cast<signed char>(data[at++]);
        if (header >= 0) {
            out += static_cast<std::uint64_t>(header) + 1;
            at += static_cast<std::size_t>(header) + 1;
        } else if (header != -128) {
            // A negative header repeats the one byte after it: 0xFE reads as -2 and gives 1 - (-2)
            // = 3 bytes. The value -128 adds nothing.
            out += static_cast<std::uint64_t>(1 - header);
            ++at;
        }
    }
    return out;
}

}  // namespace

std::optional<std::uint64_t> TiffDirectory::first(std::uint32_t tag) const {
    const auto found = tags.find(tag);
    // A tag stored with a count of zero has an empty list and reads as missing.
    if (found == tags.end() || found->second.empty()) return std::nullopt;
    return found->second.front();
}

// An empty optional means there is no TIFF signature; a directory with whole still false means a
// TIFF whose directory could not be read to its end. Tags read before that point stay in the map.
std::optional<TiffDirectory> read_tiff_directory(std::string_view b) {
    const bool little = b.substr(0, 4) == std::string_view("II*\0", 4);
    if (!little && b.substr(0, 4) != std::string_view("MM\0*", 4)) return std::nullopt;
    const auto u16 = [&](std::size_t at) -> std::uint32_t {
        return little ? byte_at(b, at) | byte_at(b, at + 1) << 8
                      : byte_at(b, at) << 8 | byte_at(b, at + 1);
    };
    const auto u32 = [&](std::size_t at) -> std::uint32_t {
        return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
    };
    TiffDirectory directory;
    if (b.size() < 8) return directory;
    const std::size_t start = u32(4);
    if (start + 2 > b.size()) return directory;
    const std::size_t entries = u16(start);
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t entry = start + 2 + i * 12;
        if (entry + 12 > b.size()) return directory;
        const std::uint32_t tag = u16(entry), type = u16(entry + 2);
        if (type != 3 && type != 4) continue;
        const std::size_t count = u32(entry + 4);
        const std::size_t size = type == 3 ? 2 : 4;
        const std::uint64_t bytes = static_cast<std::uint64_t>(count) * size;
        // Values of up to four bytes sit in the entry itself: two SHORTs do, while three take 6
        // bytes and the field then holds their offset.
        const std::size_t at = bytes <= 4 ? entry + 8 : u32(entry + 8);
        // Must come before the reserve below, or a claimed count of billions would be allocated
        // for a tiny file.
        if (at + bytes > b.size()) return directory;
        std::vector<std::uint64_t>& values = directory.tags[tag];
        values.reserve(count);
        for (std::size_t v = 0; v < count; ++v)
            values.push_back(type == 3 ? u16(at + 2 * v) : u32(at + 4 * v));
    }
    directory.whole = true;
    return directory;
}

bool tiff_data_is_whole(std::string_view bytes) {
    const std::optional<TiffDirectory> directory = read_tiff_directory(bytes);
    if (!directory || !directory->whole) return true;  // judged elsewhere
    const std::uint64_t compression = directory->first(kCompression).value_or(1);
    if (compression != kLzw && compression != kPackBits) return true;
    const auto width = directory->first(kWidth), height = directory->first(kHeight);
    const auto offsets = directory->tags.find(kStripOffsets);
    const auto counts = directory->tags.find(kStripByteCounts);
    if (!width || !height || offsets == directory->tags.end() || counts == directory->tags.end())
        return true;  // tiled, or not a layout checked here
    const std::uint64_t samples = directory->first(kSamplesPerPixel).value_or(1);
    const auto bits_found = directory->tags.find(kBitsPerSample);
    const std::vector<std::uint64_t> bits_per_sample =
        bits_found == directory->tags.end() ? std::vector<std::uint64_t>{1} : bits_found->second;
    // Samples of unequal depth are left to the decoder.
    if (std::adjacent_find(bits_per_sample.begin(), bits_per_sample.end(), std::not_equal_to<>()) !=
        bits_per_sample.end())
        return true;
    const std::uint64_t bits = bits_per_sample.front();
    const bool planar = directory->first(kPlanarConfiguration).value_or(1) == 2;
    // Rows are filled up to whole bytes: 10 pixels of one 1-bit sample need (10 + 7) / 8 = 2
    // bytes. With separate planes a row holds one sample per pixel.
    const std::uint64_t row_bytes = (*width * (planar ? 1 : samples) * bits + 7) / 8;
    // A missing or larger value means one strip holds the whole height.
    const std::uint64_t rows_per_strip =
        std::min<std::uint64_t>(directory->first(kRowsPerStrip).value_or(*height), *height);
    // Also keeps the division below from dividing by zero.
    if (row_bytes == 0 || rows_per_strip == 0) return true;
    const std::uint64_t strips_per_plane = (*height + rows_per_strip - 1) / rows_per_strip;
    const std::size_t strips = std::min(offsets->second.size(), counts->second.size());
    if (strips != strips_per_plane * (planar ? samples : 1)) return true;
    for (std::size_t strip = 0; strip < strips; ++strip) {
        const std::uint64_t offset = offsets->second[strip], count = counts->second[strip];
        if (offset + count > bytes.size()) return true;  // cut short: judged elsewhere
        // Separate planes list their strips one plane after another, so the row position starts
        // again at each plane.
        const std::uint64_t in_plane = strip % strips_per_plane;
        // The last strip takes what remains: 100 rows in strips of 30 make 4 strips, the last with
        // 100 - 3 * 30 = 10 rows.
        const std::uint64_t rows = std::min(rows_per_strip, *height - in_plane * rows_per_strip);
        const std::uint64_t expected = rows * row_bytes;
        // A last strip may be written at full height.
        const std::uint64_t padded = rows_per_strip * row_bytes;
        const std::string_view data = bytes.substr(offset, count);
        // Streams of the first LZW revision start so and code the other way
        // round; left to the decoder.
        const bool first_revision =
            compression == kLzw && data.size() >= 2 && data[0] == 0 && (byte_at(data, 1) & 1);
        if (first_revision) continue;
        const std::optional<std::uint64_t> decoded =
            compression == kLzw ? lzw_length(data, padded) : packbits_length(data, padded);
        if (!decoded || (*decoded != expected && *decoded != padded)) return false;
    }
    return true;
}

}  // namespace orvelle
