/*
 * Tests lens calibration end to end: synthetic photographs rendered through a known lens go into
 * the engine, and the recovered model, the messages, the printed text, the stored JSON and the
 * undistorted pictures are compared with known answers. The rendered photographs are cached for
 * the whole test process, while the fixture gives each test its own temporary folder. The engine
 * reads its record while it is being constructed, so a test that checks loading writes the file
 * first and then builds a new engine. Expected pictures come from direct OpenCV calls, and two
 * tests also have the written JSON read by Python.
 */
#include "calibration/calibration.h"

#include <gtest/gtest.h>

#include <fstream>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "board_photos.h"
#include "calibration/quality_report.h"
#include "fakes/temp_home.h"

namespace orvelle::testing {
namespace {

namespace fs = std::filesystem;

// Boards are counted in squares, while detection works on inner corners, one fewer each way: 7 by
// 9 squares give the 6 by 8 corners expected below, and 9 by 15 squares give 8 by 14.
const PrintedBoard kLetterBoard{7, 9};
const PrintedBoard kTabloidBoard{9, 15};
const cv::Size kFrame(1280, 960);
// The principal point (652, 466) lies 12 and 14 pixels away from the frame's middle (640, 480).
// With the 5 pixel tolerance used below, a calibration that merely assumed the middle would fail.
const cv::Matx33d kCamera(1000, 0, 652, 0, 1010, 466, 0, 0, 1);
// In OpenCV's order: k1, k2, p1, p2, k3. The negative k1 makes this a barrel lens.
const cv::Vec<double, 5> kDistortion(-0.22, 0.09, 0.0, 0.0, 0.0);

struct Pose {
    // A Rodrigues vector: its direction is the axis and its length the angle in radians. The last
    // pose, (0.05, -0.1, 1.5), is thus a turn of about 86 degrees, mostly around the viewing axis.
    cv::Vec3d rotation;
    // Lengths are in board squares, since lens_photo takes the centre as half the square counts.
    // At z = 16 one square facing the camera spans about 1000 / 16 = 62.5 pixels.
    double x, y, z;  // where the board centre sits in front of the camera
};

// Tilted, turned and shifted views that reach towards the frame's edges, so
// the distortion is well observed.
const Pose kPoses[] = {
    {{0.0, 0.0, 0.0}, 0, 0, 16},       {{0.3, 0.0, 0.1}, -3.5, -2, 17},
    {{-0.3, 0.1, -0.1}, 3.5, 2, 17},   {{0.0, 0.35, 0.05}, 3.5, -2, 16},
    {{0.1, -0.35, 0.0}, -3.5, 2, 16},  {{0.25, 0.25, 0.2}, -3, 2, 18},
    {{-0.25, -0.25, -0.2}, 3, -2, 18}, {{0.05, -0.1, 1.5}, 0, 0, 17},
};

// Turns a pose given for the board's centre into the rotation and translation of the board's
// origin, which is its corner, and renders the view through kCamera and kDistortion.
BoardPhoto lens_photo(const PrintedBoard& board, const Pose& pose, int seed) {
    cv::Matx33d rotation;
    cv::Rodrigues(pose.rotation, rotation);
    const cv::Vec3d centre(board.cols / 2.0, board.rows / 2.0, 0.0);
    // A board point p lands at R * p + t, so subtracting R * centre puts the centre exactly at (x,
    // y, z). For the first pose R is the identity and the letter board's centre is (3.5, 4.5, 0),
    // which gives t = (-3.5, -4.5, 16).
    const cv::Vec3d tvec = cv::Vec3d(pose.x, pose.y, pose.z) - rotation * centre;
    Lighting light;
    light.seed = seed;
    return photograph_with_lens(kFrame, board, kCamera, kDistortion, pose.rotation, tvec, light);
}

// Renders the views on first use, with seeds 1 to 8 in pose order, and hands the same vector to
// later callers. Tests share these pictures and must not draw into them: a copied cv::Mat still
// points at the same pixels.
const std::vector<BoardPhoto>& letter_photos() {
    static const std::vector<BoardPhoto> photos = [] {
        std::vector<BoardPhoto> made;
        int seed = 1;
        for (const Pose& pose : kPoses) made.push_back(lens_photo(kLetterBoard, pose, seed++));
        return made;
    }();
    return photos;
}

const BoardPhoto& tabloid_photo() {
    static const BoardPhoto photo =
        photograph_centred(kFrame, kTabloidBoard, 0.85, -3.0, Lighting{});
    return photo;
}

// A uniform light picture without a single edge, so there is nothing a board search could take for
// corners.
cv::Mat blank_frame() { return cv::Mat(kFrame, CV_8UC3, cv::Scalar::all(235)); }

class CalibrationTest : public ::testing::Test {
  protected:
    // gtest builds a new fixture object for each test, so a record saved by one test cannot be
    // loaded by an engine in another.
    TempDir folder;
    fs::path config() const { return folder.path() / "config"; }
    // Has to match the name the engine uses inside its config folder, since tests both plant
    // records here and read back what the engine saved.
    fs::path json_file() const { return config() / "camera_calibration.json"; }

