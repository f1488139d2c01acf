#include "dxf_lines.h"

#include <fstream>
#include <stdexcept>

namespace orvelle::bench {

namespace {

std::string trimmed(std::string text) {
    const auto first = text.find_first_not_of(" \t\r");
    const auto last = text.find_last_not_of(" \t\r");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

}  // namespace

std::map<std::string, std::vector<DxfLine>> read_dxf_lines(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::map<std::string, std::vector<DxfLine>> lines;
    bool in_line = false;
    std::string layer;
    DxfLine line;
    const auto finish = [&] {
        if (in_line) lines[layer].push_back(line);
        in_line = false;
    };
    std::string code_text, value;
    while (std::getline(in, code_text) && std::getline(in, value)) {
        const int code = std::stoi(trimmed(code_text));
        value = trimmed(value);
        if (code == 0) {
            finish();
            in_line = value == "LINE";
            layer.clear();
            line = {};
            continue;
        }
        if (!in_line) continue;
        switch (code) {
            case 8:
                layer = value;
                break;
            case 10:
                line.start.x = std::stod(value);
                break;
            case 20:
                line.start.y = std::stod(value);
                break;
            case 11:
                line.end.x = std::stod(value);
                break;
            case 21:
                line.end.y = std::stod(value);
                break;
            default:
                break;
        }
    }
    finish();
    return lines;
}

}  // namespace orvelle::bench
