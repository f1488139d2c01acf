// Lens calibration from ChArUco photographs (boards partly outside the frame
// included) and from checkerboards at the frame's edge, against the known
// lens the photographs were rendered with.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "calibration/board_search.h"
#include "calibration/calibration.h"
#include "fakes/temp_home.h"
#include "lens_sets.h"
#include "patterns/charuco_board.h"

namespace orvelle::testing {
namespace {

namespace fs = std::filesystem;

const TestLens kLens;
const PrintedBoard kCharucoLetter{7, 9, true};

// Pixel coordinates run from 0 to size - 1: in a frame 100 pixels wide, x = 99 is still inside and
// x = 99.5 is not.
bool inside_frame(const cv::Point2f& point) {
    return point.x >= 0 && point.y >= 0 && point.x <= kLens.frame.width - 1 &&
           point.y <= kLens.frame.height - 1;
}

// Calibrates while the engine's printed progress is captured and dropped. The engine comes in by
// reference, so the caller can inspect the model it holds afterwards.
CalibrationResult calibrate_quietly(CameraCalibration& engine,
                                    const std::vector<CalibrationItem>& photos) {
    StdoutCapture out;
    return engine.calibrate(photos);
}

TEST(CharucoSearchTest, CornersOfAPartlyVisibleBoardAreFoundByTheirNumbers) {
    // The board reaches out of the top-left corner of the frame.
    const BoardPhoto photo = charuco_view(kLens, charuco_reaching_poses()[0], 3);
    int outside = 0;
    for (const cv::Point2f& corner : photo.corners) outside += !inside_frame(corner);
    // Guards the fixture, not the search: if the pose or the lens changed so that the board fitted
    // the frame, the test would no longer cover partly visible boards.
    ASSERT_GT(outside, 8) << "the pose must put part of the board outside";

    const std::optional<CharucoSighting> sighting =
        find_charuco(photo.image, kMinimumCharucoCorners);
    ASSERT_TRUE(sighting.has_value());
    EXPECT_EQ(charuco_targets()[sighting->target_index].name, "letter");
    EXPECT_GE(sighting->ids.size(), 10u);
    // Corners beyond the frame cannot be seen, so reporting more than the visible ones would mean
    // invented positions. With 48 corners and 9 of them outside, at most 39 may come back.
    EXPECT_LE(sighting->ids.size(), photo.corners.size() - static_cast<std::size_t>(outside));
    for (std::size_t i = 0; i < sighting->ids.size(); ++i) {
        // The id is the corner's index in the rendered list. The range is asserted first, because
        // the comparison below uses the id as an index, and a position that belongs to another
        // corner would miss the 0.3 pixel limit.
        const int id = sighting->ids[i];
        ASSERT_GE(id, 0);
        ASSERT_LT(id, static_cast<int>(photo.corners.size()));
        EXPECT_LT(cv::norm(sighting->corners[i] - photo.corners[static_cast<std::size_t>(id)]), 0.3)
            << "corner " << id;
    }
}

// With a minimum of only four corners, a handful of false matches would be enough to make this
// test fail.
TEST(CharucoSearchTest, ACheckerboardOrAnEmptyBoardIsNoCharucoBoard) {
    EXPECT_FALSE(find_charuco(letter_view(kLens, well_spread_poses()[8], 1).image, 4));
    EXPECT_FALSE(find_charuco(empty_light_board(kLens), 4));
}

TEST(CharucoCalibrationTest, TwelvePhotosReachingIntoTheCornersGiveTheLensClosely) {
    TempDir folder;
    std::vector<CalibrationItem> photos;
    int partly_outside = 0;
    for (std::size_t i = 0; i < charuco_reaching_poses().size(); ++i) {
        const BoardPhoto photo =
            charuco_view(kLens, charuco_reaching_poses()[i], static_cast<int>(i) + 1);
        // any_of yields a bool, so each photograph adds at most one, however many of its corners
        // lie outside.
        partly_outside += std::any_of(photo.corners.begin(), photo.corners.end(),
                                      [](const cv::Point2f& c) { return !inside_frame(c); });
        photos.emplace_back(photo.image);
    }
    ASSERT_GE(partly_outside, 8);

    CameraCalibration engine(folder.path() / "config");
    const CalibrationResult result = calibrate_quietly(engine, photos);
    ASSERT_TRUE(result.success) << result.message;
    // All twelve photographs must count, although at least eight of them show only a part of the
    // board.
    EXPECT_EQ(result.quality->views_used(), 12) << result.message;
    EXPECT_EQ(engine.target, CalibrationTarget::charuco);
    EXPECT_EQ(engine.pattern_size, cv::Size(6, 8));
    EXPECT_NE(result.message.find("Pattern: LETTER CHARUCO (6×8 corners)"), std::string::npos)
        << result.message;
    EXPECT_LT(true_remaining_error(kLens, *engine.camera_matrix, *engine.dist_coeffs), 0.3);

    // The record names the target, and a new engine reads it back.
    std::ifstream file(engine.calibration_file());
    // Parsed here with the JSON library directly, so the stored field is checked without relying
    // on the engine's own loader.
    const nlohmann::json record = nlohmann::json::parse(file);
    EXPECT_EQ(record.at("target"), "charuco");
    EXPECT_EQ(record.at("pattern_size"), nlohmann::json::array({6, 8}));
    CameraCalibration reloaded(folder.path() / "config");
    EXPECT_EQ(reloaded.target, CalibrationTarget::charuco);
}

TEST(CharucoCalibrationTest, TheBoardOfTheFirstPhotographDecides) {
    // Plain checkerboards among ChArUco photographs do not count: their
    // corners have no numbers.
    std::vector<CalibrationItem> photos;
    for (int i = 0; i < 4; ++i)
        photos.emplace_back(charuco_view(kLens, well_spread_poses()[i], i + 1).image);
    // The checkerboard comes last, after a ChArUco board has settled the target, and is therefore
    // listed as showing no board.
    photos.emplace_back(letter_view(kLens, well_spread_poses()[8], 9).image);
    TempDir folder;
    CameraCalibration engine(folder.path() / "config");
    const CalibrationResult result = calibrate_quietly(engine, photos);
    ASSERT_TRUE(result.success) << result.message;
    EXPECT_EQ(engine.target, CalibrationTarget::charuco);
    EXPECT_EQ(result.quality->views_used(), 4);
    // Pictures handed over in memory have no file name, so the record names them by their
    // position, counted from 1.
    EXPECT_EQ(result.quality->no_board, std::vector<std::string>{"image 5"});
}

TEST(CheckerboardEdgeTest, BoardsWhoseOuterCornersTouchTheFrameEdgeAreFound) {
    for (std::size_t i = 0; i < edge_hugging_poses().size(); ++i) {
        SCOPED_TRACE(i);
        const BoardPhoto photo = letter_view(kLens, edge_hugging_poses()[i], int(i) + 1);
        const std::optional<BoardMatch> match = search_board(photo.image, {cv::Size(6, 8)});
        ASSERT_TRUE(match.has_value());
        EXPECT_LT(corner_error(match->corners, photo.corners), 0.3);
    }
}

TEST(CheckerboardEdgeTest, PartOfABoardReadsNotWhollyInViewAndNoBoardStaysNoBoard) {
    // The board half out of the frame's left side; then the bare light board.
    const BoardPhoto half = letter_view(kLens, {{0.0, 0.0, 0.0}, -7.5, 0.0, 12}, 5);
    // The whole-board search has to fail first; only then does the partial check decide between
    // "not wholly in view" and "no board".
    ASSERT_FALSE(search_board(half.image, {cv::Size(6, 8)}));
    EXPECT_TRUE(shows_part_of_board(half.image));
    EXPECT_FALSE(shows_part_of_board(empty_light_board(kLens)));

    TempDir folder;
    const fs::path half_file = folder.path() / "half.png";
    const fs::path empty_file = folder.path() / "empty.png";
    cv::imwrite(half_file.string(), half.image);
    cv::imwrite(empty_file.string(), empty_light_board(kLens));
    // The two unusable photographs stand first, so the run must get past them before it meets the
    // board that settles the pattern.
    std::vector<std::string> paths{half_file.string(), empty_file.string()};
    for (std::size_t i = 0; i < 4; ++i) {
        const fs::path file = folder.path() / ("board_" + std::to_string(i) + ".png");
        cv::imwrite(file.string(), letter_view(kLens, well_spread_poses()[i], int(i) + 1).image);
        paths.push_back(file.string());
    }
    CameraCalibration engine(folder.path() / "config");
    std::string printed;
    CalibrationResult result;
    {
        StdoutCapture out;
        result = engine.calibrate(paths);
        printed = out.take();
    }
    ASSERT_TRUE(result.success) << result.message;
    EXPECT_EQ(result.quality->not_wholly_in_view, std::vector<std::string>{"half.png"});
    EXPECT_EQ(result.quality->no_board, std::vector<std::string>{"empty.png"});
    EXPECT_NE(result.message.find("Used 4 of 6 photographs; board not wholly in view in: "
                                  "half.png; no board found in: empty.png"),
              std::string::npos)
        << result.message;
    // Position 0 requires the output to start with the two skip lines, in the order of the paths
    // and before any detection is announced.
    EXPECT_EQ(printed.rfind("  Image skipped: board not wholly in view ✗\n"
                            "  Image skipped: Pattern not found ✗\n",
                            0),
              0u)
        << printed;

    // With no whole board at all the failure names the partly visible photo.
    CameraCalibration none(folder.path() / "config2");
    StdoutCapture out;
    // The vector type is spelled out because calibrate also accepts a list of calibration items.
    const CalibrationResult failed =
        none.calibrate(std::vector<std::string>{half_file.string(), empty_file.string()});
    EXPECT_FALSE(failed.success);
    EXPECT_NE(failed.message.find("Board not wholly in view in: half.png."), std::string::npos)
        << failed.message;
}

// Views whose inner corners all show while the frame's edges cut off outer
// squares: beside the frame's left and right edges, its top and bottom and
// a corner.
const std::vector<BoardPose>& cut_board_poses() {
    static const std::vector<BoardPose> poses{
        {{0.0, 0.0, 0.0}, -4.9, 0.0, 12},     {{0.05, 0.1, 0.1}, 4.9, 0.3, 12},
        {{0.0, 0.0, 0.0}, 0.0, -1.9, 12},     {{-0.1, 0.0, -0.1}, 0.4, 1.9, 12},
        {{0.1, -0.1, 0.0}, -4.8, -1.7, 12.5},
    };
    return poses;
}

TEST(CheckerboardEdgeTest, BoardsWhoseOuterSquaresTheFrameCutsOffAreUsed) {
    std::vector<CalibrationItem> items;
    for (std::size_t i = 0; i < cut_board_poses().size(); ++i) {
        SCOPED_TRACE(i);
        const BoardPhoto photo = letter_view(kLens, cut_board_poses()[i], int(i) + 1);
        // The whole-board detector needs the outer squares; the photo still
        // shows every inner corner, at least 10 px inside the frame.
        for (const cv::Point2f& corner : photo.corners) {
            // The smaller coordinate covers the left and top edges at once. On the other sides the
            // last pixel is width - 1, so width - 11 leaves the same margin of 10 pixels.
            ASSERT_GT(std::min(corner.x, corner.y), 10.0f);
            ASSERT_LT(corner.x, kLens.frame.width - 11.0f);
            ASSERT_LT(corner.y, kLens.frame.height - 11.0f);
        }
        const std::optional<std::vector<cv::Point2f>> corners =
            search_cut_board(photo.image, cv::Size(6, 8));
        ASSERT_TRUE(corners.has_value());
        EXPECT_LT(corner_error(*corners, photo.corners), 0.15);
        items.emplace_back(photo.image);
    }
    // Part of the inner corners only; then spread whole boards.
    const BoardPhoto half = letter_view(kLens, {{0.0, 0.0, 0.0}, -7.5, 0.0, 12}, 5);
    // Some inner corners lie outside the frame here, and a cut board is accepted only when the
    // full 6 by 8 grid can be found.
    EXPECT_FALSE(search_cut_board(half.image, cv::Size(6, 8)));
    items.emplace_back(half.image);
    for (const std::size_t i : {0u, 3u, 6u, 9u})
        items.emplace_back(letter_view(kLens, well_spread_poses()[i], int(i) + 20).image);

    TempDir folder;
    CameraCalibration engine(folder.path() / "config");
    const CalibrationResult result = calibrate_quietly(engine, items);
    ASSERT_TRUE(result.success) << result.message;
    // Five cut boards, one half board and four whole ones make ten items. Only the half board, the
    // sixth, drops out, which leaves nine.
    EXPECT_EQ(result.quality->views_used(), 9) << result.message;
    EXPECT_EQ(result.quality->not_wholly_in_view, std::vector<std::string>{"image 6"});
    EXPECT_LT(true_remaining_error(kLens, *engine.camera_matrix, *engine.dist_coeffs), 0.3);
}

// Accepting the inner grid would pass a tabloid board off as a letter board, so the search must
// notice that the pattern goes on beyond the 6 by 8 corners. The same picture searched for 8 by 14
// shows that the board itself can be found.
TEST(CheckerboardEdgeTest, PartOfALargerBoardIsNoCutBoardOfTheSmallerSize) {
    // The tabloid board's middle holds a grid of 6 x 8 inner corners.
    const BoardPhoto tabloid =
        photograph_centred(kLens.frame, PrintedBoard{9, 15}, 0.85, -3.0, Lighting{});
    EXPECT_FALSE(search_cut_board(tabloid.image, cv::Size(6, 8)));
    EXPECT_TRUE(search_cut_board(tabloid.image, cv::Size(8, 14)));
}

// The same photographs through OpenCV alone: the grid detector that copes
// with boards at the frame's edge, and the plain calibration.
double opencv_only_error(const std::vector<cv::Mat>& photos) {
    std::vector<std::vector<cv::Point3f>> objects;
    std::vector<std::vector<cv::Point2f>> images;
    std::vector<cv::Point3f> board;
    // Board points are listed row by row, six to a row, to match the order in which OpenCV returns
    // corners for a 6 by 8 pattern. Entry 13, for example, is i = 1, j = 2. A different order
    // would pair corners with the wrong points.
    for (int j = 0; j < 8; ++j) {
        for (int i = 0; i < 6; ++i) board.emplace_back(float(i), float(j), 0.0f);
    }
    for (const cv::Mat& photo : photos) {
        cv::Mat grey;
        cv::cvtColor(photo, grey, cv::COLOR_BGR2GRAY);
        std::vector<cv::Point2f> corners;
        // A photograph without a full grid is left out of both lists, which must stay equally long
        // because calibrateCamera pairs them by index.
        if (!cv::findChessboardCornersSB(grey, cv::Size(6, 8), corners)) continue;
        objects.push_back(board);
        images.push_back(corners);
    }
    cv::Mat matrix;
    cv::Mat coeffs;
    // The rotation and translation of each view are not needed, so both outputs are discarded.
    cv::calibrateCamera(objects, images, kLens.frame, matrix, coeffs, cv::noArray(), cv::noArray());
    return true_remaining_error(kLens, matrix, coeffs);
}

TEST(CheckerboardEdgeTest, TheLensIsAsGoodAsOpenCVsOwnFromTheSamePhotos) {
    // Six views at the edges, five spread ones and one half out of the frame.
    std::vector<cv::Mat> photos;
    for (std::size_t i = 0; i < edge_hugging_poses().size(); ++i)
        photos.push_back(letter_view(kLens, edge_hugging_poses()[i], int(i) + 1).image);
    for (const std::size_t i : {0u, 3u, 6u, 9u, 11u})
        photos.push_back(letter_view(kLens, well_spread_poses()[i], int(i) + 20).image);
    photos.push_back(letter_view(kLens, {{0.0, 0.0, 0.0}, -7.5, 0.0, 12}, 40).image);
    std::vector<CalibrationItem> items(photos.begin(), photos.end());

    TempDir folder;
    CameraCalibration engine(folder.path() / "config");
    const CalibrationResult result = calibrate_quietly(engine, items);
    ASSERT_TRUE(result.success) << result.message;
    // Of the twelve photographs only the last, with the board half outside, is left out.
    EXPECT_EQ(result.quality->views_used(), 11) << result.message;
    const double ours = true_remaining_error(kLens, *engine.camera_matrix, *engine.dist_coeffs);
    const double theirs = opencv_only_error(photos);
    // A relative limit, so it follows the difficulty of the photographs: if OpenCV alone were off
    // by 0.10, the engine might be off by 0.15 at most.
    EXPECT_LE(ours, 1.5 * theirs) << ours << " against " << theirs;
}

}  // namespace
}  // namespace orvelle::testing