    // PNG is lossless, so the engine reads back exactly the rendered pixels. The name matters too,
    // because the quality record lists views by file name.
    std::string write_image(const std::string& name, const cv::Mat& image) {
        const fs::path path = folder.path() / name;
        cv::imwrite(path.string(), image);
        return path.string();
    }
    void write_json(const std::string& text) {
        fs::create_directories(config());
        // The temporary stream is closed at the end of this statement, so the text is in the file
        // before a test builds an engine to read it. Opening truncates, which lets one test write
        // several records in turn.
        std::ofstream(json_file()) << text;
    }
};

TEST_F(CalibrationTest, RecoversTheLensOfSyntheticPhotographs) {
    CameraCalibration engine(config());
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < letter_photos().size(); ++i) {
        paths.push_back(
            write_image("calib_" + std::to_string(i) + ".png", letter_photos()[i].image));
    }
    StdoutCapture out;
    const CalibrationResult result = engine.calibrate(paths);
    const std::string printed = out.take();
    // Stops the test on failure, because the lines below dereference optionals that a failed
    // calibration may leave empty.
    ASSERT_TRUE(result.success) << result.message;
    // Failed runs report an rms of 0, as the failure test below checks, so the lower bound tells a
    // real fit from an unfilled result.
    EXPECT_GT(result.rms, 0.0);
    EXPECT_LT(result.rms, 0.15);
    ASSERT_TRUE(engine.is_calibrated());
    const cv::Mat& matrix = *engine.camera_matrix;
    EXPECT_NEAR(matrix.at<double>(0, 0), kCamera(0, 0), 10.0);
    EXPECT_NEAR(matrix.at<double>(1, 1), kCamera(1, 1), 10.0);
    EXPECT_NEAR(matrix.at<double>(0, 2), kCamera(0, 2), 5.0);
    EXPECT_NEAR(matrix.at<double>(1, 2), kCamera(1, 2), 5.0);
    EXPECT_NEAR(engine.dist_coeffs->at<double>(0, 0), kDistortion[0], 0.02);
    // cv::Size is width by height, so this means one row of five coefficients, the layout that
    // at<double>(0, i) relies on.
    EXPECT_EQ(engine.dist_coeffs->size(), cv::Size(5, 1));
    EXPECT_EQ(engine.pattern_size, cv::Size(6, 8));

    // The message shows the error with four decimals. Formatting the result's own value keeps the
    // expected text exact without fixing a number that depends on corner detection.
    char rms_text[32];
    std::snprintf(rms_text, sizeof rms_text, "%.4f", result.rms);
    ASSERT_TRUE(result.quality.has_value());
    // Any warning is named right under the first line.
    const std::string notice = warning_notice(*result.quality);
    EXPECT_EQ(result.message,
              "Calibration successful!\n\n" + (notice.empty() ? "" : notice + "\n\n") +
                  "Pattern: LETTER (6×8 corners)\nImages used: 8 of 8\n"
                  "RMS error: " +
                  std::string(rms_text) +
                  "\n\nCamera is now calibrated for lens distortion correction.\n\n" +
                  quality_report(*result.quality, std::nullopt));
    EXPECT_EQ(result.quality->rms, result.rms);
    EXPECT_EQ(result.quality->view_names.back(), "calib_7.png");
    EXPECT_NE(
        printed.find("Detected letter pattern: (6, 8)\n\n=== Calibrating with LETTER pattern ===\n"
                     "Pattern size: (6, 8)\n  Image 1: Pattern found ✓\n"),
        std::string::npos)
        << printed;
    EXPECT_NE(printed.find("  Image 8: Pattern found ✓\n\nCalibrating with 8 images...\n"),
              std::string::npos);

