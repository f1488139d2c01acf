#include "app/background_write.h"

#include "support/png_file.h"

namespace orvelle {

void write_png_while_painting(const std::filesystem::path& path, const cv::Mat& picture) {
    run_while_painting([&] { write_png(path, picture); });
}

}  // namespace orvelle
