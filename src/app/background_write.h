#pragma once

#include <filesystem>
#include <functional>
#include <opencv2/core.hpp>

namespace orvelle {

// Runs `work` on a worker thread while this thread keeps painting its
// windows; returns once it is done. User input waits until then, as it
// would for work on this thread, so no command can start on half-done
// state. Throws what the work threw.
void run_while_painting(const std::function<void()>& work);

// Writes the picture as a PNG file the same way.
void write_png_while_painting(const std::filesystem::path& path, const cv::Mat& picture);

}  // namespace orvelle