    // The file, read by an independent JSON reader: key order, shapes, values.
    std::string report;
    ASSERT_EQ(
        run_command(std::string(ORVELLE_SYSTEM_PYTHON) +
                        " -c \"import json,sys; d=json.load(open('" + json_file().string() +
                        "')); print(list(d)); print(len(d['camera_matrix']), [len(r) for r in "
                        "d['camera_matrix']], len(d['dist_coeffs']), len(d['dist_coeffs'][0])); "
                        "print(d['square_size'], d['pattern_size'], d['framing']); "
                        "print(repr(d['camera_matrix'][0][0]))\"",
                    &report),
        0)
        << report;
    char fx_text[64];
    std::snprintf(fx_text, sizeof fx_text, "%.17g", matrix.at<double>(0, 0));
    // The report ends in a newline, so searching backwards from size - 2 finds the newline before
    // the last line. Everything up to it is compared as text, and the last line, the focal length,
    // is compared as a number.
    EXPECT_EQ(report.substr(0, report.rfind('\n', report.size() - 2) + 1),
              "['camera_matrix', 'dist_coeffs', 'square_size', 'pattern_size', 'framing', "
              "'quality']\n"
              "3 [3, 3, 3] 1 "
              "5\n1.0 [6, 8] camera_density\n");
    // Python's repr prints the shortest digits that identify the value, while %.17g prints up to
    // 17 (0.1 against 0.10000000000000001), so the texts may differ although the doubles are
    // equal.
    EXPECT_DOUBLE_EQ(std::stod(report.substr(report.rfind('\n', report.size() - 2) + 1)),
                     std::stod(fx_text));
    EXPECT_EQ(read_file(json_file()).substr(0, 29), "{\n    \"camera_matrix\": [\n    ");

