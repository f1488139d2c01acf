// Captures with a perspective correction and a grid map in force together,
// through the application with the fake camera.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "fakes/app_fixture.h"
#include "grid_photo.h"
#include "gui/spatial_wizard_window.h"

namespace orvelle::testing {
namespace {

namespace fs = std::filesystem;
using Kind = ScriptedPrompts::Kind;

// The board rectangle the perspective is taken from, in inches; the warp
// gives 100 pixels per inch, so its picture is 650 x 450 pixels.
constexpr double kBoardWidth = 6.5, kBoardHeight = 4.5;
const cv::Size kBoardPixels(650, 450);
const cv::Size kCamera(800, 600);
constexpr double kGridSpacing = 50;  // half an inch on the board

// Where each camera pixel looks on the board (pixels of the warped
// picture): a tilted camera, so the perspective correction has work to do.
cv::Matx33d camera_to_board() {
    const std::vector<cv::Point2f> camera{{0, 0}, {800, 0}, {800, 600}, {0, 600}};
    const std::vector<cv::Point2f> board{{-30, -25}, {685, -15}, {700, 475}, {-40, 485}};
    return cv::getPerspectiveTransform(camera, board);
}

cv::Point2d apply(const cv::Matx33d& h, const cv::Point2d& p) {
    const cv::Vec3d q = h * cv::Vec3d(p.x, p.y, 1.0);
    return {q[0] / q[2], q[1] / q[2]};
}

// The camera's picture of the printed grid: tilted, on paper that bulges by
// up to 16 pixels (what no perspective can remove), blurred and noisy, on a
// board a little below full white.
cv::Mat grid_frame() {
    const cv::Matx33d to_board = camera_to_board();
    const ToSheet paper = bulge(kBoardPixels, 16.0);
    cv::Mat photo = grid_photo(
        kCamera, kGridSpacing, {25, 25},
        [&](const cv::Point2d& pixel) { return paper(apply(to_board, pixel)); }, 3);
    cv::GaussianBlur(photo, photo, cv::Size(0, 0), 0.8);
    photo.convertTo(photo, CV_16SC3, 0.9, 12);
    cv::Mat noise(photo.size(), CV_16SC3);
    cv::RNG(5).fill(noise, cv::RNG::NORMAL, 0, 3);
    photo += noise;
    photo.convertTo(photo, CV_8UC3);
    return photo;
}

// The corners of the board rectangle as the user picks them in the camera
// picture: top-left, top-right, bottom-right, bottom-left.
std::vector<cv::Point2d> board_corners() {
    const cv::Matx33d to_camera = camera_to_board().inv();
    const double w = kBoardPixels.width, h = kBoardPixels.height;
    return {apply(to_camera, {0, 0}), apply(to_camera, {w, 0}), apply(to_camera, {w, h}),
            apply(to_camera, {0, h})};
}

// The darkest 25 x 25 tile's mean: grid lines darken a tile a little, a
// region the correction could not fill is black.
double darkest_tile(const cv::Mat& picture) {
    double darkest = 255;
    for (int y = 0; y + 25 <= picture.rows; y += 25) {
        for (int x = 0; x + 25 <= picture.cols; x += 25) {
            const cv::Scalar mean = cv::mean(picture(cv::Rect(x, y, 25, 25)));
            darkest = std::min(darkest, (mean[0] + mean[1] + mean[2]) / 3);
        }
    }
    return darkest;
}

class SpatialCaptureTest : public AppFixture {
  protected:
    // Runs `work` without its diagnostic lines in the test's output.
    template <class Work>
    static void quietly(Work work) {
        StdoutCapture quiet;
        work();
    }
    fs::path captures() const { return home.path() / "Documents" / "Orvelle" / "captured_images"; }
    std::vector<std::string> capture_names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(captures()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(SpatialCaptureTest, AGridMeasuredThroughTheWarpCorrectsLaterCapturesAfterIt) {
    cameras.devices[0].frame = grid_frame();
    start();
    quietly([&] { app->apply_perspective(board_corners(), kBoardWidth, kBoardHeight); });
    ASSERT_EQ(app->settings().perspective_size, kBoardPixels);

    prompts.answer_yes_no(true);
    quietly([&] {
        app->spatial_calibration_wizard();
        QTest::qWait(200);
    });
    const std::string grid_capture = app->workspace().picture.value_or("");
    auto* wizard = window->findChild<SpatialWizardWindow*>();
    ASSERT_NE(wizard, nullptr);
    wizard->spacing_entry->setText("0.5");
    quietly([&] { wizard->process_button->click(); });
    ASSERT_EQ(prompts.last().title, "Success!") << prompts.last().text.toStdString();
    EXPECT_TRUE(app->workspace().grid->measured_after_perspective);
    ASSERT_TRUE(app->workspace().grid->map_x);
    EXPECT_EQ(app->workspace().grid->map_x->size(), kBoardPixels);

    prompts.clear();
    quietly([&] { app->capture_image(); });
    ASSERT_EQ(prompts.last().title, "Success") << prompts.last().text.toStdString();
    ASSERT_NE(*app->workspace().picture, grid_capture);
    const cv::Mat warped_only = cv::imread(grid_capture);
    const cv::Mat corrected = cv::imread(*app->workspace().picture);
    ASSERT_EQ(warped_only.size(), kBoardPixels);
    ASSERT_EQ(corrected.size(), kBoardPixels);

    // The whole board is there: no part of the capture came out black (a
    // tile crossed by grid lines stays far above the black of a region the
    // tables could not fill).
    EXPECT_GT(darkest_tile(corrected), 60.0);
    EXPECT_GT(darkest_tile(warped_only), 60.0);
    // The tables worked on the warped picture, where they were measured: the
    // capture is the grid capture (same frame, warp only) through them.
    EXPECT_EQ(
        cv::norm(corrected, app->workspace().grid->apply_correction(warped_only), cv::NORM_INF),
        0.0);
    EXPECT_GT(cv::norm(corrected, warped_only, cv::NORM_INF), 100.0);
    // The next start knows where the tables belong.
    quietly([&] { restart(); });
    EXPECT_TRUE(app->workspace().grid->measured_after_perspective);
}

// A map made for another picture size than the one it now meets: the user
// is told to redo the grid calibration and nothing is written or changed.
TEST_F(SpatialCaptureTest, AMapOfAnotherSizeIsRefusedWithABoxAndNothingIsWritten) {
    const struct {
        const char* name;
        bool after_warp;
        double board_width;  // inches, for a perspective; 0 for none
        cv::Size meets;
    } cases[] = {
        {"warp changed after the grid", true, 6.0, {600, 450}},
        {"warp cleared after the grid", true, 0.0, kCamera},
        {"measured before the warp, now with one", false, kBoardWidth, kCamera},
    };
    cameras.devices[0].frame = grid_frame();
    start();
    for (const auto& c : cases) {
        cv::Mat map_x(kBoardPixels, CV_32F), map_y(kBoardPixels, CV_32F);
        for (int r = 0; r < map_x.rows; ++r) {
            for (int k = 0; k < map_x.cols; ++k) {
                map_x.at<float>(r, k) = static_cast<float>(k);
                map_y.at<float>(r, k) = static_cast<float>(r);
            }
        }
        app->workspace().grid->map_x = map_x;
        app->workspace().grid->map_y = map_y;
        app->workspace().grid->measured_after_perspective = c.after_warp;
        ASSERT_TRUE(app->workspace().grid->save_calibration());
        app->settings().perspective_matrix.reset();
        app->settings().perspective_size.reset();
        quietly([&] {
            if (c.board_width > 0)
                app->apply_perspective(board_corners(), c.board_width, kBoardHeight);
        });
        app->workspace().picture = "/somewhere/earlier.png";
        prompts.clear();

        quietly([&] { app->capture_image(); });
        ASSERT_EQ(prompts.shown().size(), 1u) << c.name;
        EXPECT_EQ(prompts.last().kind, Kind::Error) << c.name;
        EXPECT_EQ(prompts.last().title, "Spatial Calibration Mismatch") << c.name;
        EXPECT_EQ(prompts.last().text,
                  QString("The spatial calibration was made for pictures of 650 x 450 pixels, but "
                          "this capture is %1 x %2 pixels where it applies.\n\nThe image was not "
                          "saved. Please redo the grid calibration:\nCalibration > Spatial Grid "
                          "Calibration (Beta)")
                      .arg(c.meets.width)
                      .arg(c.meets.height))
            << c.name;
        EXPECT_TRUE(capture_names().empty()) << c.name;
        EXPECT_EQ(app->workspace().picture, "/somewhere/earlier.png") << c.name;
        EXPECT_FALSE(app->widgets().process_btn->isEnabled()) << c.name;

        // The same frame imported as a photo: said in terms of photos, with
        // what can be done with this one.
        const std::filesystem::path photo = home.path() / "grid_photo.png";
        ASSERT_TRUE(cv::imwrite(photo.string(), grid_frame()));
        prompts.clear();
        quietly([&] { app->import_photo_file(QString::fromStdString(photo.string())); });
        ASSERT_EQ(prompts.shown().size(), 1u) << c.name;
        EXPECT_EQ(prompts.last().title, "Spatial Calibration Mismatch") << c.name;
        EXPECT_EQ(prompts.last().text,
                  QString("The spatial calibration was made for pictures of 650 x 450 pixels, but "
                          "this photo is %1 x %2 pixels where it applies.\n\nThe photo was not "
                          "imported. Import photos taken at the size the calibrations were made "
                          "for, open this one as it is with File > Open Image..., or redo the "
                          "grid calibration:\nCalibration > Spatial Grid Calibration (Beta)")
                      .arg(c.meets.width)
                      .arg(c.meets.height))
            << c.name;
        EXPECT_TRUE(capture_names().empty()) << c.name;
        EXPECT_EQ(app->workspace().picture, "/somewhere/earlier.png") << c.name;
    }
}

// The wizard's grid can be printed from the Calibration menu: an 11 x 17
// inch page in the calibration images folder, with how to print and use it.
TEST_F(SpatialCaptureTest, TheGridPatternIsPrintedFromTheCalibrationMenu) {
    start(false);
    prompts.clear();
    prompts.answer_yes_no(false);  // no folder
    app->generate_grid_pattern();
    const std::filesystem::path pdf =
        std::filesystem::path(app->calib_dir) / "grid_pattern_11x17.pdf";
    ASSERT_TRUE(std::filesystem::exists(pdf));
    ASSERT_GE(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown().front().title, "Pattern Generated");
    EXPECT_TRUE(prompts.shown().front().text.contains(QString::fromStdString(pdf.string())));
    EXPECT_TRUE(prompts.shown().front().text.contains("at 100%"));
    EXPECT_TRUE(prompts.all_answers_used());
    std::string info;
    if (run_command("pdfinfo -v", &info) != 0) GTEST_SKIP() << "no pdfinfo";
    ASSERT_EQ(run_command("pdfinfo '" + pdf.string() + "'", &info), 0);
    EXPECT_NE(info.find("792 x 1224 pts"), std::string::npos) << info;
}

}  // namespace
}  // namespace orvelle::testing
