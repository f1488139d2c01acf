#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>

namespace orvelle {

// Whether `stream` writes to a terminal (a console window), where a line
// may be drawn over itself, rather than to a file or a pipe.
bool is_terminal(std::FILE* stream);

// The memory the system could give this program now without swapping, in
// bytes; nothing when it does not say.
std::optional<std::uint64_t> available_memory();

}  // namespace orvelle
