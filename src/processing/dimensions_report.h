#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "processing/measured_dimensions.h"
#include "support/length_unit.h"

namespace orvelle {

// Machine-readable figures, lengths in `unit` and areas in its square
// (inches: "in", millimetres: "mm"; the scale stays in pixels per inch):
//   {"units": "in",
//    "origin": "outline_bounding_box_lower_left",
//    "scale": {"x_pixels_per_inch", "y_pixels_per_inch"},
//    "parts": [{"part": 1,
//               "outline": {contour figures},
//               "net_area",
//               "holes": [{"hole": 1, contour figures...,
//                          "centre": {"x", "y"}, "distance_from_corner"}],
//               "touches_border"}]}
// with contour figures {"contour", "width", "height", "area",
// "circle": null | {"centre": {"x", "y"}, "diameter"}}. Positions are in the
// part's frame named by "origin": X to the right, Y up, as in the drawing.
// Measured at a thickness, "thickness" follows "scale", every part has
// "openings_hidden_below" (the narrowest opening that still shows) and every
// hole "narrowed_by_height". Last, "fine_openings": [{"part", "at": {"x",
// "y"}, "width", "drawn", "drawing_pixels_per_inch"}], the openings too
// narrow to draw faithfully at this scale and the density that would.
nlohmann::ordered_json dimensions_to_json(const MeasuredDimensions& dimensions,
                                          LengthUnit unit = LengthUnit::inches);

// Lines for the window, one per part and one per hole:
//   "Part 1: 4.000 x 2.000 in, net area 7.12 sq in, 2 holes"
//   "Hole 1: dia 1.000 in at (1.000, 1.000)"
//   "Hole 2: 1.500 x 0.500 in at (2.500, 1.000)"
// A round outline reads "Part 1: dia 3.000 in, ..."; the area is the net one.
// In millimetres: "Part 1: 101.60 x 50.80 mm, net area 4593.5 sq mm, 2 holes".
// A part that reaches the picture's border ends ", cut by the picture's edge?".
// Measured at a thickness, one line after them for the widest opening any
// part's height may hide (the JSON has each part's):
//   "Openings narrower than 0.071 in may be hidden by the parts' height"
// and a hole its wall half hides ends ", partly hidden by the part's height".
// Last, one line per opening too narrow to draw (see fine_feature_text).
std::vector<std::string> dimensions_text(const MeasuredDimensions& dimensions,
                                         LengthUnit unit = LengthUnit::inches);

// The line that says what a part's height hides.
std::string hidden_openings_text(std::size_t part, double below, LengthUnit unit);

}  // namespace orvelle
