#pragma once

#include <cstdint>
#include <filesystem>
#include <opencv2/core.hpp>
#include <optional>
#include <string>

namespace orvelle {

// What tells one version of a file from the next without reading it.
struct FileStamp {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified;
    bool operator==(const FileStamp&) const = default;
};

// The file's stamp now, or nullopt when it cannot be looked at.
std::optional<FileStamp> stamp_of(const std::string& path);

// The decoded picture of the static view, kept while it is shown so that zoom
// and pan steps need not decode a 16 MP file again. It stands for its file
// only while the file keeps the stamp it had when it was read.
class ShownPicture {
  public:
    void keep(std::string path, FileStamp stamp, cv::Mat picture);
    // The kept picture when it is of this file and the file is unchanged
    // since; else null.
    const cv::Mat* picture_of(const std::string& path) const;
    void clear();

  private:
    std::string path_;
    FileStamp stamp_;
    cv::Mat picture_;
};

}  // namespace orvelle
