#pragma once

#include <filesystem>
#include <opencv2/core.hpp>

namespace orvelle {

// Writes the picture as PNG through a temporary file beside `path`, so a
// full disk or a removed folder leaves no half-written picture behind.
// Throws std::runtime_error naming the file on failure.
void write_png(const std::filesystem::path& path, const cv::Mat& picture);

}  // namespace orvelle
