// Pictures opened by the user: files cut short, huge headers and names
// outside ASCII, through the application's commands.
#include <QAction>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "app/camera_view.h"
#include "fakes/damaged_pictures.h"
#include "processing/command_fixture.h"
#include "processing/drawn_parts.h"

namespace orvelle::testing {
namespace {

namespace fs = std::filesystem;
using Kind = ScriptedPrompts::Kind;

// The board photo with blur and sensor noise, as a camera delivers it.
cv::Mat noisy_board() {
    cv::Mat photo = board_with_washer({640, 480}, {320, 240}, 150, 50);
    cv::GaussianBlur(photo, photo, {5, 5}, 1.0);
    // Signed 16-bit, because half of the noise is negative and 8 unsigned bits could not hold it.
    // The photo is widened to the same type for the sum, and the conversion back saturates: 250 +
    // 9 becomes 255 and 3 - 8 becomes 0, with no wrap-around.
    cv::Mat noise(photo.size(), CV_16SC3);
    cv::randn(noise, 0, 5);
    photo.convertTo(photo, CV_16SC3);
    photo += noise;
    photo.convertTo(photo, CV_8UC3);
    return photo;
}

// The whole file as a string, so that a test can cut or patch its bytes before writing them out. A
// failed encoding is recorded as a test failure but does not stop the caller.
std::string encoded(const cv::Mat& picture, const char* extension) {
    std::vector<uchar> bytes;
    EXPECT_TRUE(cv::imencode(extension, picture, bytes));
    return std::string(bytes.begin(), bytes.end());
}

class PictureReadingTest : public CommandFixture {
  protected:
    void open(const fs::path& file) {
        // Earlier prompts are dropped so that the counts checked afterwards cover this opening
        // alone. The answer has to be queued before open_image() asks for a file. Going through
        // UTF-16 keeps names outside ASCII whole.
        prompts.clear();
        prompts.answer_file(QString::fromStdU16String(file.u16string()));
        app->open_image();
    }
};

TEST_F(PictureReadingTest, PicturesCutShortAreRefusedNotMeasured) {
    start();
    const cv::Mat photo = noisy_board();
    for (const char* extension : {".jpg", ".png"}) {
        SCOPED_TRACE(extension);
        const std::string bytes = encoded(photo, extension);
        const fs::path file = home.path() / (std::string("cut") + extension);
        // The temporary stream is closed at the end of this statement, so the bytes are on disk
        // before open() reads them. Half a file has lost its end marker in both formats.
        std::ofstream(file, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
        open(file);
        ASSERT_EQ(prompts.shown().size(), 2u);
        EXPECT_EQ(prompts.last().kind, Kind::Error);
        EXPECT_EQ(prompts.last().title, "Invalid Image");
        EXPECT_FALSE(app->workspace().picture.has_value());
        EXPECT_FALSE(app->widgets().process_btn->isEnabled());
    }
}

// Files whose markers look whole but whose data ends early: the box names
// the file and says so.
TEST_F(PictureReadingTest, PicturesThatEndEarlyAreNamedInTheBox) {
    start();
    for (const PictureBytes& picture : pictures_that_end_early(noisy_board())) {
        SCOPED_TRACE(picture.name);
        const fs::path file = home.path() / picture.name;
        std::ofstream(file, std::ios::binary) << picture.bytes;
        open(file);
        ASSERT_EQ(prompts.shown().size(), 2u);
        EXPECT_EQ(prompts.last().kind, Kind::Error);
        EXPECT_EQ(prompts.last().title, "Invalid Image");
        EXPECT_TRUE(
            prompts.last().text.startsWith(QString::fromStdString(picture.name) + " ends early"))
            << prompts.last().text.toStdString();
        EXPECT_FALSE(app->workspace().picture.has_value());
    }
}

TEST_F(PictureReadingTest, AHugePictureIsRefusedFromItsHeader) {
    start();
    std::string bytes = encoded(noisy_board(), ".png");
    // In a PNG, 8 signature bytes, the 4-byte chunk length and the 4 letters IHDR come first, so
    // width starts at byte 16 and height at 20, both big-endian. 30000 is 0x7530, written as 00 00
    // 75 30. The pixel data still belongs to 640 x 480, so the size in the message can only come
    // from the header.
    for (std::size_t at : {16u, 20u}) {
        bytes[at] = 0;
        bytes[at + 1] = 0;
        bytes[at + 2] = static_cast<char>(30000 >> 8);
        bytes[at + 3] = static_cast<char>(30000 & 0xFF);
    }
    const fs::path file = home.path() / "huge.png";
    std::ofstream(file, std::ios::binary) << bytes;
    open(file);
    ASSERT_EQ(prompts.shown().size(), 2u);
    EXPECT_EQ(prompts.last().kind, Kind::Error);
    EXPECT_EQ(prompts.last().title, "Error");
    EXPECT_EQ(prompts.last().text,
              "Error reading image:\nhuge.png is 30000 x 30000 pixels; pictures larger than 120 "
              "megapixels are not opened.");
    EXPECT_FALSE(app->workspace().picture.has_value());
}

TEST_F(PictureReadingTest, NonAsciiHomeAndNameOpenAndProcess) {
    const fs::path user = home.path() / u8"José";
    fs::create_directories(user);
    // The new home must be set before start(), since the result is expected below it.
    setenv("HOME", user.c_str(), 1);
    set_home_folder(user);
    start();
    const fs::path file = user / u8"pièce 😀.jpg";
    std::ofstream(file, std::ios::binary) << encoded(noisy_board(), ".jpg");
    open(file);
    ASSERT_TRUE(status_line(*app).startsWith(QString::fromUtf8(u8"Image loaded: pièce 😀.jpg")))
        << status_line(*app).toStdString();
    EXPECT_EQ(app->workspace().picture,
              std::string(reinterpret_cast<const char*>(file.u8string().c_str())));
    // 640 x 480 is shown enlarged by 1.25 in both directions.
    EXPECT_EQ(app->widgets().canvas->picture().size(), QSize(800, 600));

    // Leaves only prompts raised by processing for the check below.
    prompts.clear();
    app->process_image();
    ASSERT_TRUE(prompts.shown().empty()) << prompts.last().text.toStdString();
    ASSERT_TRUE(status_line(*app).startsWith("Processed: ")) << status_line(*app).toStdString();
    const fs::path result = user / "Documents" / "Orvelle" / "processed_images" /
                            (std::string("processed_") + kPinnedStamp + ".png");
    EXPECT_TRUE(fs::exists(result));
    ASSERT_TRUE(app->processed_image.has_value());
    EXPECT_EQ(fs::path(std::u8string(app->processed_image->begin(), app->processed_image->end())),
              result);
    // The whole picture was read: the largest outline is the whole washer.
    ASSERT_FALSE(app->workspace().contours->empty());
    // About 70686 square pixels, give or take 2121, or roughly 2 pixels of radius. Taking off the
    // hole (7854) or losing part of the picture would fall outside that.
    EXPECT_NEAR(contour_area(app->workspace().contours->front()), CV_PI * 150 * 150,
                0.03 * CV_PI * 150 * 150);
}

}  // namespace
}  // namespace orvelle::testing