    // A new engine on the same folder reads the same calibration back.
    CameraCalibration reloaded(config());
    ASSERT_TRUE(reloaded.is_calibrated());
    // The infinity norm of a difference is its largest absolute entry, so 0.0 demands that no
    // entry lost a digit on its way through the JSON text.
    EXPECT_EQ(cv::norm(*reloaded.camera_matrix, matrix, cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(*reloaded.dist_coeffs, *engine.dist_coeffs, cv::NORM_INF), 0.0);
    EXPECT_EQ(reloaded.pattern_size, cv::Size(6, 8));
    EXPECT_EQ(reloaded.framing, LensFraming::camera_density);
    ASSERT_TRUE(reloaded.quality.has_value());
    EXPECT_EQ(quality_report(*reloaded.quality, 100.0), quality_report(*result.quality, 100.0));
}

TEST_F(CalibrationTest, TabloidIsTriedFirstAndTheFirstImageFixesTheBoard) {
    CameraCalibration engine(config());
    StdoutCapture out;
    const PatternDetection tabloid = engine.detect_pattern_size(tabloid_photo().image);
    ASSERT_TRUE(tabloid.found);
    EXPECT_EQ(tabloid.pattern->name, "tabloid");
    EXPECT_LT(corner_error(*tabloid.corners, tabloid_photo().corners), 0.1);
    // The tabloid size is tried first but needs 8 by 14 corners, and this board has only 6 by 8,
    // so the search moves on to letter. The same engine has just found a tabloid board, so one
    // detection does not bind the next.
    const PatternDetection letter = engine.detect_pattern_size(letter_photos()[0].image);
    ASSERT_TRUE(letter.found);
    EXPECT_EQ(letter.pattern->name, "letter");
    EXPECT_EQ(letter.pattern->size, cv::Size(6, 8));
    EXPECT_LT(corner_error(*letter.corners, letter_photos()[0].corners), 0.1);
    EXPECT_EQ(out.take(), "Detected tabloid pattern: (8, 14)\nDetected letter pattern: (6, 8)\n");
    EXPECT_FALSE(engine.detect_pattern_size(blank_frame()).found);

    // A letter first image: the tabloid photographs are searched for the
    // letter board only and skipped.
    std::vector<CalibrationItem> items{letter_photos()[0].image, tabloid_photo().image,
                                       letter_photos()[1].image, tabloid_photo().image,
                                       letter_photos()[2].image};
    // Three letter boards are exactly the minimum named by the failure message in the next test,
    // so losing one of them would turn this run into a failure.
    const CalibrationResult result = engine.calibrate(items);
    const std::string printed = out.take();
    ASSERT_TRUE(result.success) << result.message;
    EXPECT_NE(result.message.find("Pattern: LETTER (6×8 corners)\nImages used: 3 of 5\n"),
              std::string::npos);
    // Only accepted photographs are numbered: the third item is the second letter board and
    // becomes Image 2, the fourth is a skipped tabloid board, and the fifth becomes Image 3.
    EXPECT_NE(printed.find(
                  "  Image 2: Pattern found ✓\n  Image skipped: Pattern not found ✗\n  Image 3:"),
              std::string::npos)
        << printed;
}

TEST_F(CalibrationTest, FailuresReturnTheirMessagesAndKeepThePreviousCalibration) {
    CameraCalibration engine(config());
    const cv::Mat previous = (cv::Mat_<double>(3, 3) << 900, 0, 640, 0, 900, 480, 0, 0, 1);
    // Copies of a cv::Mat share their data. Without the clone, an engine that overwrote its matrix
    // in place would change the reference as well, and the comparison below could not notice.
    engine.camera_matrix = previous.clone();
    engine.dist_coeffs = cv::Mat(1, 5, CV_64F, cv::Scalar(0.01));
    const std::string board1 = write_image("a.png", letter_photos()[3].image);
    const std::string board2 = write_image("b.png", letter_photos()[4].image);
    const std::string blank = write_image("blank.png", blank_frame());
    const std::string missing = (folder.path() / "missing.png").string();

    const std::string two_of_five =
        "Only found pattern in 2 of 5 images.\n\nNeed at least 3 images with clear "
        "checkerboard.\n\nTips:\n"
        "• Ensure good lighting and contrast\n• Pattern should be flat and fully visible\n"
        "• Try different angles and positions";
    const std::string not_detected =
        "Could not detect checkerboard pattern!\n\nMake sure you're using either:\n• 8.5×11 "
        "pattern (7×9 grid)\n"
        "• 11×17 pattern (9×15 grid)\n\nPattern must be clearly visible with good contrast.";
    // The last case holds three good boards behind an unreadable first path and still fails, with
    // a message of its own. A first image that can be read but shows no board, as in the case
    // before it, leads to the general message only because no later one shows a board either.
    const struct {
        std::vector<std::string> paths;
        std::string message;
    } cases[] = {
        {{}, "No images provided for calibration"},
        {{board1, blank, board2, blank, blank}, two_of_five},
        // An unreadable path is skipped but still counted.
        {{board1, missing, board2, blank, missing}, two_of_five},
        // No photograph shows a board.
        {{blank, missing, blank}, not_detected},
        {{missing, board1, board2, board1},
         "Could not read the first calibration image:\n" + missing},
    };
    StdoutCapture out;
    for (const auto& c : cases) {
        const CalibrationResult result = engine.calibrate(c.paths);
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.rms, 0.0);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(cv::norm(*engine.camera_matrix, previous, cv::NORM_INF), 0.0);
    }
    // The board of the last detected first image stays recorded.
    EXPECT_EQ(engine.pattern_size, cv::Size(6, 8));
    // A failed run must not leave a record behind, or the next engine built on this folder would
    // load it.
    EXPECT_FALSE(fs::exists(json_file()));
}

TEST_F(CalibrationTest, LoadsDefaultsAndRefusesMalformedFiles) {
    // Only the two required keys are present, so the square size and the pattern size checked
    // below must come from the defaults, 1.0 and 6 by 8.
    write_json(R"({"camera_matrix": [[1000.5, 0, 640], [0, 1001, 480], [0, 0, 1]],
                   "dist_coeffs": [[-0.1, 0.02, 0.001, -0.002, 0.0]]})");
    {
        CameraCalibration engine(config());
        ASSERT_TRUE(engine.is_calibrated());
        EXPECT_FALSE(engine.quality.has_value());  // written before it was recorded
        EXPECT_EQ(engine.camera_matrix->at<double>(0, 0), 1000.5);
        EXPECT_EQ(engine.dist_coeffs->at<double>(0, 3), -0.002);
        EXPECT_EQ(engine.square_size, 1.0);
        EXPECT_EQ(engine.pattern_size, cv::Size(6, 8));
    }
    const std::string matrix = R"("camera_matrix": [[1000, 0, 640], [0, 1000, 480], [0, 0, 1]])";
    const std::string coeffs = R"("dist_coeffs": [[-0.1, 0.02, 0, 0, 0]])";
    // Each text breaks one rule: a missing key, a wrong shape, a wrong type, an unknown framing or
    // a top level that is no object. A null reason stands for text that is not complete JSON,
    // where only the start of the printed line is checked and not its wording.
    const struct {
        std::string text;
        const char* reason;
    } bad[] = {
        {"{" + matrix + "}", "missing key \"dist_coeffs\""},
        {"{" + coeffs + "}", "missing key \"camera_matrix\""},
        {R"({"camera_matrix": [[1, 0], [0, 1]], )" + coeffs + "}",
         "\"camera_matrix\" must be 3 rows of 3 numbers"},
        {R"({"camera_matrix": [1, 0, 0, 0, 1, 0, 0, 0, 1], )" + coeffs + "}",
         "\"camera_matrix\" must be 3 rows of 3 numbers"},
        {R"({"camera_matrix": [[1, 0, "x"], [0, 1, 0], [0, 0, 1]], )" + coeffs + "}",
         "\"camera_matrix\" must be 3 rows of 3 numbers"},
        {"{" + matrix + R"(, "dist_coeffs": [[0.1, 0.2, 0.3, 0.4]]})",
         "\"dist_coeffs\" must hold 5 numbers"},
        {"{" + matrix + R"(, "dist_coeffs": [[0.1, null, 0, 0, 0]]})",
         "\"dist_coeffs\" holds a value that is not a number"},
        {"{" + matrix + ", " + coeffs + R"(, "pattern_size": [6]})",
         "\"pattern_size\" must be 2 integers"},
        {"{" + matrix + ", " + coeffs + R"(, "square_size": "1"})",
         "\"square_size\" must be a number above 0"},
        {"{" + matrix + ", " + coeffs + R"(, "framing": "wide"})",
         "\"framing\" must be \"all_source_pixels\" or \"camera_density\""},
        {"{" + matrix + ", " + coeffs + R"(, "framing": 1})",
         "\"framing\" must be \"all_source_pixels\" or \"camera_density\""},
        {"[1, 2, 3]", "the file does not hold a JSON object"},
        {"{\"camera_matrix\": [[1, 0", nullptr},
        {"", nullptr},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.text);
        write_json(c.text);
        // Loading happens in the constructor, so the capture has to start before the engine
        // exists.
        StdoutCapture out;
        CameraCalibration engine(config());
        const std::string printed = out.take();
        EXPECT_FALSE(engine.is_calibrated());
        EXPECT_FALSE(engine.camera_matrix.has_value());
        // With start position 0, rfind can match only at the very beginning, so this is a test for
        // a prefix.
        EXPECT_EQ(printed.rfind("Error loading calibration: ", 0), 0u) << printed;
        if (c.reason) {
            EXPECT_EQ(printed, std::string("Error loading calibration: ") + c.reason + "\n");
        }
        // Nothing later trips over the refused file.
        const cv::Mat frame = blank_frame();
        // Equal data pointers mean that the engine handed back the input picture itself without
        // copying it, which is how it answers while it has no calibration.
        EXPECT_EQ(engine.undistort_image(frame).data, frame.data);
    }
    // A damaged quality record costs the report, not the lens model.
    write_json("{" + matrix + ", " + coeffs + R"(, "quality": {"views": 3}})");
    {
        StdoutCapture out;
        CameraCalibration engine(config());
        EXPECT_EQ(out.take(), "");
        EXPECT_TRUE(engine.is_calibrated());
        EXPECT_FALSE(engine.quality.has_value());
    }
    // A flat list of five coefficients is the same model.
    write_json("{" + matrix +
               R"(, "dist_coeffs": [-0.1, 0.02, 0, 0, 0], "pattern_size": [8, 14]})");
    CameraCalibration engine(config());
    EXPECT_TRUE(engine.is_calibrated());
    EXPECT_EQ(engine.dist_coeffs->size(), cv::Size(5, 1));
    EXPECT_EQ(engine.pattern_size, cv::Size(8, 14));
}

