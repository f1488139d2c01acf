/*
 * Probes two folders relative to the executable in a fixed order and falls back to the first
 * candidate.
 */
#include "support/resource_folder.h"

#include <array>
#include <system_error>

namespace orvelle {

namespace fs = std::filesystem;

fs::path resource_folder_for(const fs::path& executable_dir) {
    const std::array<fs::path, 2> candidates = {
        executable_dir / "resources",
        executable_dir / ".." / "share" / "orvelle",
    };
    for (const fs::path& candidate : candidates) {
        // With an error_code, a path that cannot be examined counts as absent instead of throwing.
        std::error_code error;
        if (fs::is_directory(candidate, error)) return candidate.lexically_normal();
    }
    return candidates.front();
}

}  // namespace orvelle
