#pragma once

#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "processing/board_photo.h"

namespace orvelle::testing {

// The plate lying square on the board under a tilted camera: the board plane
// (100 px/inch) is seen through a homography, a 7 x 5 inch reference
// rectangle around the plate gives the perspective correction, and the light
// falls off toward the frame's corners. Blur and sensor noise as a camera's.
struct TiltedPlateScene {
    static constexpr double kBoardPixelsPerInch = 100;
    static constexpr double kRectWidth = 7;
    static constexpr double kRectHeight = 5;
    cv::Size photo_size{900, 700};

    // The rectangle's corners on the board (board pixels): top-left first.
    static std::vector<cv::Point2d> board_rectangle() {
        return {{100, 100}, {800, 100}, {800, 600}, {100, 600}};
    }
    // Where the tilted camera puts them.
    static std::vector<cv::Point2d> photo_rectangle() {
        return {{122.4, 88.7}, {786.1, 112.3}, {768.9, 611.6}, {95.2, 583.8}};
    }
    static cv::Matx33d board_to_photo() {
        std::vector<cv::Point2f> from, to;
        for (const cv::Point2d& p : board_rectangle()) from.emplace_back(p);
        for (const cv::Point2d& p : photo_rectangle()) to.emplace_back(p);
        return cv::Matx33d(cv::getPerspectiveTransform(from, to));
    }
    // The plate's lower-left corner on the board, in board pixels.
    static Placement plate_on_board() { return Placement{{260.0, 460.0}, 0.0, 100, 100}; }

    cv::Mat photo() const {
        const cv::Matx33d h = board_to_photo();
        std::vector<std::vector<cv::Point2d>> polygons;
        for (const std::vector<cv::Point2d>& board : DrawnPlate::in_pixels(plate_on_board())) {
            std::vector<cv::Point2d> seen;
            cv::perspectiveTransform(board, seen, h);
            polygons.push_back(seen);
        }
        cv::Mat photo = board_photo(photo_size, polygons, 1.0, 3.0, 11);
        darken_toward_corners(photo, 0.25);
        return photo;
    }
};

}  // namespace orvelle::testing
