/*
 * Has the system Python write the drawings that the reader tests load. Tests ask have_ezdxf first
 * and skip without it, since write_reference records a failure when its command does not succeed.
 */
#include "reference_files.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace orvelle::testing {

namespace fs = std::filesystem;

bool have_ezdxf() {
    // Static, so Python is started only once per run.
    static const bool found =
        std::system(
            (std::string(ORVELLE_SYSTEM_PYTHON) + " -c 'import ezdxf' 2>/dev/null").c_str()) == 0;
    return found;
}

fs::path write_reference(const fs::path& folder, const std::string& variant) {
    const fs::path script = fs::path(ORVELLE_SOURCE_DIR) / "tests/inspect/write_reference.py";
    const fs::path out = folder / (variant + ".dxf");
    const std::string command = std::string(ORVELLE_SYSTEM_PYTHON) + " '" + script.string() +
                                "' '" + out.string() + "' " + variant;
    // ASSERT_EQ would not compile in a function that returns a value, so the path is returned even
    // after a failure.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return out;
}

}  // namespace orvelle::testing
