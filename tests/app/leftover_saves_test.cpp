// Saves cut short by a crash or power loss leave temporary files; the next
// start removes them, and only them.
#include <filesystem>
#include <fstream>

#include "fakes/app_fixture.h"
#include "support/atomic_file.h"

namespace orvelle::testing {
namespace {

namespace fs = std::filesystem;

// One start covers all the folders at once, so a folder the cleanup skipped shows up by its file's
// name in the failure.
class LeftoverSavesTest : public AppFixture {};

TEST_F(LeftoverSavesTest, StartRemovesOurTemporariesFromEveryWorkingFolder) {
    const WorkingFolder folders = working_folder_in(home.path());
    std::vector<fs::path> leftovers, kept;
    for (const fs::path& folder : folders.all()) {
        fs::create_directories(folder);
        // The helper builds the name, so the test follows a change in how temporaries are named.
        leftovers.push_back(temporary_path_beside(folder / "saved.file"));
        // Near to a temporary's name but not one: a loose match on "tmp" would delete it.
        kept.push_back(folder / "saved.file.tmp1");
        kept.push_back(folder / "user notes.txt");
    }
    // Path += adds no slash, so this is a temporary's name with .x1Y2z3 behind it, which must go
    // too.
    leftovers.push_back(fs::path(temporary_path_beside(folders.config_dir /
                                                       "spatial_calibration.npz")) += ".x1Y2z3");
    kept.push_back(folders.config_dir / "presets.json");
    for (const fs::path& file : leftovers) std::ofstream(file) << "partial";
    for (const fs::path& file : kept) std::ofstream(file) << "keep";

    start();
    for (const fs::path& file : leftovers) EXPECT_FALSE(fs::exists(file)) << file;
    for (const fs::path& file : kept) EXPECT_TRUE(fs::exists(file)) << file;
}

}  // namespace
}  // namespace orvelle::testing