TEST_F(CalibrationTest, SavesOnlyWhenCalibratedAndReportsWriteFailures) {
    CameraCalibration engine(config());
    EXPECT_FALSE(engine.save_calibration());
    EXPECT_FALSE(fs::exists(json_file()));
    // Building a cv::Mat from a Matx copies the values by default, so the engine does not point
    // into the temporary once this statement ends.
    engine.camera_matrix =
        cv::Mat(cv::Matx33d(1234.5678901234567, 0, 600.25, 0, 1200, 450.125, 0, 0, 1));
    // The values exercise number formatting: 1e-07 must keep its exponent form, the whole number 3
    // must come out as 3.0, and the focal length above needs all 17 digits to survive.
    engine.dist_coeffs = cv::Mat(cv::Matx<double, 1, 5>(-0.1, 1e-07, 0.5, -0.25, 3));
    ASSERT_TRUE(engine.save_calibration());
    // Compared byte for byte, including the missing newline at the end. No "framing" or "quality"
    // appears, since this engine keeps its initial framing and never ran a calibration.
    EXPECT_EQ(
        read_file(json_file()),
        "{\n    \"camera_matrix\": [\n        [\n            1234.5678901234567,\n            "
        "0.0,\n"
        "            600.25\n        ],\n        [\n            0.0,\n            1200.0,\n"
        "            450.125\n        ],\n        [\n            0.0,\n            0.0,\n          "
        "  1.0\n"
        "        ]\n    ],\n    \"dist_coeffs\": [\n        [\n            -0.1,\n            "
        "1e-07,\n"
        "            0.5,\n            -0.25,\n            3.0\n        ]\n    ],\n"
        "    \"square_size\": 1.0,\n    \"pattern_size\": [\n        6,\n        8\n    ]\n}");

    // The folder turned into a file: the write fails and says so.
    fs::remove_all(config());
    // With a plain file where the folder should be, no path below it can be opened for writing.
    std::ofstream(config()) << "not a folder";
    StdoutCapture out;
    EXPECT_FALSE(engine.save_calibration());
    EXPECT_EQ(out.take().rfind("Error saving calibration: ", 0), 0u);
    // The failed write must not cost the model held in memory.
    EXPECT_TRUE(engine.is_calibrated());
}

