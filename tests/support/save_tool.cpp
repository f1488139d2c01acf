// Saves one file the way the program does, so tests can watch the system
// calls of a save from outside:
//   save_tool text PATH CONTENT    a store, picture or drawing
//   save_tool npz PATH             an array archive of two small arrays
#include <cstddef>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "support/atomic_file.h"
#include "support/npz.h"

int main(int argc, char** argv) {
    using namespace orvelle;
    try {
        const std::string kind = argc > 2 ? argv[1] : "";
        if (kind == "text" && argc == 4) {
            write_file_atomically(argv[2], argv[3]);
            return 0;
        }
        if (kind == "npz" && argc == 3) {
            const std::vector<float> values = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f};
            const std::span<const std::byte> bytes = std::as_bytes(std::span(values));
            write_npz(argv[2], {{"map_x", NpyType::float32, {2, 3}, bytes},
                                {"map_y", NpyType::float32, {3, 2}, bytes}});
            return 0;
        }
        std::fprintf(stderr, "usage: save_tool text PATH CONTENT | save_tool npz PATH\n");
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
