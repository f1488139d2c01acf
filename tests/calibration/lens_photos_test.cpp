// Calibration > "Calibrate Lens from Photos..." through CameraApp: chosen
// photographs calibrated on a thread with progress and Cancel, the report the
// command line gives for the same photos, and the lens in force at once.
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "calibration/lens_run.h"
#include "fakes/app_fixture.h"
#include "fakes/cli_run.h"
#include "fakes/damaged_pictures.h"
#include "gui/lens_progress_window.h"
#include "lens_sets.h"
#include "support/path_text.h"

namespace orvelle::testing {
namespace {

namespace fs = std::filesystem;
using Kind = ScriptedPrompts::Kind;

const TestLens kLens;

// Six views of the letter board through the barrelled test lens: the four
// corners of the frame and two steep tilts, enough for a sound model.
const std::vector<cv::Mat>& board_views() {
    static const std::vector<cv::Mat> views = [] {
        const std::vector<BoardPose>& poses = well_spread_poses();
        std::vector<cv::Mat> made;
        int seed = 1;
        for (const int i : {0, 1, 2, 3, 9, 10})
            made.push_back(letter_view(kLens, poses[i], seed++).image);
        return made;
    }();
    return views;
}

// Largest distance of a board row's corners from the straight line through
// them, over all rows: what a lens that bends lines leaves behind.
double worst_row_bend(const cv::Mat& picture) {
    std::vector<cv::Point2f> corners;
    cv::Mat grey;
    cv::cvtColor(picture, grey, cv::COLOR_BGR2GRAY);
    if (!cv::findChessboardCorners(grey, {6, 8}, corners)) return -1.0;
    cv::cornerSubPix(grey, corners, {5, 5}, {-1, -1},
                     {cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 50, 0.01});
    double worst = 0.0;
    for (int row = 0; row < 8; ++row) {
        const std::vector<cv::Point2f> points(corners.begin() + row * 6,
                                              corners.begin() + row * 6 + 6);
        cv::Vec4f line;
        cv::fitLine(points, line, cv::DIST_L2, 0, 0.01, 0.01);
        for (const cv::Point2f& p : points) {
            const double distance = std::abs((p.x - line[2]) * line[1] - (p.y - line[3]) * line[0]);
            worst = std::max(worst, distance);
        }
    }
    return worst;
}

// A picture of `widget` for looking at, in the folder ORVELLE_SHOT_DIR names
// (none without it).
void save_picture(QWidget* widget, const QString& file) {
    if (const char* folder = std::getenv("ORVELLE_SHOT_DIR")) {
        EXPECT_TRUE(widget->grab().save(QString(folder) + "/" + file));
    }
}

// A picture of the box the user would see with this text, for looking at,
// in the folder ORVELLE_SHOT_DIR names (none without it).
void save_box_picture(QMessageBox::Icon icon, const QString& title, const QString& text,
                      const QString& file) {
    const char* folder = std::getenv("ORVELLE_SHOT_DIR");
    if (!folder) return;
    QMessageBox box(icon, title, text);
    box.show();
    EXPECT_TRUE(box.grab().save(QString(folder) + "/" + file));
}

class LensPhotos : public AppFixture {
  protected:
    fs::path photo_dir() const { return home.path() / "photos"; }

    QString write_photo(const std::string& name, const cv::Mat& image) {
        fs::create_directories(photo_dir());
        const fs::path path = photo_dir() / name;
        EXPECT_TRUE(cv::imwrite(path.string(), image));
        return QString::fromStdString(path.string());
    }

    QStringList write_boards(std::size_t count) {
        QStringList paths;
        for (std::size_t i = 0; i < count; ++i)
            paths << write_photo("board_" + std::to_string(i) + ".png", board_views()[i]);
        return paths;
    }

    bool wait_until_done() { return wait_for_lens_run(*app); }

