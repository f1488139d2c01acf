#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "camera_scene.h"
#include "spread_scene.h"

namespace orvelle::bench {

// The parts on the bed of `size` whose top-left is at `at`: six parts, four
// of them with holes (round ones and a rectangular opening), each turned a
// little.
std::vector<FlatPart> holed_parts(cv::Point2d at, cv::Size2d size);

// The photographs a shop brings from its fixed camera over the light board:
// the letter board in several places, the printed perspective target, and
// parts with holes on a board lit unevenly. The camera looks at the board's
// bed from above, a little tilted, through a barrel lens.
struct ShopSettings {
    cv::Size frame{1296, 972};
    double k1 = -0.25, k2 = 0.08;                    // lens distortion
    double tilt_x = 4.0, tilt_y = -3.0, roll = 1.0;  // camera pose, degrees
    // Inches above the bed's middle; the focal length follows the view.
    double camera_height = 20.0;
    double view_width = 18.5;  // inches of board across the frame's middle
    int views = 10;            // board photographs
    double falloff = 0.2;      // the board this much darker at the bed's corners
    double blur = 0.9, noise = 2.5;
    int supersample = 3;
    unsigned seed = 11;
    double thickness = 0;  // inches the parts stand; 0 for parts as thin as paper
    // The parts photographed, laid out on the bed as holed_parts is.
    std::function<std::vector<FlatPart>(cv::Point2d at, cv::Size2d size)> layout = holed_parts;
};

// One part's figures as a drawing of the bed shows them: the box of its
// outline (the bed's axes), and per hole its box and, for a round one,
// its diameter; inches.
struct TrueHole {
    double width = 0;
    double height = 0;
    std::optional<double> diameter;
};
struct TruePart {
    std::string name;
    double width = 0;
    double height = 0;
    double net_area = 0;
    std::vector<TrueHole> holes;
};

struct ShopPhotos {
    Lens lens;
    std::vector<cv::Mat> boards;  // 8-bit BGR, as the camera gives them
    cv::Mat target;
    cv::Mat parts;
    std::vector<TruePart> truth;   // the parts photo's parts
    std::vector<FlatPart> placed;  // the same parts where they lie, board inches
    cv::Point3d camera;            // centre of the target and parts view, board inches
};

// The target's frame is 16 x 10 inches; the parts lie within it. An empty
// target when poppler cannot render the printed target.
ShopPhotos shop_photos(const ShopSettings& settings);

// What a drawing of the bed shows of each part.
std::vector<TruePart> true_figures(const std::vector<FlatPart>& parts);

}  // namespace orvelle::bench
