#pragma once

#include <map>
#include <string>
#include <vector>

#include "spread_scene.h"

namespace orvelle::bench {

// The worst figures of a drawing of the spread parts: sizes (largest and
// sum of |error|), cut per corner kind, fillet radius, and whether a part
// was not found.
struct Worst {
    double size = 0, size_sum = 0, radius = 0, stray = 0;
    int sizes = 0;
    std::map<std::string, double> cut;
    bool missing = false;
};

Worst worst_of(const std::vector<PartFigures>& figures);

// Each part's worst size and cut, its cut per corner and its size errors.
void print_spread(const char* style, const std::vector<PartFigures>& figures);

// The summary rows' column heads.
void print_worst_header();

// One summary row: mean and worst size, worst cut per corner kind, radius,
// stray.
void print_worst_row(const char* board, const char* style, const Worst& w);

}  // namespace orvelle::bench