TEST_F(CalibrationTest, UndistortsLikeOpenCvAndCropsToTheValidRegion) {
    CameraCalibration engine(config());
    const cv::Mat frame = letter_photos()[1].image;
    EXPECT_EQ(engine.undistort_image(frame).data, frame.data);

    engine.camera_matrix = cv::Mat(kCamera);
    // A Vec becomes a column of five rows; reshape(1, 1) makes it the single row of five that the
    // engine stores.
    engine.dist_coeffs = cv::Mat(kDistortion).reshape(1, 1);
    // Captures the engine by reference and reads its matrix and coefficients at each call, so the
    // expected picture follows the change made further down.
    const auto expected_for = [&](const cv::Mat& image) {
        cv::Rect valid;
        // Alpha 1.0 keeps all source pixels in view, which leaves empty areas along the borders;
        // valid receives the rectangle that holds only real picture content, and the crop below
        // uses it.
        const cv::Mat new_matrix = cv::getOptimalNewCameraMatrix(
            *engine.camera_matrix, *engine.dist_coeffs, image.size(), 1.0, image.size(), &valid);
        cv::Mat full;
        cv::undistort(image, full, *engine.camera_matrix, *engine.dist_coeffs, new_matrix);
        return cv::Mat(full(valid));
    };
    for (int pass = 0; pass < 2; ++pass) {  // the second pass runs on cached maps
        const cv::Mat result = engine.undistort_image(frame);
        const cv::Mat expected = expected_for(frame);
        ASSERT_EQ(result.size(), expected.size());
        EXPECT_LT(result.cols, frame.cols);
        EXPECT_LT(result.rows, frame.rows);
        EXPECT_EQ(cv::norm(result, expected, cv::NORM_INF), 0.0);
    }
    // A new calibration or another frame size is not served from old maps.
    engine.dist_coeffs->at<double>(0, 0) = -0.05;
    EXPECT_EQ(cv::norm(engine.undistort_image(frame), expected_for(frame), cv::NORM_INF), 0.0);
    cv::Mat smaller;
    cv::resize(frame, smaller, cv::Size(640, 480));
    // The camera matrix is passed to OpenCV unscaled for the half-size picture, so the engine must
    // not adapt it to the frame size either.
    EXPECT_EQ(cv::norm(engine.undistort_image(smaller), expected_for(smaller), cv::NORM_INF), 0.0);
}

