#pragma once

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace orvelle {

// The images opened last, newest first, as UTF-8 paths; kept in the
// application preferences for File > Open Recent.
class RecentImages {
  public:
    static constexpr std::size_t kMaxEntries = 8;

    // Puts the path first; an entry already in the list moves rather than
    // repeats, and the oldest beyond the limit drop off.
    void add(const std::string& path);
    const std::vector<std::string>& paths() const { return paths_; }

    nlohmann::ordered_json to_json() const;
    // Takes the strings of a JSON array, in order, skipping anything else and
    // repeats, up to the limit. False when `value` is not an array (the list
    // is then left empty).
    bool read_json(const nlohmann::ordered_json& value);

  private:
    std::vector<std::string> paths_;
};

}  // namespace orvelle
