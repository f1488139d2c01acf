#pragma once

#include <filesystem>
#include <string>

namespace orvelle {

// The one-page ChArUco board PDF for `paper_size` ("tabloid", any other name
// the letter board): the checkerboard of the same paper with a marker in
// every white square, centred on the sheet. Throws std::runtime_error on
// failure.
void write_charuco_pattern(const std::filesystem::path& file, const std::string& paper_size);

}  // namespace orvelle