// Records written before the framing was recorded: the picture is exactly
// what OpenCV gives with every source pixel kept and the crop to the valid
// region, so stored corrections measured on such pictures still fit.
TEST_F(CalibrationTest, ARecordWithoutFramingUndistortsAsBefore) {
    write_json(R"({"camera_matrix": [[1000, 0, 652], [0, 1010, 466], [0, 0, 1]],
                   "dist_coeffs": [[-0.22, 0.09, 0.0, 0.0, 0.0]], "square_size": 1.0,
                   "pattern_size": [6, 8]})");
    CameraCalibration engine(config());
    ASSERT_TRUE(engine.is_calibrated());
    EXPECT_EQ(engine.framing, LensFraming::all_source_pixels);
    const cv::Mat& frame = letter_photos()[2].image;
    cv::Rect valid;
    const cv::Mat new_matrix = cv::getOptimalNewCameraMatrix(
        *engine.camera_matrix, *engine.dist_coeffs, frame.size(), 1.0, frame.size(), &valid);
    cv::Mat full;
    cv::undistort(frame, full, *engine.camera_matrix, *engine.dist_coeffs, new_matrix);
    const cv::Mat before = full(valid);
    const cv::Mat now = engine.undistort_image(frame);
    ASSERT_EQ(now.size(), before.size());
    EXPECT_EQ(cv::norm(now, before, cv::NORM_INF), 0.0);

    // The same model recorded with the camera's density: another picture,
    // larger for this barrel lens.
    write_json(R"({"camera_matrix": [[1000, 0, 652], [0, 1010, 466], [0, 0, 1]],
                   "dist_coeffs": [[-0.22, 0.09, 0.0, 0.0, 0.0]], "square_size": 1.0,
                   "pattern_size": [6, 8], "framing": "camera_density"})");
    // The rewritten file has no effect on the engine built earlier; a new one is needed to read
    // it.
    CameraCalibration recorded(config());
    EXPECT_EQ(recorded.framing, LensFraming::camera_density);
    const cv::Mat dense = recorded.undistort_image(frame);
    // The factor asks for a clear gain: if the older framing gave a picture 1000 pixels wide, this
    // one would have to be wider than 1100.
    EXPECT_GT(dense.cols, before.cols * 1.1);
    EXPECT_GT(dense.rows, before.rows * 1.1);
}

// The framing goes into the file and comes back; a record of the earlier
// framing is written without the field, as such records always were, and
// every record is written back byte for byte.
TEST_F(CalibrationTest, FramingRoundTripsThroughTheFile) {
    const struct {
        LensFraming framing;
        // Python's get returns None for an absent key, so "None" proves that the field was left
        // out and not written with some value.
        const char* stored;  // what an independent reader finds under "framing"
    } cases[] = {{LensFraming::all_source_pixels, "None"},
                 {LensFraming::camera_density, "camera_density"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // Otherwise the second engine would start by loading the record that the first case saved.
        fs::remove_all(config());
        CameraCalibration engine(config());
        engine.camera_matrix = cv::Mat(kCamera);
        engine.dist_coeffs = cv::Mat(kDistortion).reshape(1, 1);
        // Differs from the 6 by 8 default, so the size cannot come back correctly by chance if
        // saving or loading drops it.
        engine.pattern_size = cv::Size(8, 14);
        engine.framing = c.framing;
        ASSERT_TRUE(engine.save_calibration());
        const std::string written = read_file(json_file());

        std::string report;
        ASSERT_EQ(run_command(std::string(ORVELLE_SYSTEM_PYTHON) +
                                  " -c \"import json; d=json.load(open('" + json_file().string() +
                                  "')); print(d.get('framing'), d['pattern_size'])\"",
                              &report),
                  0)
            << report;
        EXPECT_EQ(report, std::string(c.stored) + " [8, 14]\n");

        CameraCalibration reloaded(config());
        ASSERT_TRUE(reloaded.is_calibrated());
        EXPECT_EQ(reloaded.framing, c.framing);
        ASSERT_TRUE(reloaded.save_calibration());
        EXPECT_EQ(read_file(json_file()), written);
        const cv::Mat& frame = letter_photos()[0].image;
        EXPECT_EQ(
            cv::norm(reloaded.undistort_image(frame), engine.undistort_image(frame), cv::NORM_INF),
            0.0);
    }
}

}  // namespace
}  // namespace orvelle::testing
