#pragma once

#include <optional>
#include <string>
#include <vector>

#include "camera_scene.h"
#include "dxf_lines.h"

namespace orvelle::bench {

// A part of straight sides on the bed, in board inches (x right, y down):
// its outline and openings as polygons, outline first. A rounded part also
// names its rounding's radius and the centres of its arcs.
struct FlatPart {
    std::string name;
    std::vector<std::vector<cv::Point2d>> polygons;
    double turn = 0;  // degrees the part lies turned on the bed
    double fillet = 0;
    std::vector<cv::Point2d> fillet_centres;
};

// The box of a polygon, and its area, positive when it runs clockwise on the
// board (y down).
cv::Rect2d box_of(const std::vector<cv::Point2d>& points);
double signed_area(const std::vector<cv::Point2d>& loop);

// Six parts spread over a bed of `size` whose top-left is at `at`, each
// turned a few degrees: a square in one corner of the bed, gussets with
// 30 and 34 degree tips, a plate with a rectangular opening (concave
// corners), a narrow strip and a square with 0.375 inch rounded corners;
// then plates with a window in each quarter of the bed and a plate with
// 0.05 and 0.125 inch chamfers (obtuse corners).
std::vector<FlatPart> spread_parts(cv::Point2d at, cv::Size2d size, double fillet = 0.375);

// Where the parts lie on the board: a board point is on their material when
// it is inside an outline and in none of its openings.
class Footprint {
  public:
    explicit Footprint(std::vector<FlatPart> parts);
    bool covers(double x, double y) const;

  private:
    std::vector<FlatPart> parts_;
    std::vector<cv::Rect2d> boxes_;                       // of each outline
    std::vector<std::vector<cv::Rect2d>> opening_boxes_;  // of each part's openings
};

// The bare board's shade: its light falls off with the square of the
// distance from the bed's middle until the board is `falloff` darker (as a
// share of its grey) at the bed's corners.
class BoardLight {
  public:
    BoardLight(cv::Point2d at, cv::Size2d size, double falloff);
    float operator()(double x, double y) const;

  private:
    cv::Point2d middle_;
    double corner_squared_;
    double falloff_;
};

// The board with the parts on it, lit as BoardLight.
Shade on_uneven_board(const std::vector<FlatPart>& parts, cv::Point2d at, cv::Size2d size,
                      double falloff);

// What a drawing of the spread parts shows of one part, against the truth.
struct PartFigures {
    std::string name;
    std::vector<double> size_errors;        // box width, height of each contour, inches
    std::vector<double> sizes;              // the measured ones, same order
    std::vector<double> corner_cuts;        // true vertex to the drawn outline, inches
    std::vector<const char*> corner_kinds;  // "square", "acute", "obtuse" or "concave"
    std::optional<double> radius_error;     // largest over the rounded corners, inches
    // Largest distance of a drawn point from the true outline, inches: a
    // spur, or a corner drawn where the part has a chamfer.
    double stray = 0;
    bool found = false;
};

// Finds each part's contours among the drawing's layers (one contour a
// layer, drawing Y up) by their size and measures them. The drawing may sit
// anywhere: each part is placed on its truth by its outline's centroid.
std::vector<PartFigures> measure_spread(const DxfLayers& layers,
                                        const std::vector<FlatPart>& parts);

}  // namespace orvelle::bench
