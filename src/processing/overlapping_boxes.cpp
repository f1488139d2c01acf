/*
 * Joins overlapping boxes pair by pair and restarts the scan after each join, because the grown
 * box may now reach boxes it missed before.
 */
#include "processing/overlapping_boxes.h"

#include <cstddef>

namespace orvelle {

std::vector<cv::Rect> merge_overlapping(std::vector<cv::Rect> boxes) {
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < boxes.size() && !merged; ++i) {
            for (std::size_t j = i + 1; j < boxes.size() && !merged; ++j) {
                // Boxes that only touch along an edge have an empty intersection and stay apart.
                if ((boxes[i] & boxes[j]).empty()) continue;
                boxes[i] |= boxes[j];
                boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(j));
                merged = true;
            }
        }
    }
    return boxes;
}

}  // namespace orvelle
