#pragma once

#include <optional>
#include <string>
#include <vector>

#include "processing/outline_fit.h"
#include "processing/part_outlines.h"

namespace orvelle {

// What an offset does where two pieces meet at an angle and the offset
// opens a gap between them: extend both until they meet, or round the gap
// with an arc about the corner.
enum class OffsetCorners { sharp, round };

struct OffsetOptions {
    // Inches; positive grows the material: outlines outward, holes inward.
    double distance = 0.0;
    OffsetCorners corners = OffsetCorners::sharp;
    // A sharp corner reaches at most this many times the distance from the
    // corner it comes from (a 29 degree point); a sharper one is rounded, so
    // that no corner runs out into a long spike and none comes closer than
    // the distance.
    double mitre_limit = 4.0;
};

// The region the closed `shape` encloses grown by `outward` (shrunk when
// negative), exactly: lines stay lines, an arc becomes an arc about the same
// centre, a circle a circle. The result runs the same way round as `shape`.
// Nothing when the region vanishes. Throws std::runtime_error when the
// offset would fold over itself (a neck narrower than twice the distance)
// instead of writing a wrong shape.
std::optional<OutlineShape> offset_shape(const OutlineShape& shape, double outward,
                                         OffsetCorners corners, double mitre_limit = 4.0);

struct OffsetParts {
    std::vector<PartOutline> parts;
    // "part 1, hole 2" for every hole the offset closed (left out of `parts`).
    std::vector<std::string> vanished_holes;
};

// Every part offset by `options`: its outline outward, its holes inward.
// Throws std::runtime_error naming the part when its outline vanishes or a
// shape folds over itself.
OffsetParts offset_parts(const std::vector<PartOutline>& parts, const OffsetOptions& options);

}  // namespace orvelle
