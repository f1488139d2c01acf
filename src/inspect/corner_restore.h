#pragma once

#include "processing/outline_fit.h"

namespace orvelle {

// The shape with the corners the photo's blur rounded made sharp again:
// where two straight pieces at least `longest_bridge` * 3 long meet at 20
// degrees or more through pieces shorter than `longest_bridge` in all, those
// pieces give way to the lines' own meeting point. Rounding narrower than
// that is all a traced corner shows, so a real chamfer or fillet that small
// cannot be told from it and is taken for a sharp corner too.
OutlineShape restore_corners(const OutlineShape& shape, double longest_bridge);

}  // namespace orvelle
