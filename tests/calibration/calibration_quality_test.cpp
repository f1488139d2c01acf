// The quality figures of a lens calibration, from rendered photo sets with a
// known lens and from exact corner sets.
#include "calibration/calibration_quality.h"

#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "calibration/calibration.h"
#include "calibration/quality_report.h"
#include "fakes/temp_home.h"
#include "lens_sets.h"

namespace orvelle::testing {
namespace {

namespace fs = std::filesystem;

// Both the rendered photos and the truth they are measured against come from this one lens, so the
// two must not be given different ones.
const TestLens kLens;

// How far the calibrated model puts the undistorted frame corners and centre
// from where the true lens puts them, px: the error the estimate stands for.
double true_error_at_probes(const cv::Mat& matrix, const cv::Mat& coeffs) {
    // Pixel centres lie at whole numbers, so the last column is at width - 1.
    const float right = static_cast<float>(kLens.frame.width - 1);
    const float bottom = static_cast<float>(kLens.frame.height - 1);
    const std::vector<cv::Point2f> probes{
        {0, 0}, {right, 0}, {0, bottom}, {right, bottom}, {right / 2, bottom / 2}};
    // Far tighter than the limits checked below, so that leftover iteration error does not pass
    // for model error.
    const cv::TermCriteria exact(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 100, 1e-9);
    std::vector<cv::Point2f> found;
    std::vector<cv::Point2f> truth;
    // Each model maps back to pixels with its own matrix. Without distortion a point would return
    // to where it started whatever the focal length, so this mostly measures the distortion
    // correction; the focal length needs its own check.
    cv::undistortPoints(probes, found, matrix, coeffs, cv::noArray(), matrix, exact);
    cv::undistortPoints(probes, truth, cv::Mat(kLens.matrix), cv::Mat(kLens.distortion),
                        cv::noArray(), cv::Mat(kLens.matrix), exact);
    double worst = 0;
    for (std::size_t i = 0; i < probes.size(); ++i)
        worst = std::max(worst, cv::norm(found[i] - truth[i]));
    return worst;
}

// Looks for the advice phrase itself, so a warning that mentions the quarter in other words does
// not count. The phrase must follow the wording of the warnings.
bool names_quadrant(const std::vector<std::string>& warnings, const std::string& quadrant) {
    for (const std::string& warning : warnings) {
        if (warning.find("the board near the " + quadrant + " corner") != std::string::npos)
            return true;
    }
    return false;
}

// Each test gets a fresh folder, with the photos directly in it and the engine's files under
// config. Engines built on config() within one test share that state, so a second one can read
// what the first saved.
class RenderedSetTest : public ::testing::Test {
  protected:
    TempDir folder;
    fs::path config() const { return folder.path() / "config"; }

    // The engine's progress lines kept off the test's own output.
    static CalibrationResult quietly(CameraCalibration& engine,
                                     const std::vector<std::string>& paths,
                                     std::optional<double> pixels_per_inch = std::nullopt) {
        // Capturing lasts until the function returns, so it covers the whole calibration and ends
        // before the caller's checks print anything.
        StdoutCapture out;
        return engine.calibrate(paths, pixels_per_inch);
    }

    // Returns the full path for the engine, while the quality record is expected to list bare file
    // names.
    std::string write_image(const std::string& name, const cv::Mat& image) {
        const fs::path path = folder.path() / name;
        cv::imwrite(path.string(), image);
        return path.string();
    }

