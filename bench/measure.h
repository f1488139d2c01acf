#pragma once

#include <map>
#include <opencv2/core/types.hpp>
#include <string>
#include <vector>

#include "dxf_lines.h"

namespace orvelle::bench {

// What a dimension spans: the part's material from outside to outside, an
// opening in it, or the distance between two centres (which no edge bias moves).
enum class DimensionKind { outer, opening, position };

// One measured dimension of a part, in inches.
struct Dimension {
    std::string name;
    double truth = 0.0;
    double measured = 0.0;
    DimensionKind kind = DimensionKind::outer;
};

// Dimensions of the 4 x 2 inch plate (outline, hole, slot, their distance)
// and of the 10 x 6 inch L from the lines the exporter wrote. Edges are
// taken as the median position of the outline's points along a straight
// stretch, so single noisy points do not decide.
std::vector<Dimension> measure_plate(const std::map<std::string, std::vector<DxfLine>>& layers);
std::vector<Dimension> measure_l_shape(const std::map<std::string, std::vector<DxfLine>>& layers);

}  // namespace orvelle::bench
