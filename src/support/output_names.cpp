#include "support/output_names.h"

#include <set>

#include "support/text_case.h"

namespace orvelle {

std::vector<std::string> unique_drawing_names(const std::vector<std::string>& names) {
    // Every name an input has of its own is reserved first, so that "a_2"
    // given later keeps its name and a second "a" goes elsewhere.
    std::set<std::string> taken;
    std::vector<bool> own(names.size(), false);
    for (std::size_t i = 0; i < names.size(); ++i)
        own[i] = taken.insert(to_upper_ascii(names[i])).second;
    std::vector<std::string> unique;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (own[i]) {
            unique.push_back(names[i]);
            continue;
        }
        std::string name;
        for (int n = 2;; ++n) {
            name = names[i] + "_" + std::to_string(n);
            if (taken.insert(to_upper_ascii(name)).second) break;
        }
        unique.push_back(name);
    }
    return unique;
}

}  // namespace orvelle
