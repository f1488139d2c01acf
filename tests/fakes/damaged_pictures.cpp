/*
 * Builds picture files as byte strings in memory, whole or ending early. Two layouts, the RLE8 BMP
 * and the strip TIFF, are written field by field so that their byte positions are known; the
 * others come from OpenCV's encoder. The early-ending files are then cut from whole ones, at a
 * scan marker or at a share of the length, and some get a closing marker or corrected sizes back.
 * An encoder that fails or a JPEG with too few scans throws, so no test runs on a file of the
 * wrong shape.
 */
#include "fakes/damaged_pictures.h"

#include <algorithm>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

namespace orvelle::testing {

namespace {

// Low byte first, as both BMP and little-endian TIFF need: 1078 (0x0436) becomes 36 04. Bits above
// the sixteenth are dropped.
void put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8 & 0xFF);
}
void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// A picture with one channel comes back sharing its pixels with `photo`, so callers must only read
// the result.
cv::Mat grey_of(const cv::Mat& photo) {
    if (photo.channels() == 1) return photo;
    cv::Mat grey;
    cv::cvtColor(photo, grey, cv::COLOR_BGR2GRAY);
    return grey;
}

std::string encoded(const cv::Mat& picture, const char* extension,
                    const std::vector<int>& parameters = {}) {
    std::vector<uchar> bytes;
    if (!cv::imencode(extension, picture, bytes, parameters))
        throw std::runtime_error(std::string("could not encode ") + extension);
    return std::string(bytes.begin(), bytes.end());
}

// Where each scan of a JPEG starts: the start-of-scan markers, which coded
// data never holds (its 0xFF bytes are followed by 0x00).
std::vector<std::size_t> scan_starts(const std::string& jpeg) {
    std::vector<std::size_t> starts;
    for (std::size_t at = jpeg.find("\xFF\xDA"); at != std::string::npos;
         at = jpeg.find("\xFF\xDA", at + 2))
        starts.push_back(at);
    // Each offset is that of the marker's 0xFF, so cutting there keeps everything before the scan
    // and none of it.
    return starts;
}

}  // namespace

std::string rle8_bmp(const cv::Mat& photo) {
    const cv::Mat grey = grey_of(photo);
    std::string rows;
    // Bottom row first; runs of up to 255 equal pixels.
    for (int y = grey.rows - 1; y >= 0; --y) {
        const uchar* row = grey.ptr<uchar>(y);
        for (int x = 0; x < grey.cols;) {
            // Starting at 1 keeps the count byte from being 0, which would be read as an escape.
            // Runs stop at the row's end: 300 equal pixels become 255 and then 45.
            int run = 1;
            while (x + run < grey.cols && run < 255 && row[x + run] == row[x]) ++run;
            rows += static_cast<char>(run);
            rows += static_cast<char>(row[x]);
            x += run;
        }
        // The explicit length is needed because a plain literal would end at its first zero byte.
        rows += std::string("\0\0", 2);  // end of line
    }
    rows += std::string("\0\1", 2);  // end of bitmap
    // File header, info header and 256 palette entries of four bytes: 14 + 40 + 1024 = 1078, where
    // the coded rows begin.
    const std::uint32_t data = 14 + 40 + 256 * 4;
    std::string out = "BM";
    put32(out, data + static_cast<std::uint32_t>(rows.size()));
    put32(out, 0);
    put32(out, data);
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(grey.cols));
    // A positive height tells readers that the bottom row comes first, matching the loop above.
    put32(out, static_cast<std::uint32_t>(grey.rows));
    put16(out, 1);
    put16(out, 8);
    put32(out, 1);  // RLE8
    put32(out, static_cast<std::uint32_t>(rows.size()));
    put32(out, 2835);
    put32(out, 2835);
    put32(out, 256);
    put32(out, 0);
    // Palette entry i is the grey i in blue, green and red with a zero fourth byte, so pixel
    // values serve as their own indices.
    for (std::uint32_t i = 0; i < 256; ++i) put32(out, i | i << 8 | i << 16);
    return out + rows;
}

