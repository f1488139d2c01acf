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
using DxfLayers = std::map<std::string, std::vector<DxfLine>>;
DxfLayers read_dxf_lines(const std::filesystem::path& path);

// Every LINE, LWPOLYLINE (bulges included) and CIRCLE of a DXF file as
// short lines no longer than `step`, by layer, and how many entities of
// each kind the file holds.
struct DxfDrawing {
    DxfLayers layers;
    std::map<std::string, int> entities;
};
DxfDrawing read_dxf_drawing(const std::filesystem::path& path, double step);

}  // namespace orvelle::bench
