#include "support/unreadable_store.h"

#include <string>

#include "support/clock.h"

namespace orvelle {

namespace fs = std::filesystem;

fs::path set_aside_unreadable_store(const fs::path& file) {
    const fs::path stem = fs::path(file).concat(".unreadable-" + capture_timestamp());
    fs::path kept = stem;
    // A second failure in the same second must not replace the first copy.
    for (int copy = 2; fs::exists(kept); ++copy)
        kept = fs::path(stem).concat("-" + std::to_string(copy));
    fs::rename(file, kept);
    return kept;
}

}  // namespace orvelle
