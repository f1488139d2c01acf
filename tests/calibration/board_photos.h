#pragma once

#include <filesystem>
#include <opencv2/core.hpp>
#include <vector>

namespace orvelle::testing {

// Grey levels of a photograph of a printed board lying on the light board.
struct Lighting {
    double light_board = 235.0;  // above 255 means clipped to 255
    double paper = 215.0;
    double ink = 40.0;
    double noise_sigma = 2.0;
    int seed = 1;
};

// A printed board of cols x rows one-unit squares with a one-square paper
// margin; its top-left outer board corner is the board-plane origin, x across
// and y down. The square at the top-left is black, as printed.
// With `charuco`, every white square holds its ArUco marker as printed on
// the program's ChArUco board of that size.
struct PrintedBoard {
    int cols = 7;
    int rows = 9;
    bool charuco = false;
};

struct BoardPhoto {
    cv::Mat image;                     // 8-bit BGR
    std::vector<cv::Point2f> corners;  // true inner corners, row by row
};

// Inner corner `id` of a board (row by row from the top-left) in board units.
cv::Point2f inner_corner(PrintedBoard board, int id);

// The board seen flat through `board_to_image` (board units to pixels), as a
// camera without lens distortion would see it; optics blur of one pixel.
BoardPhoto photograph_flat(cv::Size image_size, PrintedBoard board,
                           const cv::Matx33d& board_to_image, Lighting light);

// A board of the given size centred in the frame, `height_share` of the frame
// height tall, turned by `angle_degrees` and slightly tilted.
BoardPhoto photograph_centred(cv::Size image_size, PrintedBoard board, double height_share,
                              double angle_degrees, Lighting light);

// Five 800 x 600 photos of a 7 x 9 board, each centred, smaller and turned
// another way, written as board0.png ... board4.png in `folder`: enough
// for a lens calibration that succeeds.
std::vector<std::filesystem::path> write_five_centred_boards(const std::filesystem::path& folder);

// The board at pose (rvec, tvec) through a camera with matrix `camera` and
// five distortion coefficients.
BoardPhoto photograph_with_lens(cv::Size image_size, PrintedBoard board, const cv::Matx33d& camera,
                                const cv::Vec<double, 5>& distortion, const cv::Vec3d& rvec,
                                const cv::Vec3d& tvec, Lighting light);

// Largest distance between found corners and the truth, in the same order or
// reversed (OpenCV may start at either end of the board); infinity when the
// counts differ.
double corner_error(const std::vector<cv::Point2f>& found, const std::vector<cv::Point2f>& truth);

}  // namespace orvelle::testing
