#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "camera_scene.h"

namespace orvelle::bench {

// Scenes on the light board, in board inches (x right, y down).

// A 4 x 2 inch plate with its top-left corner at `at`: a 1 inch round hole
// centred 1 inch in from the left, and a 0.5 x 1.5 inch slot (round ends)
// lying along the plate, centred 2.9 inches in.
struct Plate {
    cv::Point2d at;
    static constexpr double width = 4.0, height = 2.0, hole_diameter = 1.0;
    static constexpr double slot_width = 0.5, slot_length = 1.5;
    static constexpr double hole_x = 1.0, slot_x = 2.9;
    bool dark(double x, double y) const;
};

// A 10 x 6 inch L: the full-width bottom leg 2.5 inches high, the left leg
// 3 inches wide, with its top-left corner at `at`.
struct LShape {
    cv::Point2d at;
    static constexpr double width = 10.0, height = 6.0, upright_width = 3.0, foot_height = 2.5;
    bool dark(double x, double y) const;
};

// The lit board with the part on it (dark where the part is).
Shade on_light_board(const Plate& plate);
Shade on_light_board(const LShape& shape);

// The perspective target: four dark dots of `radius` on the lit board at
// the corners of a width x height rectangle whose top-left is at `at`.
Shade target_dots(cv::Point2d at, double width, double height, double radius = 0.15);

// The letter calibration board: 7 x 9 one-inch squares centred on a
// white 8.5 x 11 inch sheet (top-left at the origin), on a grey table.
Shade letter_board();
// Photographs of the letter board at assorted angles and places, each wholly
// in view, as a careful user takes them, by a camera `height` inches above
// the board: the k-th with `exposure` whose seed is raised by k.
std::vector<cv::Mat> letter_board_photos(const Lens& lens, double height, int views, unsigned seed,
                                         const Exposure& exposure);
// Board corner (inner corner i across, j down) in sheet inches.
cv::Point2d letter_corner(int i, int j);

// A printed grid: dark lines `line` inches wide every `spacing` inches on
// a white sheet of the given size, top-left at the origin.
Shade grid_sheet(double width, double height, double spacing = 1.0, double line = 0.03);

}  // namespace orvelle::bench
