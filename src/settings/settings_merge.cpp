/*
 * Compares two JSON states of the settings record key by key and copies chosen keys from one state
 * into another. The names settings_changed_on_disk returns can go straight to with_keys_from. Both
 * read through value_of, which makes a missing key and a stored null the same.
 */
#include "settings/settings_merge.h"

#include <algorithm>

#include "settings/settings_record.h"

namespace orvelle {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kPerspectiveKeys[] = {"perspective_matrix", "perspective_size",
                                            "perspective_px_per_inch"};

bool is_perspective_key(const std::string& key) {
    return std::find(std::begin(kPerspectiveKeys), std::end(kPerspectiveKeys), key) !=
           std::end(kPerspectiveKeys);
}

Json value_of(const Json& record, const std::string& key) {
    if (!record.is_object()) return nullptr;
    const auto found = record.find(key);
    return found == record.end() ? Json(nullptr) : *found;
}

}  // namespace

std::vector<std::string> settings_changed_on_disk(const Json& seen, const Json& on_disk) {
    std::vector<std::string> changed;
    bool perspective = false;
    for (const SettingField& field : settings_fields()) {
        const std::string key = field.key;
        // JSON numbers compare by value, so 100 against 100.0 is no change.
        if (value_of(seen, key) == value_of(on_disk, key)) continue;
        if (is_perspective_key(key)) {
            perspective = true;
        } else {
            changed.push_back(key);
        }
    }
    // A density going from 100 to 200 alone names all three keys, so a merge cannot pair one
    // warp's matrix with another's size.
    if (perspective)
        changed.insert(changed.end(), std::begin(kPerspectiveKeys), std::end(kPerspectiveKeys));
    return changed;
}

Json with_keys_from(Json current, const Json& on_disk, std::span<const std::string> keys) {
    for (const std::string& key : keys) current[key] = value_of(on_disk, key);
    return current;
}

}  // namespace orvelle