    // The poses rendered and written as calib_01.png, calib_02.png, ...
    std::vector<std::string> write_set(const std::vector<BoardPose>& poses, int first_number) {
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < poses.size(); ++i) {
            // Counting from 1, the first pose becomes calib_01.png and the twelfth calib_12.png.
            // The same number is passed to letter_view, so each picture of a set is rendered with
            // a different one.
            const int number = first_number + static_cast<int>(i);
            char name[32];
            std::snprintf(name, sizeof name, "calib_%02d.png", number);
            paths.push_back(write_image(name, letter_view(kLens, poses[i], number).image));
        }
        return paths;
    }
};

TEST_F(RenderedSetTest, PhotosWithoutABoardAreSkippedAndNamed) {
    // The first photograph shows the bare light board, one in the middle too,
    // and one cannot be read at all.
    std::vector<std::string> paths{write_image("calib_00.png", empty_light_board(kLens))};
    const std::vector<std::string> boards = write_set(well_spread_poses(), 1);
    paths.insert(paths.end(), boards.begin(), boards.begin() + 6);
    paths.push_back(write_image("calib_50.png", empty_light_board(kLens)));
    // This file is never written, so it must be listed as unreadable and not as a photograph
    // without a board.
    paths.push_back((folder.path() / "calib_51.png").string());
    // The order is now one bare, six boards, one bare, one missing, six boards: 15 paths of which
    // 12 are usable.
    paths.insert(paths.end(), boards.begin() + 6, boards.end());

    CameraCalibration engine(config());
    std::string printed;
    // The lambda limits the capture to the calibration and takes the text before the capture ends,
    // so failed checks below still reach the real output.
    const CalibrationResult result = [&] {
        StdoutCapture out;
        CalibrationResult calibrated = engine.calibrate(paths);
        printed = out.take();
        return calibrated;
    }();
    ASSERT_TRUE(result.success) << result.message;
    ASSERT_TRUE(result.quality.has_value());
    // Inner corners, not squares: a letter board of 7 x 9 squares has 6 x 8.
    EXPECT_EQ(engine.pattern_size, cv::Size(6, 8));
    EXPECT_EQ(result.quality->no_board, (std::vector<std::string>{"calib_00.png", "calib_50.png"}));
    EXPECT_EQ(result.quality->unreadable, std::vector<std::string>{"calib_51.png"});
    EXPECT_EQ(result.quality->views_used(), 12);
    EXPECT_EQ(result.quality->photographs, 15);
    EXPECT_EQ(result.quality->view_names.front(), "calib_01.png");
    EXPECT_NE(result.message.find("\nImages used: 12 of 15\n"), std::string::npos);
    EXPECT_NE(result.message.find("\nUsed 12 of 15 photographs; no board found in: calib_00.png, "
                                  "calib_50.png; could not read: calib_51.png\n"),
              std::string::npos)
        << result.message;
    // Searching backwards from position 0 can only match at the start, so this is a prefix test:
    // the skipped first photo must be reported before the pattern is detected.
    EXPECT_EQ(printed.rfind("  Image skipped: Pattern not found ✗\n"
                            "Detected letter pattern: (6, 8)\n\n"
                            "=== Calibrating with LETTER pattern ===\n",
                            0),
              0u)
        << printed;
    // The skipped photographs cost nothing in accuracy.
    EXPECT_LT(true_error_at_probes(*engine.camera_matrix, *engine.dist_coeffs), 0.5);
    // The probes above hardly notice a wrong focal length, so it is compared directly.
    EXPECT_NEAR(engine.camera_matrix->at<double>(0, 0), kLens.matrix(0, 0), 5.0);
}

// A board photograph of another size among the others (taken with another
// camera or at another resolution, larger or smaller) is left out and named:
// one lens model cannot describe both, and the frame size recorded is the
// first photograph's.
TEST_F(RenderedSetTest, PhotosOfAnotherSizeAreLeftOutAndNamed) {
    std::vector<std::string> paths = write_set(well_spread_poses(), 1);
    cv::Mat larger, smaller;
    // Both odd-sized pictures are scaled from one ordinary view of the set, so only their size
    // sets them apart.
    const cv::Mat board = letter_view(kLens, well_spread_poses()[3], 60).image;
    cv::resize(board, larger, cv::Size(), 1.25, 1.25);
    cv::resize(board, smaller, cv::Size(), 0.8, 0.8);
    // The larger one goes fifth and the smaller one last. Neither may come first, because the
    // first photograph sets the frame size for the rest.
    paths.insert(paths.begin() + 4, write_image("calib_60.png", larger));
    paths.push_back(write_image("calib_61.png", smaller));

    CameraCalibration engine(config());
    const CalibrationResult result = quietly(engine, paths, 125.0);
    ASSERT_TRUE(result.success) << result.message;
    EXPECT_EQ(result.quality->other_size,
              (std::vector<std::string>{"calib_60.png", "calib_61.png"}));
    EXPECT_EQ(result.quality->views_used(), 12);
    EXPECT_EQ(result.quality->image_size, kLens.frame);
    EXPECT_NE(result.message.find("; of another size than the first: calib_60.png, calib_61.png"),
              std::string::npos)
        << result.message;
    EXPECT_LT(true_error_at_probes(*engine.camera_matrix, *engine.dist_coeffs), 0.5);
    // The names are kept with the record.
    CameraCalibration reloaded(config());
    // Nothing is called on the second engine: constructing it on the same folder must be enough to
    // bring the record back.
    ASSERT_TRUE(reloaded.quality.has_value());
    EXPECT_EQ(reloaded.quality->other_size, result.quality->other_size);
}

TEST_F(RenderedSetTest, AWellSpreadSetOfTwelveGetsNoWarning) {
    CameraCalibration engine(config());
    const CalibrationResult result = quietly(engine, write_set(well_spread_poses(), 1), 125.0);
    ASSERT_TRUE(result.success) << result.message;
    const CalibrationQuality& quality = *result.quality;
    EXPECT_EQ(quality.views_used(), 12);
    EXPECT_EQ(quality.bootstrap_draws, 0);  // estimated from the fit, not from re-calibrations
    // The counterpart of the warning tests below: a good set must stay silent both in the list and
    // in the message.
    EXPECT_TRUE(quality_warnings(quality).empty()) << result.message;
    EXPECT_NE(result.message.find("\nNo warnings."), std::string::npos);
    for (const double covered : quality.quadrant_coverage) EXPECT_GT(covered, 50.0);
    // Has to stop the test when there is no estimate, since the next line dereferences it.
    ASSERT_TRUE(quality.remaining_error.has_value());
    EXPECT_LT(*quality.remaining_error, kRemainingErrorLimit);
    // The estimate stands for a real error: the model is as good as it says.
    EXPECT_LT(true_error_at_probes(*engine.camera_matrix, *engine.dist_coeffs), 0.5);
    EXPECT_EQ(quality.image_size, kLens.frame);
    ASSERT_EQ(quality.view_errors.size(), 12u);
    // An index into view_errors. The loop checks that no photograph has a larger error than the
    // one it names.
    const int worst = quality.worst_view();
    for (const double error : quality.view_errors) {
        EXPECT_GT(error, 0.0);
        EXPECT_LE(error, quality.view_errors[static_cast<std::size_t>(worst)]);
        // No single photograph may stand out: with an overall error of 0.1, each must stay below
        // 0.2.
        EXPECT_LT(error, 2 * quality.rms);
    }
}

TEST_F(RenderedSetTest, ThreeCloseFittingViewsAreWarnedAbout) {
    CameraCalibration engine(config());
    const CalibrationResult result = quietly(engine, write_set(three_central_poses(), 1));
    ASSERT_TRUE(result.success) << result.message;
    const CalibrationQuality& quality = *result.quality;
    // The fit looks excellent, the model is not.
    EXPECT_LT(quality.rms, 0.1);
    const std::vector<std::string> warnings = quality_warnings(quality);
    ASSERT_FALSE(warnings.empty());
    // The count warning must come first, because 3 is below the minimum of 8; other warnings may
    // follow it.
    EXPECT_EQ(warnings.front(),
              "Only 3 photographs were used; with fewer than 8 a lens model can fit them closely "
              "and still be wrong. Add photos until at least 8 show the board, spread over the "
              "frame and tilted in different directions.");
    EXPECT_NE(result.message.find("\nWarnings:\n• Only 3 photographs were used;"),
              std::string::npos);
}

TEST_F(RenderedSetTest, AQuarterNeverCoveredIsNamedInTheAdvice) {
    CameraCalibration engine(config());
    const CalibrationResult result = quietly(engine, write_set(poses_avoiding_top_right(), 1));
    ASSERT_TRUE(result.success) << result.message;
    const CalibrationQuality& quality = *result.quality;
    // Nine photographs are past the minimum of 8, so the advice here has to come from where the
    // boards lie, not from how many there are.
    EXPECT_EQ(quality.views_used(), 9);
    const std::vector<std::string> warnings = quality_warnings(quality);
    EXPECT_TRUE(names_quadrant(warnings, "top-right")) << result.message;
    // The other quarters must stay unnamed, or the advice would send the user to places already
    // covered.
    for (const char* other : {"top-left", "bottom-left", "bottom-right"})
        EXPECT_FALSE(names_quadrant(warnings, other)) << result.message;
    EXPECT_NE(result.message.find("add photos with the board near the top-right corner."),
              std::string::npos);
}

}  // namespace
}  // namespace orvelle::testing
