#pragma once

#include <filesystem>
#include <opencv2/core.hpp>

namespace orvelle {

// Writes the picture as a PNG file on a worker thread while this thread
// keeps painting its windows; returns once the file is complete. User input
// waits until then, as it would for a write on this thread, so no command
// can start on a half-written file. Throws what the write threw.
void write_png_while_painting(const std::filesystem::path& path, const cv::Mat& picture);

}  // namespace orvelle
