#include "support/resource_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "fakes/temp_home.h"

namespace orvelle {
namespace {

namespace fs = std::filesystem;

struct LayoutCase {
    const char* name;
    std::vector<std::string> folders;  // made below the temporary root
    std::string expected;              // relative to the temporary root
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const LayoutCase& layout, std::ostream* out) { *out << layout.name; }

class ResourceFolderLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ResourceFolderLayout, FindsTheFolderOfTheLayout) {
    const LayoutCase& layout = GetParam();
    testing::TempDir root;
    fs::create_directories(root.path() / "bin");
    for (const std::string& folder : layout.folders) {
        fs::create_directories(root.path() / folder);
        std::ofstream(root.path() / folder / "icon.ico") << "icon of " << folder;
    }

    const fs::path found = resource_folder_for(root.path() / "bin");

    EXPECT_EQ(found.lexically_normal(), (root.path() / layout.expected).lexically_normal());
    // The icon read through the found folder is the one of the chosen layout.
    if (std::find(layout.folders.begin(), layout.folders.end(), layout.expected) !=
        layout.folders.end()) {
        EXPECT_EQ(testing::read_file(found / "icon.ico"),
                  "icon of " + fs::path(layout.expected).generic_string());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ResourceFolderLayout,
    ::testing::Values(
        // A build tree or a Windows install: resources/ beside the executable.
        LayoutCase{"BesideTheExecutable", {"bin/resources"}, "bin/resources"},
        // A Linux install: bin/orvelle and share/orvelle/.
        LayoutCase{"InstalledShareFolder", {"share/orvelle"}, "share/orvelle"},
        // Beside the executable wins, so a build tree never picks up an
        // older installed copy.
        LayoutCase{"BesideWinsOverShare", {"bin/resources", "share/orvelle"}, "bin/resources"},
        // Nothing there: the folder beside the executable, whose icon is then
        // found missing and skipped.
        LayoutCase{"NeitherExists", {}, "bin/resources"},
        // A share folder of some other program does not count.
        LayoutCase{"OtherProgramsShareFolder", {"share/other"}, "bin/resources"}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(ResourceFolder, AFileNamedLikeTheFolderIsNotTaken) {
    testing::TempDir root;
    fs::create_directories(root.path() / "bin");
    fs::create_directories(root.path() / "share" / "orvelle");
    std::ofstream(root.path() / "bin" / "resources") << "not a folder";

    EXPECT_EQ(resource_folder_for(root.path() / "bin").lexically_normal(),
              (root.path() / "share" / "orvelle").lexically_normal());
}

}  // namespace
}  // namespace orvelle
