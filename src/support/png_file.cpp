/*
 * Encodes the whole picture in memory first and hands the finished bytes to the atomic writer, so
 * an encoding failure ends before the target path is touched.
 */
#include "support/png_file.h"

#include <opencv2/imgcodecs.hpp>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "support/atomic_file.h"

namespace orvelle {

void write_png(const std::filesystem::path& path, const cv::Mat& picture) {
    std::vector<uchar> encoded;
    bool ok = false;
    try {
        ok = cv::imencode(".png", picture, encoded);
    } catch (const cv::Exception& error) {
        throw std::runtime_error("Could not encode " + path.string() + ": " + error.what());
    }
    // imencode can also report failure by returning false, so both kinds end as a
    // std::runtime_error.
    if (!ok) throw std::runtime_error("Could not encode " + path.string() + " as PNG");
    write_file_atomically(
        path, std::string_view(reinterpret_cast<const char*>(encoded.data()), encoded.size()));
}

}  // namespace orvelle
