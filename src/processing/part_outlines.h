#pragma once

#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "processing/measured_dimensions.h"
#include "processing/outline_fit.h"
#include "processing/subpixel_contour.h"

namespace orvelle {

// One part of the drawing in inches (Y up): its outline and the holes
// nested directly inside it, each fitted with lines, arcs and circles.
struct PartOutline {
    int number = 0;  // 1 for the first part in reading order
    OutlineShape outline;
    std::vector<OutlineShape> holes;
};

struct OutlineOptions {
    double tolerance =
        kDefaultOutlineTolerance;  // inches between the fitted geometry and the contour
};

// Groups the picture's contours into parts (reading order), converts them to
// inches with the scale, flips Y exactly as the line drawing does (the
// lowest point of all contours at y = 0) and fits each contour. Throws std::invalid_argument for a
// scale or tolerance that is not positive and finite.
std::vector<PartOutline> fit_part_outlines(const SubpixelContourList& contours,
                                           const MeasurementScale& scale,
                                           const OutlineOptions& options);

// The part moved so that its outline's box starts at (0, 0).
PartOutline at_origin(PartOutline part);

// Layer names that select a part with its holes by prefix.
std::string part_layer(int part);
std::string hole_layer(int part, int hole);

// What a closed-outline drawing holds.
struct OutlineStatistics {
    int parts = 0;
    int contours = 0;
    int polylines = 0;  // closed lines-and-arcs outlines
    int circles = 0;
    int lines = 0;  // straight pieces inside the polylines
    int arcs = 0;   // arc pieces inside the polylines
    std::vector<std::string> files;
    // Holes an offset closed, "part 1, hole 2", left out of the drawing.
    std::vector<std::string> vanished_holes;

    void add(const std::vector<PartOutline>& parts);
};

}  // namespace orvelle
