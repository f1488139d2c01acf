#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace orvelle {

// The first directory of a TIFF: each tag of integer type (SHORT or LONG)
// with its values. `whole` is false when the directory, or a tag's values,
// lie past the end of the file.
struct TiffDirectory {
    bool whole = false;
    std::map<std::uint32_t, std::vector<std::uint64_t>> tags;

    // The first value of `tag`, if it has one.
    std::optional<std::uint64_t> first(std::uint32_t tag) const;
};

// Nothing when `bytes` is no TIFF.
std::optional<TiffDirectory> read_tiff_directory(std::string_view bytes);

// False when a strip of an LZW or PackBits coded TIFF does not decode to the
// rows it holds: a damaged code stream. The decoder stops at the strip's size
// without a word, and shows what the damage made of the rest. Deflate has a
// checksum of its own; uncompressed data has nothing to check.
bool tiff_data_is_whole(std::string_view bytes);

}  // namespace orvelle
