#pragma once

#include "processing/subpixel_contour.h"

namespace orvelle {

// How far the middle-level crossing of a blurred sharp corner lies inside
// its vertex, along the bisector, in pixels: for a corner of `interior`
// radians (between 0 and pi, measured in the region that is convex there)
// blurred by a Gaussian of width `blur` pixels. 0.77 blur for a square
// corner, more for an acute one.
double blurred_corner_cut(double interior, double blur);

// Puts back the vertices the blur rounded off. Wherever two straight
// stretches of the closed contour meet at an angle between about 20 and 160
// degrees (either sense: outer and concave corners alike) and the curved
// stretch between them comes no closer to their intersection than a sharp
// corner blurred by `blur` pixels would, the curved stretch is replaced by
// that intersection. A short flat face between two sides (a chamfer too
// short to be a side itself) gets both its corners back the same way. A bend
// that stays farther off is a real rounding (a fillet) and is left as it is.
// Points elsewhere keep their place and order. `blur` holds the blur width
// measured at each point; each corner is judged by the widths on its own
// sides near it, as focus and lens blur change across the frame.
SubpixelContour restore_corners(const SubpixelContour& contour, const std::vector<double>& blur);

// The same, where `contour` had its bends corrected for the blur and
// `located` holds its points as located, one for one: a chamfer's short
// face, which that correction pushes off, is fitted on those instead,
// against the blurred chamfer's own shape. Without them (a contour moved
// since it was located) the corrected points are used as they are.
SubpixelContour restore_corners(const SubpixelContour& contour, const std::vector<double>& blur,
                                const SubpixelContour& located);

// The same with one blur width for the whole contour.
SubpixelContour restore_corners(const SubpixelContour& contour, double blur);

}  // namespace orvelle