    // `orvelle-cli lens` on the photos, in a config folder of its own that
    // holds the window's settings (so the report's inch figures agree).
    CliRun run_cli_lens(const QStringList& photos) {
        const fs::path cli_config = home.path() / "cli_config";
        fs::create_directories(cli_config);
        EXPECT_TRUE(app->save_settings());
        fs::copy_file(app->get_settings_file(), cli_config / "user_settings.json",
                      fs::copy_options::overwrite_existing);
        return run_program(
            ORVELLE_CLI,
            QStringList{"--config", QString::fromStdString(cli_config.string()), "lens"} + photos,
            home.path());
    }

    // The progress window's text at every step it shows.
    QStringList steps;
    void watch_steps(const std::function<void(int)>& at_step = {}) {
        ASSERT_TRUE(app->lens_progress);
        LensProgressWindow* progress = app->lens_progress.data();
        QObject::connect(progress->bar, &QProgressBar::valueChanged, progress,
                         [this, progress, at_step](int) {
                             steps << progress->step_label->text();
                             if (at_step) at_step(static_cast<int>(steps.size()));
                         });
    }
};

// Four photos of the board, one without it and one that is no picture: the
// progress names each photo as it is read, the report equals the command
// line's for the same photos, and the lens is in force at once: the next
// capture of a board comes out with straight rows.
TEST_F(LensPhotos, ReportsEachPhotoAndTheCommandLinesReportAndCorrectsTheNextCapture) {
    start();
    const std::string lens_record =
        (fs::path(app->config_dir) / "camera_calibration.json").string();
    QStringList chosen = write_boards(4);
    chosen.insert(1, write_photo("bare_board.png", empty_light_board(kLens)));
    { std::ofstream(photo_dir() / "notes.png") << "not a picture"; }
    chosen << QString::fromStdString((photo_dir() / "notes.png").string());

    // The command line first, on its own config folder and the window's scale.
    const CliRun cli = run_cli_lens(chosen);
    EXPECT_EQ(cli.status, 1) << cli.err;  // one file was no picture
    EXPECT_NE(cli.err.find("Could not read image file " + chosen.back().toStdString()),
              std::string::npos)
        << cli.err;
    EXPECT_NE(cli.err.find("[2/5] bare_board.png"), std::string::npos) << cli.err;

    prompts.answer_files(chosen);
    app->calibrate_lens_from_photos();
    EXPECT_EQ(prompts.shown().front().kind, Kind::OpenFiles);
    EXPECT_EQ(prompts.shown().front().title, "Choose Lens Calibration Photos");
    EXPECT_EQ(prompts.last_start_folder.toStdString(), fs::absolute(app->calib_dir).string());
    ASSERT_TRUE(app->lens_progress);
    EXPECT_TRUE(app->lens_progress->isVisible());
    EXPECT_EQ(app->lens_progress->windowModality(), Qt::WindowModal);
    watch_steps([this](int step) {
        if (step == 2) save_picture(app->lens_progress, "lens_progress.png");
    });
    EXPECT_FALSE(app->workspace().lens->is_calibrated());
    ASSERT_TRUE(wait_until_done());

    QStringList expected_steps;
    const QStringList pictures = chosen.mid(0, 5);
    for (int i = 0; i < pictures.size(); ++i) {
        expected_steps << QString("Reading photo %1 of 5:\n%2")
                              .arg(i + 1)
                              .arg(QFileInfo(pictures[i]).fileName());
    }
    expected_steps << "Fitting the lens model...";
    EXPECT_EQ(steps, expected_steps);
    EXPECT_FALSE(app->lens_progress);

    ASSERT_EQ(prompts.last().title, "Success!") << prompts.last().text.toStdString();
    const QString report = prompts.last().text;
    EXPECT_TRUE(report.contains("Images used: 4 of 5\n")) << report.toStdString();
    EXPECT_TRUE(report.contains("no board found in: bare_board.png")) << report.toStdString();
    EXPECT_TRUE(report.endsWith("\n\nLeft out, not pictures:\n• notes.png"))
        << report.toStdString();
    EXPECT_EQ(report.toStdString() + "\n", cli.out);
    save_box_picture(QMessageBox::Information, "Success!", report, "lens_photos_report.png");

    EXPECT_TRUE(app->workspace().lens->is_calibrated());
    EXPECT_TRUE(fs::exists(lens_record));
    // Four photographs are too few to be plainly good: the status names it.
    const QString status = app->widgets().calib_status_label->text();
    EXPECT_TRUE(status.startsWith("Camera Cal: ⚠ Calibrated (only 4 photographs"))
        << status.toStdString();
    EXPECT_EQ(app->widgets().calib_status_label->styleSheet(), "color: darkorange;");
    // Four photographs are too few: the status bar says so as long as the lens is in force.
    EXPECT_TRUE(
        app->widgets().lens_status->text().startsWith("Lens: corrected (⚠ lens in doubt: only 4 "
                                                      "photographs"))
        << app->widgets().lens_status->text().toStdString();

    // The next capture: a frontal board through the same lens.
    const cv::Mat frame = letter_view(kLens, well_spread_poses()[8], 40).image;
    const double raw_bend = worst_row_bend(frame);
    ASSERT_GT(raw_bend, 1.5);  // the lens visibly bends the rows
    cameras.devices[0].frame = frame;
    app->capture_image();
    ASSERT_TRUE(app->workspace().picture.has_value());
    const double bend = worst_row_bend(cv::imread(*app->workspace().picture));
    ASSERT_GE(bend, 0.0);
    EXPECT_LT(bend, 0.25) << "raw " << raw_bend;
}

// Twelve ChArUco photos reaching out of the frame's corners: the window's run takes
// the same path as the command line, gives the same report and puts the
// board's kind in force with the model, as a fresh start reads it back.
// Board photos that end early are skipped: the lens is calibrated from the
// rest, and the command line says which could not be read and exits 1.
TEST_F(LensPhotos, PhotosThatEndEarlyAreSkippedAndFailTheCommandLine) {
    start();
    QStringList chosen = write_boards(4);
    std::vector<std::string> damaged;
    const std::vector<PictureBytes> cut = pictures_that_end_early(board_views()[0]);
    for (const PictureBytes& picture : cut) {
        if (picture.name != "first_scan.jpg" && picture.name != "coded_no_end.bmp") continue;
        std::ofstream(photo_dir() / picture.name, std::ios::binary) << picture.bytes;
        chosen << QString::fromStdString((photo_dir() / picture.name).string());
        damaged.push_back(picture.name);
    }
    ASSERT_EQ(damaged.size(), 2u);
    const CliRun cli = run_cli_lens(chosen);
    EXPECT_EQ(cli.status, 1) << cli.err;
    for (const std::string& name : damaged) {
        EXPECT_NE(cli.err.find("Could not read image file " + name), std::string::npos) << cli.err;
    }
    EXPECT_NE(cli.out.find("could not read: " + damaged[0] + ", " + damaged[1]), std::string::npos)
        << cli.out;
    EXPECT_TRUE(fs::exists(home.path() / "cli_config" / "camera_calibration.json"));
}

TEST_F(LensPhotos, ChArUcoPhotosGiveTheCommandLinesReportAndTheirKindIsInForce) {
    start();
    QStringList chosen;
    for (std::size_t i = 0; i < charuco_reaching_poses().size(); ++i) {
        chosen << write_photo("charuco_" + std::to_string(i) + ".png",
                              charuco_view(kLens, charuco_reaching_poses()[i], int(i) + 1).image);
    }
    const CliRun cli = run_cli_lens(chosen);
    EXPECT_EQ(cli.status, 0) << cli.err;

    prompts.answer_files(chosen);
    app->calibrate_lens_from_photos();
    ASSERT_TRUE(wait_until_done());
    ASSERT_EQ(prompts.last().title, "Success!") << prompts.last().text.toStdString();
    const QString report = prompts.last().text;
    EXPECT_TRUE(report.contains("Pattern: LETTER CHARUCO (6×8 corners)")) << report.toStdString();
    EXPECT_TRUE(report.contains("Used 12 of 12 photographs")) << report.toStdString();
    EXPECT_EQ(report.toStdString() + "\n", cli.out);
    EXPECT_EQ(app->workspace().lens->target, CalibrationTarget::charuco);
    CameraCalibration stored(path_from_utf8(app->config_dir));
    EXPECT_EQ(stored.target, CalibrationTarget::charuco);
    EXPECT_LT(true_remaining_error(kLens, *app->workspace().lens->camera_matrix,
                                   *app->workspace().lens->dist_coeffs),
              0.3);
}

// Cancel at the first photo: the run stops before the next one, says so, and
// leaves the calibration in force and its record as they were.
TEST_F(LensPhotos, CancelStopsBeforeTheNextPhotoAndKeepsTheCalibration) {
    start();
    prompts.answer_files(write_boards(5));
    app->calibrate_lens_from_photos();
    watch_steps([this](int step) {
        if (step == 1) app->lens_progress->cancel_button->click();
    });
    ASSERT_TRUE(wait_until_done());
    ASSERT_EQ(steps.size(), 1);
    EXPECT_TRUE(steps.front().startsWith("Reading photo 1 of 5:"));
    EXPECT_EQ(prompts.last().kind, Kind::Info);
    EXPECT_EQ(prompts.last().title, "Calibration Cancelled");
    EXPECT_EQ(prompts.last().text,
              "The lens calibration was stopped before it finished.\n\nThe calibration in force "
              "is unchanged.");
    save_box_picture(QMessageBox::Information, prompts.last().title, prompts.last().text,
                     "lens_photos_cancelled.png");
    EXPECT_FALSE(app->lens_progress);
    EXPECT_FALSE(app->workspace().lens->is_calibrated());
    EXPECT_FALSE(fs::exists(fs::path(app->config_dir) / "camera_calibration.json"));
    EXPECT_EQ(app->widgets().lens_status->text(), "Lens: not calibrated");
}

// Closing the progress window is a Cancel too; the window stays until the
// run has ended.
TEST_F(LensPhotos, ClosingTheProgressWindowStopsTheRun) {
    start();
    prompts.answer_files(write_boards(4));
    app->calibrate_lens_from_photos();
    watch_steps([this](int step) {
        if (step == 1) {
            EXPECT_FALSE(app->lens_progress->close());
            EXPECT_TRUE(app->lens_progress->isVisible());
            EXPECT_EQ(app->lens_progress->step_label->text(), "Stopping after the current step...");
            save_picture(app->lens_progress, "lens_progress_stopping.png");
        }
    });
    ASSERT_TRUE(wait_until_done());
    EXPECT_EQ(steps.size(), 1);
    EXPECT_EQ(prompts.last().title, "Calibration Cancelled");
    EXPECT_FALSE(app->lens_progress);
}

TEST_F(LensPhotos, FewerThanThreePhotosOrACancelledChooserStartNothing) {
    start();
    prompts.answer_files(write_boards(2));
    app->calibrate_lens_from_photos();
    EXPECT_EQ(prompts.last().kind, Kind::Warning);
    EXPECT_EQ(prompts.last().title, "Not Enough Images");
    EXPECT_EQ(prompts.last().text,
              "Need at least 3 calibration images; there are 2.\n\nAdd photographs of the printed "
              "pattern with Calibration > Calibrate Lens from Photos..., or capture more with the "
              "camera in calibration mode.");
    EXPECT_EQ(app->lens_photo_run, nullptr);

    prompts.clear();
    prompts.answer_cancel();
    app->calibrate_lens_from_photos();
    EXPECT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(app->lens_photo_run, nullptr);
    EXPECT_FALSE(app->lens_progress);
    // The chooser went back to the photos' folder, as the import's does,
    // after a restart too.
    EXPECT_EQ(fs::path(prompts.last_start_folder.toStdString()), photo_dir());
    prompts.answer_cancel();
    app->import_photo();
    EXPECT_EQ(fs::path(prompts.last_start_folder.toStdString()), photo_dir());
    restart();
    prompts.answer_cancel();
    app->calibrate_lens_from_photos();
    EXPECT_EQ(fs::path(prompts.last_start_folder.toStdString()), photo_dir());
}

// A set where too few photos show the board fails with the engine's reason,
// and the calibration in force stays.
TEST_F(LensPhotos, TooFewBoardsFailWithTheReason) {
    start();
    QStringList chosen = write_boards(2);
    chosen << write_photo("bare_board.png", empty_light_board(kLens));
    prompts.answer_files(chosen);
    app->calibrate_lens_from_photos();
    ASSERT_TRUE(wait_until_done());
    EXPECT_EQ(prompts.last().kind, Kind::Error);
    EXPECT_EQ(prompts.last().title, "Calibration Failed");
    EXPECT_TRUE(prompts.last().text.startsWith("Only found pattern in 2 of 3 images.\n\n"))
        << prompts.last().text.toStdString();
    EXPECT_FALSE(app->workspace().lens->is_calibrated());
}

// A calibration that cannot be stored (a folder where its record goes) is
// reported as a failure naming the file, and the lens in force stays as it
// was: the next start would not find it.
TEST_F(LensPhotos, ALensThatCannotBeStoredIsAFailureNamingTheFile) {
    start();
    const fs::path record = fs::path(app->config_dir) / "camera_calibration.json";
    fs::create_directories(record / "inside");
    prompts.answer_files(write_boards(4));
    app->calibrate_lens_from_photos();
    ASSERT_TRUE(wait_until_done());
    EXPECT_EQ(prompts.last().kind, Kind::Error);
    EXPECT_EQ(prompts.last().title, "Calibration Failed");
    const std::string text = prompts.last().text.toStdString();
    EXPECT_TRUE(text.starts_with("Calibration not saved")) << text;
    EXPECT_NE(text.find(utf8_of(record)), std::string::npos) << text;
    EXPECT_EQ(text.find("successful"), std::string::npos) << text;
    EXPECT_FALSE(app->workspace().lens->is_calibrated());
    EXPECT_EQ(app->widgets().lens_status->text(), "Lens: not calibrated");
}

// Photographs copied into the calibration images folder as calib_*.png serve
// Run Camera Calibration while no image was captured; other files there do
// not.
TEST_F(LensPhotos, RunCameraCalibrationTakesTheFolderPhotosWhenNoneWereCaptured) {
    start();
    for (std::size_t i = 0; i < 4; ++i) {
        cv::imwrite(
            (fs::path(app->calib_dir) / ("calib_2024010" + std::to_string(i) + ".png")).string(),
            board_views()[i]);
    }
    cv::imwrite((fs::path(app->calib_dir) / "other.png").string(), empty_light_board(kLens));
    EXPECT_EQ(calibration_photos_in(app->calib_dir).size(), 4u);
    ASSERT_TRUE(app->calibration_images.empty());
    {
        StdoutCapture quiet;
        app->run_calibration();
    }
    ASSERT_EQ(prompts.last().title, "Success!") << prompts.last().text.toStdString();
    EXPECT_TRUE(prompts.last().text.contains("Images used: 4 of 4\n"));
    EXPECT_TRUE(app->workspace().lens->is_calibrated());
    // Four photographs are too few: the status bar says so as long as the lens is in force.
    EXPECT_TRUE(
        app->widgets().lens_status->text().startsWith("Lens: corrected (⚠ lens in doubt: only 4 "
                                                      "photographs"))
        << app->widgets().lens_status->text().toStdString();
}

}  // namespace
}  // namespace orvelle::testing
