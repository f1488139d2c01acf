#pragma once

#include <filesystem>

namespace orvelle {

// A one-page PDF of exactly width x height inches holding a square grid of
// black 1-point lines every `spacing` inches from the bottom-left corner and
// a black dot of 0.2 inch radius centred on each page corner. Written beside
// the target and renamed over it. Throws std::invalid_argument for sizes or a
// spacing that are not positive (or would need an absurd number of lines),
// std::runtime_error when the file cannot be written.
void write_grid_pattern_pdf(const std::filesystem::path& path, double width_inches,
                            double height_inches, double spacing_inches);

}  // namespace orvelle
