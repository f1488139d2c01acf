/*
 * Checks reading of pictures from the encoded bytes up to the decoded image. Each test draws a
 * photo in memory, lets OpenCV encode it, often cuts or alters the bytes, and then questions the
 * bytes directly or writes them into a temporary folder for read_picture. Several outcomes are
 * told apart: a decoded picture, an empty one for a missing file, PictureEndsEarly for a file that
 * stops too soon, and a runtime_error for one with too many pixels. Lossless formats must match
 * the photo exactly, JPEG only within a mean difference.
 */
#include "support/picture_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "fakes/damaged_pictures.h"
#include "fakes/temp_home.h"
#include "support/tiff_check.h"

namespace orvelle {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// A noisy, slightly blurred board photo with a dark plate and a hole.
cv::Mat board_photo(int width, int height) {
    // The background colour returns in the circle below, which is what makes it look like a hole
    // through the plate.
    cv::Mat photo(height, width, CV_8UC3, cv::Scalar(228, 232, 230));
    const cv::RotatedRect plate({width / 2.0f, height / 2.0f}, {width * 0.5f, height * 0.4f}, 3.0f);
    cv::Point2f corners[4];
    plate.points(corners);
    std::vector<cv::Point> polygon(corners, corners + 4);
    cv::fillConvexPoly(photo, polygon, cv::Scalar(35, 38, 40), cv::LINE_AA);
    cv::circle(photo, {width / 2, height / 2}, height / 10, cv::Scalar(228, 232, 230), cv::FILLED,
               cv::LINE_AA);
    cv::GaussianBlur(photo, photo, {5, 5}, 1.2);
    // The noise has mean 0 and so goes negative, which needs signed 16-bit values; the last
    // conversion clamps the sum back to 0..255. The random generator moves on with each call, so
    // two photos of one size differ, and a test must compare against the very photo it encoded.
    cv::Mat noise(photo.size(), CV_16SC3);
    cv::randn(noise, 0, 6);
    photo.convertTo(photo, CV_16SC3);
    photo += noise;
    photo.convertTo(photo, CV_8UC3);
    return photo;
}

std::string encoded(const cv::Mat& picture, const char* extension) {
    std::vector<uchar> bytes;
    // ASSERT_TRUE works only in functions returning void, so a failed encoding is recorded here
    // and the caller still goes on with the bytes.
    EXPECT_TRUE(cv::imencode(extension, picture, bytes));
    return std::string(bytes.begin(), bytes.end());
}

TEST(PictureFile, HeaderSizesMatchWhatTheEncoderWrote) {
    // Unequal sides reveal swapped width and height, and 321 (0x0141) needs two bytes, so a wrong
    // byte order shows too.
    const cv::Mat photo = board_photo(321, 123);
    for (const char* extension : {".png", ".jpg", ".bmp", ".tiff"}) {
        SCOPED_TRACE(extension);
        const std::string bytes = encoded(photo, extension);
        const auto size = picture_size_in_header(bytes);
        ASSERT_TRUE(size.has_value());
        EXPECT_EQ(size->width, 321u);
        EXPECT_EQ(size->height, 123u);
        EXPECT_TRUE(picture_is_complete(bytes));
    }
    // An unknown format and empty input give no size rather than an exception.
    EXPECT_FALSE(picture_size_in_header("GIF89a....").has_value());
    EXPECT_FALSE(picture_size_in_header("").has_value());
}

TEST(PictureFile, FilesCutShortAreNotComplete) {
    const cv::Mat photo = board_photo(400, 300);
    for (const char* extension : {".png", ".jpg", ".bmp"}) {
        const std::string bytes = encoded(photo, extension);
        // The smallest cut is the hardest to notice: a 400 x 300 BMP has 54 + 360000 bytes, and
        // 0.999 of that keeps 359693, which loses less than one row of 1200 bytes.
        for (double kept : {0.5, 0.9, 0.999}) {
            SCOPED_TRACE(std::string(extension) + " cut to " + std::to_string(kept));
            const auto cut = static_cast<std::size_t>(static_cast<double>(bytes.size()) * kept);
            EXPECT_FALSE(picture_is_complete(std::string_view(bytes).substr(0, cut)));
        }
    }
    // A JPEG whose metadata holds a complete thumbnail is judged by the picture.
    const std::string thumbnail = encoded(board_photo(40, 30), ".jpg");
    std::string with_thumbnail = encoded(photo, ".jpg");
    std::string app1 = "\xFF\xE1";
    // A JPEG segment's length counts its own two bytes but not the marker, and is stored high byte
    // first: a thumbnail of 1000 bytes gives 1002, written as 03 EA.
    const std::size_t length = thumbnail.size() + 2;
    app1 += static_cast<char>(length >> 8);
    app1 += static_cast<char>(length & 0xFF);
    // Offset 2 is just behind the start marker, where metadata segments belong. The thumbnail
    // brings its own size and end marker, so a plain search for either would meet the wrong one
    // first.
    with_thumbnail.insert(2, app1 + thumbnail);
    EXPECT_TRUE(picture_is_complete(with_thumbnail));
    EXPECT_EQ(picture_size_in_header(with_thumbnail)->width, 400u);
    // The cut removes the end of the photo but leaves the thumbnail near the front, whose end
    // marker must not count.
    EXPECT_FALSE(picture_is_complete(with_thumbnail.substr(0, with_thumbnail.size() * 2 / 3)));
}

// Whole JPEGs of every common make are read; one cut short and closed again
// with an end marker, or with damaged coded data, is refused.
TEST(PictureFile, JpegDataIsCheckedNotOnlyItsMarkers) {
    TempDir dir;
    const cv::Mat photo = board_photo(400, 300);
    cv::Mat grey;
    cv::cvtColor(photo, grey, cv::COLOR_BGR2GRAY);
    const std::string baseline = encoded(photo, ".jpg");
    std::vector<uchar> progressive;
    ASSERT_TRUE(cv::imencode(".jpg", photo, progressive, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}));
    std::string damaged = baseline;
    // The body advances `at` once more than the loop does, so 32 two-byte markers fill the 64
    // bytes from the middle on.
    for (std::size_t at = damaged.size() / 2; at < damaged.size() / 2 + 64; ++at) {
        damaged[at] = static_cast<char>(0xFF);
        damaged[at + 1] = static_cast<char>(0xD0 + at % 8);  // stray restart markers
        ++at;
    }
    const struct {
        const char* name;
        std::string bytes;
        bool read;
    } cases[] = {
        {"baseline", baseline, true},
        {"grey", encoded(grey, ".jpg"), true},
        {"progressive", std::string(progressive.begin(), progressive.end()), true},
        {"half closed again", baseline.substr(0, baseline.size() / 2) + "\xFF\xD9", false},
        {"damaged data", damaged, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir.path() / "photo.jpg";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        cv::Mat read;
        // Only this exception is accepted as a refusal, leaving `read` empty; another type escapes
        // and fails the test.
        try {
            read = read_picture(file);
        } catch (const PictureEndsEarly&) {
        }
        EXPECT_EQ(!read.empty(), c.read);
        if (c.read) {
            ASSERT_EQ(read.size(), photo.size());
            // total() counts pixels, not channels, hence the division by 3: the mean difference
            // per channel must stay below 8 levels. cv::norm needs equal types, so the grey file
            // has to come back with three channels as well.
            EXPECT_LT(cv::norm(read, photo, cv::NORM_L1) / photo.total() / 3, 8.0);
        }
    }
}

// A TIFF's coded strips are checked, not only where they lie: damaged LZW
// or PackBits codes decode to something else without a word from the
// decoder, and the part in it is drawn wrong.
TEST(PictureFile, TiffCodeStreamsAreCheckedNotOnlyTheirStrips) {
    TempDir dir;
    const cv::Mat photo = board_photo(400, 300);
    const auto tiff = [&](int compression) {
        std::vector<uchar> bytes;
        EXPECT_TRUE(
            cv::imencode(".tiff", photo, bytes, {cv::IMWRITE_TIFF_COMPRESSION, compression}));
        return std::string(bytes.begin(), bytes.end());
    };
    // `bytes` with `count` bytes of its first strip's codes changed from
    // `from` (a share of the strip) on.
    const auto damaged = [](std::string bytes, double from, int count) {
        // Tags 273 and 279 hold the offsets and byte counts of the strips. With a first strip of
        // 1000 bytes, a share of 0.3 and a count of 6, bytes 300 to 305 of it change; XOR with a
        // nonzero value guarantees that each one really differs.
        const std::optional<TiffDirectory> directory = read_tiff_directory(bytes);
        EXPECT_TRUE(directory && directory->whole);
        const std::uint64_t offset = directory->first(273).value_or(0);
        const std::uint64_t length = directory->tags.at(279).front();
        for (int i = 0; i < count; ++i)
            bytes[offset + static_cast<std::size_t>(length * from) + i] ^= 0x5A;
        return bytes;
    };
    // In PackBits the first byte of a strip is a run header, so changing that single byte shifts
    // the meaning of the codes after it.
    const std::string lzw = tiff(5), packbits = tiff(32773), plain = tiff(1);
    const struct {
        const char* name;
        std::string bytes;
        bool read;
    } cases[] = {
        {"lzw", lzw, true},
        {"packbits", packbits, true},
        {"uncompressed", plain, true},
        {"lzw codes changed", damaged(lzw, 0.3, 6), false},
        {"packbits run changed", damaged(packbits, 0.0, 1), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tiff_data_is_whole(c.bytes), c.read);
        const fs::path file = dir.path() / "photo.tiff";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        cv::Mat read;
        try {
            read = read_picture(file);
        } catch (const PictureEndsEarly& error) {
            // rfind with position 0 tests for a prefix: the message must begin with the bare file
            // name, without its folder.
            EXPECT_EQ(std::string(error.what()).rfind("photo.tiff ends early", 0), 0u);
        }
        EXPECT_EQ(!read.empty(), c.read);
        if (c.read) {
            ASSERT_EQ(read.size(), photo.size());
            EXPECT_EQ(cv::norm(read, photo, cv::NORM_INF), 0);
        }
    }
    // The decoder alone takes the damaged LZW strip and shows a wrong picture.
    const std::string broken = damaged(lzw, 0.3, 6);
    const cv::Mat alone =
        cv::imdecode(std::vector<uchar>(broken.begin(), broken.end()), cv::IMREAD_COLOR);
    // Should the decoder itself start to refuse such a strip, this fails and shows that the
    // premise of the check has changed.
    ASSERT_FALSE(alone.empty());
    EXPECT_GT(cv::norm(alone, photo, cv::NORM_INF), 0);
}

// Expects a colour picture; cvtColor throws on a single channel.
cv::Mat grey_of(const cv::Mat& picture) {
    cv::Mat grey;
    cv::cvtColor(picture, grey, cv::COLOR_BGR2GRAY);
    return grey;
}

// Every layout the damaged files below come from reads back as the photo.
TEST(PictureFile, WholePicturesOfEveryLayoutReadAsThePhoto) {
    TempDir dir;
    const cv::Mat photo = board_photo(400, 300);
    for (const testing::PictureBytes& picture : testing::whole_pictures(photo)) {
        SCOPED_TRACE(picture.name);
        EXPECT_TRUE(picture_is_complete(picture.bytes));
        const fs::path file = dir.path() / picture.name;
        std::ofstream(file, std::ios::binary) << picture.bytes;
        const cv::Mat read = read_picture(file);
        ASSERT_EQ(read.size(), photo.size());
        // One channel is left after grey_of, so the sum is divided by the pixel count alone.
        EXPECT_LT(cv::norm(grey_of(read), grey_of(photo), cv::NORM_L1) / photo.total(), 3.0);
    }
}

// Files that end before their picture does are refused with the file named,
// also when a closing marker was put after the cut.
TEST(PictureFile, PicturesThatEndEarlyAreRefusedWithTheFileNamed) {
    TempDir dir;
    for (const testing::PictureBytes& picture :
         testing::pictures_that_end_early(board_photo(400, 300))) {
        SCOPED_TRACE(picture.name);
        const fs::path file = dir.path() / picture.name;
        std::ofstream(file, std::ios::binary) << picture.bytes;
        try {
            const cv::Mat read = read_picture(file);
            // Reached whenever read_picture returns, so even an empty picture counts as a failure
            // here.
            ADD_FAILURE() << "read as " << read.cols << " x " << read.rows;
        } catch (const PictureEndsEarly& error) {
            EXPECT_EQ(std::string(error.what()).rfind(picture.name + " ends early", 0), 0u)
                << error.what();
        }
    }
}

TEST(PictureFile, ReadsCompletePicturesAndRefusesCutOrHugeOnes) {
    TempDir dir;
    const cv::Mat photo = board_photo(400, 300);
    const fs::path png = dir.path() / "board.png";
    std::ofstream(png, std::ios::binary) << encoded(photo, ".png");
    const cv::Mat read = read_picture(png);
    ASSERT_EQ(read.size(), photo.size());
    EXPECT_EQ(cv::norm(read, photo, cv::NORM_INF), 0.0);

    // JPEG cut in half: the decoders would fill in grey without a word.
    const std::string jpeg = encoded(photo, ".jpg");
    const fs::path half = dir.path() / "half.jpg";
    std::ofstream(half, std::ios::binary) << jpeg.substr(0, jpeg.size() / 2);
    EXPECT_THROW(read_picture(half), PictureEndsEarly);
    // A missing file yields an empty picture, not an exception as the cut one does.
    EXPECT_TRUE(read_picture(dir.path() / "missing.png").empty());

    // The header of a small PNG patched to 30000 x 30000: refused before
    // anything is decoded.
    std::string huge = encoded(photo, ".png");
    // Width and height stand at offsets 16 and 20 of a PNG, four bytes each, high byte first;
    // 30000 becomes 00 00 75 30. The header's checksum is left as it was, so the message expected
    // below also requires the size to be judged before a checksum complaint.
    for (std::size_t at : {16u, 20u}) {
        huge[at] = 0;
        huge[at + 1] = 0;
        huge[at + 2] = static_cast<char>(30000 >> 8);
        huge[at + 3] = static_cast<char>(30000 & 0xFF);
    }
    const fs::path huge_file = dir.path() / "huge.png";
    std::ofstream(huge_file, std::ios::binary) << huge;
    try {
        read_picture(huge_file);
        ADD_FAILURE() << "not refused";
    } catch (const std::runtime_error& error) {
        // 30000 x 30000 is 900 megapixels, far above the limit of 120; the whole text is compared,
        // so rewording the message means changing it here too.
        EXPECT_EQ(std::string(error.what()),
                  "huge.png is 30000 x 30000 pixels; pictures larger than 120 megapixels are not "
                  "opened.");
    }
}

}  // namespace
}  // namespace orvelle
