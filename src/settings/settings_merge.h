#pragma once

#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

namespace orvelle {

// The keys of the settings record whose value on disk now differs from the
// one this program last read or wrote (`seen`): another program saved them
// meanwhile. Keys the record does not have are left out (the writer keeps
// them anyway); the perspective keys count as one and are all named when
// one of them changed.
std::vector<std::string> settings_changed_on_disk(const nlohmann::ordered_json& seen,
                                                  const nlohmann::ordered_json& on_disk);

// `current` with the values of `keys` as they are `on_disk` (null where the
// disk lacks one).
nlohmann::ordered_json with_keys_from(nlohmann::ordered_json current,
                                      const nlohmann::ordered_json& on_disk,
                                      std::span<const std::string> keys);

}  // namespace orvelle