std::string strip_tiff(const cv::Mat& photo) {
    const cv::Mat grey = grey_of(photo);
    const std::uint32_t rows_per_strip = 16;
    // Rounds up so that leftover rows get a strip: 50 rows give 65 / 16 = 4 strips.
    const std::uint32_t strips =
        (static_cast<std::uint32_t>(grey.rows) + rows_per_strip - 1) / rows_per_strip;
    // Must equal the number of entry() calls below, since the directory's length and the offsets
    // after it are derived from it.
    const std::uint32_t entries = 10;
    // Header, entry count, ten entries of 12 bytes and the next-directory offset: 8 + 2 + 120 + 4
    // = 134. With 30 strips the counts then start at 254 and the pixels at 374.
    const std::uint32_t directory_end = 8 + 2 + entries * 12 + 4;
    const std::uint32_t offsets_at = directory_end, counts_at = offsets_at + 4 * strips;
    const std::uint32_t data_at = counts_at + 4 * strips;
    std::string out("II*\0", 4);
    put32(out, 8);
    put16(out, entries);
    const auto entry = [&out](std::uint32_t tag, std::uint32_t type, std::uint32_t count,
                              std::uint32_t value) {
        put16(out, tag);
        put16(out, type);
        put32(out, count);
        // A single 16-bit value fills the first half of the four-byte value field and is padded,
        // which keeps the entry at 12 bytes.
        if (type == 3 && count == 1) {
            put16(out, value);
            put16(out, 0);
        } else {
            put32(out, value);
        }
    };
    // TIFF wants the entries in ascending order of tag, so a new one has to go in at its place.
    entry(256, 4, 1, static_cast<std::uint32_t>(grey.cols));
    entry(257, 4, 1, static_cast<std::uint32_t>(grey.rows));
    entry(258, 3, 1, 8);
    entry(259, 3, 1, 1);  // uncompressed
    entry(262, 3, 1, 1);  // black is zero
    entry(273, 4, strips, offsets_at);
    entry(277, 3, 1, 1);
    entry(278, 4, 1, rows_per_strip);
    entry(279, 4, strips, counts_at);
    entry(284, 3, 1, 1);
    put32(out, 0);  // no further directory
    const auto row_bytes = static_cast<std::uint32_t>(grey.cols);
    for (std::uint32_t s = 0; s < strips; ++s) put32(out, data_at + s * rows_per_strip * row_bytes);
    for (std::uint32_t s = 0; s < strips; ++s) {
        // The last strip may be shorter: of 50 rows, strip 3 holds min(16, 50 - 48) = 2.
        const std::uint32_t rows =
            std::min(rows_per_strip, static_cast<std::uint32_t>(grey.rows) - s * rows_per_strip);
        put32(out, rows * row_bytes);
    }
    // Copied row by row because a cv::Mat may have unused bytes between its rows, which would
    // shift the strips.
    for (int y = 0; y < grey.rows; ++y)
        out.append(reinterpret_cast<const char*>(grey.ptr<uchar>(y)), row_bytes);
    return out;
}

std::vector<PictureBytes> whole_pictures(const cv::Mat& photo) {
    return {
        {"progressive.jpg", encoded(photo, ".jpg", {cv::IMWRITE_JPEG_PROGRESSIVE, 1})},
        {"coded.bmp", rle8_bmp(photo)},
        {"photo.png", encoded(photo, ".png")},
        {"striped.tiff", strip_tiff(photo)},
    };
}

std::vector<PictureBytes> pictures_that_end_early(const cv::Mat& photo) {
    const std::string progressive = encoded(photo, ".jpg", {cv::IMWRITE_JPEG_PROGRESSIVE, 1});
    const std::vector<std::size_t> scans = scan_starts(progressive);
    // The cuts below read scans[1] and scans[2].
    if (scans.size() < 3) throw std::runtime_error("the progressive JPEG has too few scans");
    const std::string end_of_image = "\xFF\xD9";
    const std::string baseline = encoded(photo, ".jpg");
    // Rows are stored bottom first, so cutting the end of this file loses the top of the picture.
    const std::string rle = rle8_bmp(photo);
    // Without the end-of-bitmap escape and the last third of the rows, the
    // header's sizes made to agree.
    std::string rle_rows_missing = rle.substr(0, rle.size() * 2 / 3);
    // Replaces four bytes by four, so the offsets behind them stay valid.
    const auto patch32 = [&rle_rows_missing](std::size_t at, std::uint32_t value) {
        std::string bytes;
        put32(bytes, value);
        rle_rows_missing.replace(at, 4, bytes);
    };
    // Offset 2 holds the size of the whole file, offset 34 that of the coded rows alone.
    patch32(2, static_cast<std::uint32_t>(rle_rows_missing.size()));
    patch32(34, static_cast<std::uint32_t>(rle_rows_missing.size() - (14 + 40 + 256 * 4)));
    const std::string png = encoded(photo, ".png");
    // An IEND chunk has no data: length, type and checksum make 12 bytes.
    const std::string iend = png.substr(png.size() - 12);
    const std::string tiff = strip_tiff(photo);
    const std::string tiff_by_opencv = encoded(photo, ".tiff");
    const std::string bmp = encoded(photo, ".bmp");
    // Cutting at scans[n] keeps n whole scans: with ten scans, the second file keeps five. The
    // third cut falls halfway through the second scan.
    return {
        {"first_scan.jpg", progressive.substr(0, scans[1]) + end_of_image},
        {"some_scans.jpg", progressive.substr(0, scans[scans.size() / 2]) + end_of_image},
        {"mid_scan.jpg", progressive.substr(0, (scans[1] + scans[2]) / 2) + end_of_image},
        {"closed.jpg", baseline.substr(0, baseline.size() / 2) + end_of_image},
        {"coded_half.bmp", rle.substr(0, rle.size() / 2)},
        {"coded_no_end.bmp", rle_rows_missing},
        {"closed.png", png.substr(0, png.size() / 2) + iend},
        {"strips_gone.tiff", tiff.substr(0, tiff.size() * 3 / 4)},
        {"half.tiff", tiff_by_opencv.substr(0, tiff_by_opencv.size() / 2)},
        {"half.bmp", bmp.substr(0, bmp.size() / 2)},
    };
}

}  // namespace orvelle::testing
