/*
 * Keeps one decoded picture with the size and modification time of its file, and hands it out only
 * while both still match on disk. The stamp given to keep should be taken before decoding, so that
 * a change during the read shows up as a mismatch.
 */
#include "app/shown_picture.h"

#include <utility>

#include "support/path_text.h"

namespace orvelle {

namespace fs = std::filesystem;

std::optional<FileStamp> stamp_of(const std::string& path) {
    const fs::path file = path_from_utf8(path);
    std::error_code error;
    FileStamp stamp;
    stamp.size = fs::file_size(file, error);
    if (error) return std::nullopt;
    stamp.modified = fs::last_write_time(file, error);
    if (error) return std::nullopt;
    return stamp;
}

void ShownPicture::keep(std::string path, FileStamp stamp, cv::Mat picture) {
    path_ = std::move(path);
    stamp_ = stamp;
    picture_ = std::move(picture);
}

const cv::Mat* ShownPicture::picture_of(const std::string& path) const {
    // An empty picture, as after clear(), means nothing is kept, so the old stamp may stay behind.
    if (picture_.empty() || path != path_) return nullptr;
    const std::optional<FileStamp> now = stamp_of(path);
    return now && *now == stamp_ ? &picture_ : nullptr;
}

void ShownPicture::clear() {
    path_.clear();
    picture_.release();
}

}  // namespace orvelle
