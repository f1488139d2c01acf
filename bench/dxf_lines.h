#pragma once

#include <filesystem>
#include <map>
#include <opencv2/core/types.hpp>
#include <string>
#include <vector>

namespace orvelle::bench {

// The LINE entities of a DXF file, by layer: the start and end of each line
// in drawing units. Enough to measure what the exporter wrote.
struct DxfLine {
    cv::Point2d start;
    cv::Point2d end;
};
std::map<std::string, std::vector<DxfLine>> read_dxf_lines(const std::filesystem::path& path);

}  // namespace orvelle::bench
