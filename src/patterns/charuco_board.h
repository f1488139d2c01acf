#pragma once

#include <cstddef>
#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <vector>

namespace orvelle {

// A printed ChArUco board: a checkerboard of one-inch squares with an ArUco
// marker in every white square, so each inner corner is known by its number
// and a board partly outside the frame still gives its corners. Board plane:
// origin at the top-left outer corner, x across, y down, one unit a square;
// the top-left square is black.
struct CharucoTarget {
    std::string name;  // the paper: "letter" or "tabloid"
    int cols = 0;      // squares across the page
    int rows = 0;      // squares down the page
    int first_id = 0;  // marker numbers first_id.. : the two boards never share one

    cv::Size inner_corners() const { return {cols - 1, rows - 1}; }
    int marker_count() const { return cols * rows / 2; }
};

// Letter then tabloid; the same square counts as the checkerboards.
const std::vector<CharucoTarget>& charuco_targets();

// The board printed on `paper_size` ("tabloid", anything else the letter).
const CharucoTarget& charuco_target_for(const std::string& paper_size);

// Side of a marker (with its black frame), in squares.
constexpr double kMarkerShare = 0.75;

// One marker with its frame as cells of (bits + 2) x (bits + 2), 0 black and
// 255 white, row 0 at the top; marker m is the board's m-th white square,
// counted row by row from the top-left.
cv::Mat charuco_marker_cells(const CharucoTarget& target, int marker);
// Top-left corner of marker m's square, board units.
cv::Point2d charuco_marker_square(const CharucoTarget& target, int marker);

// Board-plane position of inner corner `id` (row by row from the top-left).
cv::Point3f charuco_corner_point(const CharucoTarget& target, int id);

// The inner corners of one board seen in a photograph, refined to sub-pixel
// accuracy on the full image; only corners whose neighbouring markers were
// read are given, so part of the board may lie outside the frame.
struct CharucoSighting {
    std::size_t target_index = 0;  // into charuco_targets()
    std::vector<int> ids;
    std::vector<cv::Point2f> corners;
    int markers = 0;  // markers of that board read
};

// The board of `targets` with the most markers read in an 8-bit BGR (or grey)
// photograph, with at least `minimum_corners` corners; absent otherwise.
std::optional<CharucoSighting> find_charuco(const cv::Mat& image, int minimum_corners);

// Draws found corners with their numbers.
void draw_charuco_corners(cv::Mat& picture, const std::vector<cv::Point2f>& corners,
                          const std::vector<int>& ids);

}  // namespace orvelle
