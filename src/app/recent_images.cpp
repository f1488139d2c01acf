/*
 * Keeps a short list of paths without repeats, newest first: add changes it during use, while
 * to_json and read_json carry it to and from the stored preferences in the same order.
 */
#include "app/recent_images.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace orvelle {

void RecentImages::add(const std::string& path) {
    if (path.empty()) return;
    std::erase(paths_, path);
    paths_.insert(paths_.begin(), path);
    if (paths_.size() > kMaxEntries) paths_.resize(kMaxEntries);
}

nlohmann::ordered_json RecentImages::to_json() const {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const std::string& path : paths_) list.push_back(path);
    return list;
}

bool RecentImages::read_json(const nlohmann::ordered_json& value) {
    paths_.clear();
    if (!value.is_array()) return false;
    for (const auto& item : value) {
        if (paths_.size() == kMaxEntries) break;
        if (!item.is_string()) continue;
        const std::string path = item.get<std::string>();
        // Of two equal paths the first is kept, which is the more recent one.
        if (path.empty() || std::ranges::find(paths_, path) != paths_.end()) continue;
        paths_.push_back(path);
    }
    return true;
}

}  // namespace orvelle
