#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace orvelle::testing {

// A PNG whose header claims 40000 x 40000 pixels: more than OpenCV agrees
// to decode, so reading it raises an error instead of returning nothing.
inline void write_oversized_png_header(const std::filesystem::path& path) {
    const auto be32 = [](std::string& out, std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<char>((v >> shift) & 0xff));
    };
    const auto crc32 = [](const std::string& bytes) {
        std::uint32_t crc = 0xffffffffu;
        for (unsigned char b : bytes) {
            crc ^= b;
            for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        return crc ^ 0xffffffffu;
    };
    std::string file("\x89PNG\r\n\x1a\n", 8);
    const auto chunk = [&](const std::string& type_and_data) {
        be32(file, static_cast<std::uint32_t>(type_and_data.size() - 4));
        file += type_and_data;
        be32(file, crc32(type_and_data));
    };
    std::string ihdr = "IHDR";
    be32(ihdr, 40000);
    be32(ihdr, 40000);
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);
    chunk(ihdr);
    // libpng reads the header up to the first data chunk.
    chunk(std::string("IDAT\x78\x9c\x03\x00\x00\x00\x00\x01", 12));
    chunk("IEND");
    std::ofstream(path, std::ios::binary) << file;
}

// The first `bytes` bytes of a real file: a truncated copy.
inline void write_truncated_copy(const std::filesystem::path& from, const std::filesystem::path& to,
                                 std::size_t bytes) {
    std::ifstream in(from, std::ios::binary);
    std::vector<char> head(bytes);
    in.read(head.data(), static_cast<std::streamsize>(bytes));
    std::ofstream(to, std::ios::binary).write(head.data(), in.gcount());
}

}  // namespace orvelle::testing
